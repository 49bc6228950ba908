/*
 * Turns an initialisation file's bytes into a two-level map from lower-cased section and key names
 * to UTF-8 values. Load reads the file through ReadBoundedFile and hands the bytes to Parse. Parse
 * decodes them by their byte-order mark, walks them line by line and fills sections_. Value and
 * HasSection then look names up there, lower-cased the same way. ReadIniValue does a whole Load
 * for a single lookup.
 */
#include "platform/IniFile.h"

#include <string_view>

#include "platform/Folders.h"
#include "platform/Utf8.h"

namespace whisker::platform {

namespace {

constexpr std::string_view kBlanks = " \t\r\v\f";

// A trailing odd byte of a UTF-16 pack is dropped: it cannot end a text.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    // Masking off the low bit rounds the length down to even, so 7 bytes after the mark become 6,
    // which is three UTF-16 units.
    return Utf16BytesToUtf8(bytes.substr(0, bytes.size() & ~std::size_t{1}), bigEndian);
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
    // find_last_not_of cannot fail here, since `first` already found a non-blank; for "  a\t",
    // first is 2, last is 2, and the length is 1.
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view StripEnclosingQuotes(std::string_view value) {
    // Both quotes must be the same character: "'x\"" keeps all its characters, and a lone quote of
    // size 1 is returned as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

IniFile IniFile::Load(const std::string& path) {
    const BoundedFile file = ReadBoundedFile(path, kMaxFileBytes);
    // Any refusal, such as a missing file or one over kMaxFileBytes, gives an empty IniFile, so
    // every Value on it is empty text.
    return file.refusal == FileRefusal::kNone ? Parse(file.bytes) : IniFile();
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
        // A last line without '\n' ends the loop by emptying `rest`; CRLF files work because Trim
        // drops the '\r'.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.empty() || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            // Text after ']' is ignored, so "[Abc] x" opens section "abc". A '[' line without ']'
            // is skipped and leaves `current` as it was.
            const std::size_t close = line.find(']');
            if (close != std::string_view::npos) {
                auto [it, inserted] = file.sections_.try_emplace(LowerAscii(line.substr(1, close - 1)));
                // A repeated section sets `current` to null, so its key lines are skipped until
                // the next new section.
                current = inserted ? &it->second : nullptr;
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        // Key lines before any section header, and lines without '=', are dropped.
        if (current == nullptr || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = StripEnclosingQuotes(Trim(line.substr(equals + 1)));
        if (!key.empty()) {
            // try_emplace keeps the first value of a repeated key, just as the first section wins.
            // The value is cut to kMaxValueUnits UTF-16 units.
            current->try_emplace(LowerAscii(key), CutToUtf16Units(value, kMaxValueUnits));
        }
    }
    return file;
}

bool IniFile::HasSection(const std::string& section) const {
    return sections_.count(LowerAscii(section)) != 0;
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
