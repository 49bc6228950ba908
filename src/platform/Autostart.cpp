/*
 * Manages a per-user autostart desktop entry in the autostart folder under the user's config home.
 * Enabling writes a generated [Desktop Entry] atomically, disabling removes the file, and the
 * enabled check reads it back with a size cap. DesktopEntryText builds the Exec line from
 * ExecArgument, which quotes and escapes each argument. EntryValue reads keys from the [Desktop
 * Entry] group only.
 */
#include "platform/Autostart.h"

#include <cerrno>
#include <optional>
#include <string_view>

#include <unistd.h>

#include "platform/Folders.h"

namespace whisker::platform {

namespace {

// A desktop entry is a dozen short lines.
constexpr std::size_t kMaxDesktopEntryBytes = std::size_t{64} * 1024;

// Characters that make an Exec= argument need quotes.
constexpr const char* kReservedInExec = " \t\n\"'\\><~|&;$*?#()`";

// A desktop-entry string value: backslash and control characters escaped.
std::string EscapeStringValue(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\t':
                escaped += "\\t";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    // A trailing '\r' is dropped too, so a file with CR LF line ends still matches keys and
    // values.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The value of `key` in the [Desktop Entry] group, when the key is there.
std::optional<std::string> EntryValue(const std::string& text, std::string_view key) {
    bool inEntryGroup = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (!line.empty() && line.front() == '[') {
            // Any other group header ends the entry group, so the same key under a later group
            // such as [Desktop Action x] is not read.
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inEntryGroup || equals == std::string_view::npos)
            continue;
        // The first match in the group wins; later duplicates of the key are ignored.
        if (Trimmed(line.substr(0, equals)) == key)
            return std::string(Trimmed(line.substr(equals + 1)));
    }
    return std::nullopt;
}

}  // namespace

std::string AutostartPath(const std::string& id) {
    return UserConfigHome() + "autostart/" + id + ".desktop";
}

bool AutostartEnabled(const std::string& id) {
    const BoundedFile file = ReadBoundedFile(AutostartPath(id), kMaxDesktopEntryBytes);
    if (file.refusal != FileRefusal::kNone)
        return false;
    // A missing key counts as enabled, while an unreadable or oversized file counts as disabled.
    return EntryValue(file.bytes, "Hidden").value_or("false") != "true" &&
           EntryValue(file.bytes, "X-GNOME-Autostart-enabled").value_or("true") != "false";
}

bool EnableAutostart(const std::string& id, const AutostartEntry& entry) {
    const std::string folder = UserConfigHome() + "autostart/";
    // An empty config home would give the relative path "autostart/", so it is refused.
    if (UserConfigHome().empty() || !CreateFolderTree(folder))
        return false;
    return WriteFileAtomically(AutostartPath(id), DesktopEntryText(entry));
}

bool DisableAutostart(const std::string& id) {
    const std::string path = AutostartPath(id);
    // A file that is already gone counts as disabled, so disabling twice still returns true.
    return unlink(path.c_str()) == 0 || errno == ENOENT;
}

std::string ExecArgument(const std::string& argument, bool alwaysQuoted) {
    const bool quoted =
        alwaysQuoted || argument.empty() || argument.find_first_of(kReservedInExec) != std::string::npos;
    std::string text = quoted ? "\"" : "";
    for (char c : argument) {
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\'))
            text += '\\';
        text += c;
        // '%' is doubled whether or not the argument is quoted, so "50%" becomes "50%%" and is not
        // read as a field code.
        if (c == '%')
            text += '%';
    }
    if (quoted)
        text += '"';
    // Backslashes are escaped twice, first for Exec quoting and then as a string value: the
    // argument a\b becomes "a\\\\b" in the file.
    return EscapeStringValue(text);
}

std::string DesktopEntryText(const AutostartEntry& entry) {
    std::string exec = ExecArgument(entry.executable, true);
    for (const std::string& argument : entry.arguments)
        exec += " " + ExecArgument(argument);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=" +
           EscapeStringValue(entry.name) +
           "\n"
           "Exec=" +
           exec +
           "\n"
           "Icon=whisker\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

std::string RunningExecutablePath() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink does not add a terminator, and a result filling the whole buffer may be cut short,
    // so either case gives "".
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(length));
    return buffer;
}

}  // namespace whisker::platform
