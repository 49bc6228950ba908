#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop's own mouse settings panel: which program opens it on the desktop the user
// runs, whether that program is installed, and starting it. A program is always started
// from an argument list, never through a shell, so nothing in the environment can turn into
// a command line.
namespace whisker::platform {

// A program and its arguments (without the program itself).
struct DesktopCommand {
    std::string program;  // a name looked up in PATH, or an absolute path once found
    std::vector<std::string> arguments;

    bool operator==(const DesktopCommand& other) const {
        return program == other.program && arguments == other.arguments;
    }
};

// The panels that may open the mouse settings of the desktops named in `currentDesktop`
// (the value of XDG_CURRENT_DESKTOP: names separated by ':', in order of preference,
// case-insensitive), best first. Empty for desktops without a known panel.
std::vector<DesktopCommand> MouseSettingsCandidates(std::string_view currentDesktop);

// The absolute path of `program` in the directories of `searchPath` (PATH's form: folders
// separated by ':'; an empty entry is the current folder and is skipped, as is a relative
// one): the first regular file there that this user may execute. A program given with a
// '/' is only checked itself.
std::optional<std::string> FindExecutable(const std::string& program, std::string_view searchPath);

// The first candidate of `currentDesktop` that is installed, with its program as an
// absolute path; nothing when none is.
std::optional<DesktopCommand> FindMouseSettings(std::string_view currentDesktop, std::string_view searchPath);
// The same for this session: XDG_CURRENT_DESKTOP (else DESKTOP_SESSION) and PATH.
std::optional<DesktopCommand> FindMouseSettings();

// Starts `command` on its own: in a session of its own, not a child that must be waited
// for, with no descriptor of this process but the standard three, so that it outlives the
// caller and holds none of its files or locks. Returns once the program runs; false when
// it could not be started (not found, not executable, no process to be had).
bool LaunchDetached(const DesktopCommand& command);

}  // namespace whisker::platform
