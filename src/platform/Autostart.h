#pragma once

#include <string>
#include <vector>

// Starting with the desktop session: an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<id>.desktop. The entry exists while the user wants the
// program started at login; its presence is the setting. The id is fixed by the program
// (not taken from the product catalogue), so renaming the product never leaves a stale
// entry behind.
namespace whisker::platform {

// The id of Whisker's own entry, the same as its installed desktop file.
inline constexpr const char* kAutostartId = "whisker";

struct AutostartEntry {
    std::string name;                    // Name= of the entry
    std::string executable;              // absolute path, quoted in Exec=
    std::vector<std::string> arguments;  // after the path, e.g. "-autorun", "-hide"
};

// $XDG_CONFIG_HOME/autostart/<id>.desktop (~/.config when the variable is unset).
std::string AutostartPath(const std::string& id);

// True when the entry exists and the desktop would start it: an entry the user turned
// off in the session settings (Hidden=true, X-GNOME-Autostart-enabled=false) counts as
// absent.
bool AutostartEnabled(const std::string& id);

// Writes the entry atomically (a reader sees the old or the new file, never half of
// one), creating the autostart folder when needed. False when it could not be written.
bool EnableAutostart(const std::string& id, const AutostartEntry& entry);

// Deletes the entry; true when none is left afterwards (also when there was none).
bool DisableAutostart(const std::string& id);

// The text of the desktop entry.
std::string DesktopEntryText(const AutostartEntry& entry);

// One argument of an Exec= line. In double quotes when `alwaysQuoted` or when it holds a
// character the Exec rules reserve (blank, quote, `$`, `\`, ...), with `"`, `` ` ``, `$`
// and `\` escaped inside them; `%` is doubled (it starts a field code). The result is
// then escaped once more as a desktop-entry string value (`\` doubled, control
// characters as \n, \t, \r).
std::string ExecArgument(const std::string& argument, bool alwaysQuoted = false);

// The path of the running executable; empty when it cannot be determined.
std::string RunningExecutablePath();

}  // namespace whisker::platform
