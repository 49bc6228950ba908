#include "platform/IniFile.h"

#include <string_view>

#include "platform/Folders.h"

namespace whisker::platform {

namespace {

constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr std::string_view kBlanks = " \t\r\v\f";

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

bool IsHighSurrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// A surrogate without its partner becomes U+FFFD; a trailing odd byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    auto unitAt = [&](std::size_t index) -> char32_t {
        const auto first = static_cast<unsigned char>(bytes[index]);
        const auto second = static_cast<unsigned char>(bytes[index + 1]);
        return bigEndian ? (first << 8 | second) : (second << 8 | first);
    };
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(i);
        if (IsHighSurrogate(unit) && i + 3 < bytes.size() && IsLowSurrogate(unitAt(i + 2))) {
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unitAt(i + 2) - 0xDC00));
            i += 2;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            AppendUtf8(out, kReplacementCharacter);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

// Length of the well-formed UTF-8 sequence at `index`, or 0 with `validPrefix` set to
// the number of bytes that could still have begun one (the "maximal subpart" that a
// single U+FFFD replaces).
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t index, std::size_t& validPrefix) {
    const auto lead = static_cast<unsigned char>(bytes[index]);
    validPrefix = 1;
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // bounds of the second byte, which rule out overlong
    unsigned char high = 0xBF;  // forms, surrogates and code points above U+10FFFF
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (index + k >= bytes.size()) {
            return 0;
        }
        const auto byte = static_cast<unsigned char>(bytes[index + k]);
        const bool inRange = k == 1 ? (byte >= low && byte <= high) : (byte >= 0x80 && byte <= 0xBF);
        if (!inRange) {
            return 0;
        }
        validPrefix = k + 1;
    }
    return length;
}

std::string SanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t validPrefix = 1;
        const std::size_t length = Utf8SequenceLength(bytes, i, validPrefix);
        if (length > 0) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            AppendUtf8(out, kReplacementCharacter);
            i += validPrefix;
        }
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The file's text as UTF-8, chosen by its byte-order mark; without one it is UTF-8.
std::string DecodeText(std::string_view bytes) {
    if (StartsWith(bytes, "\xFF\xFE")) {
        return Utf16ToUtf8(bytes.substr(2), false);
    }
    if (StartsWith(bytes, "\xFE\xFF")) {
        return Utf16ToUtf8(bytes.substr(2), true);
    }
    if (StartsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    return SanitizeUtf8(bytes);
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Lookups fold ASCII letters only, which covers section and key names in practice.
std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower;
}

std::string_view StripEnclosingQuotes(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// Cuts valid UTF-8 after `maxUnits` UTF-16 units. A character outside the BMP takes two
// units; when only one is left it is dropped whole rather than split.
std::string_view CutToUtf16Units(std::string_view text, std::size_t maxUnits) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        const std::size_t width = length == 4 ? 2 : 1;
        if (units + width > maxUnits) {
            break;
        }
        units += width;
        i += length;
    }
    return text.substr(0, i);
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    const std::optional<std::string> bytes = ReadFile(path);
    return bytes ? Parse(*bytes) : IniFile();
}

IniFile IniFile::Parse(const std::string& bytes) {
    IniFile file;
    const std::string text = DecodeText(bytes);
    std::string_view rest = text;
    // Keys go to the section being read; a repeated section is skipped because lookups
    // only ever find the first one.
    std::map<std::string, std::string>* current = nullptr;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = Trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                auto [it, inserted] = file.sections_.try_emplace(LowerAscii(line.substr(1, close - 1)));
                current = inserted ? &it->second : nullptr;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = StripEnclosingQuotes(Trim(line.substr(equals + 1)));
        if (!key.empty()) {
            current->try_emplace(LowerAscii(key), CutToUtf16Units(value, kMaxValueUnits));
        }
    }
    return file;
}

std::string IniFile::Value(const std::string& section, const std::string& key) const {
    const auto sectionIt = sections_.find(LowerAscii(section));
    if (sectionIt == sections_.end()) {
        return {};
    }
    const auto keyIt = sectionIt->second.find(LowerAscii(key));
    return keyIt == sectionIt->second.end() ? std::string() : keyIt->second;
}

std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key) {
    return IniFile::Load(path).Value(section, key);
}

}  // namespace whisker::platform
