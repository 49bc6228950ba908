// Feeds arbitrary bytes to the initialisation-file reader as the content of a language
// pack. Every section and key name the text seems to hold is looked up; the values must be
// valid UTF-8 within the unit limit, lookups must not care about the case of ASCII
// letters, and the same text saved as UTF-16 (either byte order) must read the same.

#include "platform/IniFile.h"
#include "platform/Utf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using whisker::platform::IniFile;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::size_t Utf16Units(const std::string& utf8) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80) {
            units += c >= 0xF0 ? 2 : 1;
        }
    }
    return units;
}

std::string Case(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    const char* const blanks = " \t\r\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// Section and key names as a plain reading of the lines finds them, plus names that are
// surely absent. Bounded, so that a long input costs no more than a short one.
std::vector<std::pair<std::string, std::string>> NamesIn(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> names = {{"LAN", "61"}, {"", ""}, {"x", "x"}};
    std::string section;
    std::size_t start = 0;
    while (start <= text.size() && names.size() < 48) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string line = Trimmed(text.substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string::npos) {
                section = line.substr(1, close - 1);
                names.emplace_back(section, "");
            }
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            names.emplace_back(section, Trimmed(line.substr(0, equals)));
        }
    }
    return names;
}

std::string ToUtf16(const std::string& utf8, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    const auto unit = [&out, bigEndian](std::uint32_t value) {
        const char high = static_cast<char>(value >> 8);
        const char low = static_cast<char>(value & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t code = length == 1 ? c : c & (0xFFu >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            unit(0xD800 + (code >> 10));
            unit(0xDC00 + (code & 0x3FF));
        } else {
            unit(code);
        }
        i += length;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const IniFile file = IniFile::Parse(bytes);

    // Without a byte-order mark the text is UTF-8 (damaged parts become U+FFFD), so the
    // same text as UTF-16 must give the same values.
    const bool marked = bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0;
    std::string text = whisker::platform::SanitizeUtf8(bytes);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) {
        text.erase(0, 3);
    }
    const IniFile little = IniFile::Parse(ToUtf16(text, false));
    const IniFile big = IniFile::Parse(ToUtf16(text, true));

    bool found = false;
    for (const auto& [section, key] : NamesIn(text)) {
        const std::string value = file.Value(section, key);
        found = found || !value.empty();
        Require(whisker::platform::IsValidUtf8(value));
        Require(Utf16Units(value) <= IniFile::kMaxValueUnits);
        Require(value.find('\n') == std::string::npos);
        Require(file.Value(Case(section, true), Case(key, false)) == value);
        Require(file.Value(Case(section, false), Case(key, true)) == value);
        if (!marked) {
            Require(little.Value(section, key) == value);
            Require(big.Value(section, key) == value);
        }
    }
    if (found) {
        Require(!file.Empty());
    }
    return 0;
}
