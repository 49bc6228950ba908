#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace whisker::platform {

// Read-only initialisation file ("[Section]" lines and "key=value" lines), read the way
// the language packs have always been read:
// - UTF-16 LE or BE with a byte-order mark, or UTF-8 with or without one (malformed
//   text reads as U+FFFD, never fails);
// - sections and keys compare case-insensitively (ASCII letters); the first occurrence
//   wins, so keys of a repeated section are never found;
// - lines starting with ';' are comments;
// - blanks around keys and values are dropped, then one pair of matching enclosing
//   quotes (" or ') is removed;
// - a value is cut at 259 UTF-16 units; a character that needs two units is dropped
//   whole when only one is left;
// - a missing file, section or key gives empty text, and so does a file that is not a
//   regular file or is larger than kMaxFileBytes (it is not read at all).
// Text comes back as UTF-8.
class IniFile {
public:
    static constexpr std::size_t kMaxValueUnits = 259;
    // Language packs and the other initialisation files hold a few hundred short lines.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1024} * 1024;

    // An unreadable or missing file gives an empty IniFile.
    static IniFile Load(const std::string& path);
    static IniFile Parse(const std::string& bytes);

    std::string Value(const std::string& section, const std::string& key) const;
    bool Empty() const { return sections_.empty(); }
    bool HasSection(const std::string& section) const;

private:
    // lower-cased section -> lower-cased key -> value (UTF-8)
    std::map<std::string, std::map<std::string, std::string>> sections_;
};

// One lookup, reading the file afresh.
std::string ReadIniValue(const std::string& path, const std::string& section, const std::string& key);

}  // namespace whisker::platform
