#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace whisker::platform {

// The per-user registry: keys (paths such as "SOFTWARE\Whisker") holding named text
// values. On Linux it is one INI file with a section per key path; a missing file reads
// as a store with no keys. A file that exists but cannot be read (not a regular file, no
// permission, larger than kMaxFileBytes) also reads as no keys, but every write to it
// fails: what it holds is never replaced by what little a program knows. Problem() says
// why, for a program to stop on. Every call reads the file afresh, so two processes see
// each other's writes; every write replaces the file atomically.
//
// As in the Windows registry, key paths and value names compare case-insensitively
// (ASCII letters), and a key exists when it or any key below it exists. Any text,
// including line breaks, '=' and blanks at either end, is stored so that it reads back
// unchanged.
class Registry {
public:
    enum class OpenStatus { Opened, NotFound, Failed };

    // Far above what the few values of a program take; a larger file is refused unread
    // and no write makes the file larger.
    static constexpr std::size_t kMaxFileBytes = std::size_t{1024} * 1024;

    explicit Registry(std::string filePath);

    // The registry file of an application: $XDG_CONFIG_HOME/<name>/registry.ini.
    static Registry ForApplication(const std::string& applicationName);

    const std::string& FilePath() const { return filePath_; }
    // Empty when the file can be read or does not exist yet; otherwise a sentence naming
    // the file and why it cannot be read ("the preferences file '<path>' is a directory...").
    std::string Problem() const;

    // Opened when the key exists. Without `create` a missing key is NotFound; with it
    // the key is created (Failed when the file cannot be written). An empty path, or a
    // file that cannot be read, fails.
    OpenStatus OpenKey(const std::string& keyPath, bool create);
    bool KeyExists(const std::string& keyPath) const;

    // The value's text, or nothing when the key or the value is missing.
    std::optional<std::string> QueryValue(const std::string& keyPath, const std::string& name) const;
    // Writes a value of an existing key; false when the key is missing, the name is empty
    // or the write fails.
    bool SetValue(const std::string& keyPath, const std::string& name, const std::string& text);
    // Removes a value; false when the key or the value is missing or the write fails.
    bool DeleteValue(const std::string& keyPath, const std::string& name);

private:
    std::string filePath_;
};

}  // namespace whisker::platform
