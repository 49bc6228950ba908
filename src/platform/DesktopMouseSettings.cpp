/*
 * Finds the desktop's own mouse settings program and starts it. MouseSettingsCandidates matches
 * each name in XDG_CURRENT_DESKTOP against the KnownDesktops table. FindMouseSettings resolves
 * those candidates through PATH with FindExecutable and keeps the first one installed.
 * LaunchDetached resolves the program again and double-forks: the intermediate child opens a new
 * session and forks the program. A close-on-exec pipe then tells the caller whether the exec
 * succeeded.
 */
#include "platform/DesktopMouseSettings.h"
#include "platform/Utf8.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace whisker::platform {

namespace {

// One row of the table: a desktop name and the commands that open its mouse settings, in the order
// they are tried.
struct DesktopPanels {
    const char* desktop;  // lower case, as XDG_CURRENT_DESKTOP names it
    std::vector<DesktopCommand> panels;
};

// Desktops and the programs that open their mouse settings, best first. A desktop whose
// settings program moved between releases lists each release's form.
const std::vector<DesktopPanels>& KnownDesktops() {
    // A function-local static, so the table is built once, on the first call.
    static const std::vector<DesktopPanels> desktops = {
        {"gnome", {{"gnome-control-center", {"mouse"}}}},
        {"gnome-classic", {{"gnome-control-center", {"mouse"}}}},
        {"gnome-flashback", {{"gnome-control-center", {"mouse"}}}},
        {"unity", {{"gnome-control-center", {"mouse"}}, {"unity-control-center", {"mouse"}}}},
        {"budgie", {{"budgie-control-center", {"mouse"}}, {"gnome-control-center", {"mouse"}}}},
        {"kde",
         {{"systemsettings", {"kcm_mouse"}},
          {"systemsettings5", {"mouse"}},
          {"kcmshell6", {"kcm_mouse"}},
          {"kcmshell5", {"mouse"}}}},
        {"xfce", {{"xfce4-mouse-settings", {}}}},
        {"x-cinnamon", {{"cinnamon-settings", {"mouse"}}}},
        {"cinnamon", {{"cinnamon-settings", {"mouse"}}}},
        {"mate", {{"mate-mouse-properties", {}}}},
        {"lxqt", {{"lxqt-config-input", {}}}},
        {"lxde", {{"lxinput", {}}}},
    };
    return desktops;
}

// Each separator starts a new part, so "a::b" gives "a", "", "b", and an empty text gives one
// empty part. The views point into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

// Requires a regular file, so a directory with its x bit set is refused; access checks the execute
// permission with the real user id.
bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Unset and empty read alike, so FindMouseSettings falls back to DESKTOP_SESSION in both cases.
const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Every descriptor from 3 up closes when the program starts.
void CloseOnExecFrom3(int highest) {
#ifdef SYS_close_range
    constexpr unsigned kCloseRangeCloexec = 1u << 2;  // CLOSE_RANGE_CLOEXEC
    // One call marks every descriptor from 3 up as close-on-exec. Where the kernel refuses it, the
    // loop below does the same one descriptor at a time, up to `highest`.
    if (syscall(SYS_close_range, 3u, ~0u, kCloseRangeCloexec) == 0)
        return;
#endif
    for (int fd = 3; fd <= highest; ++fd)
        fcntl(fd, F_SETFD, FD_CLOEXEC);
}

// Writes all of `value`, retrying after signals; async-signal-safe.
void WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t done = write(fd, bytes, size);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return;
        bytes += done;
        size -= static_cast<size_t>(done);
    }
}

}  // namespace

// A desktop's panels are added only once. For example, "Unity:GNOME" gives gnome-control-center
// then unity-control-center; GNOME's gnome-control-center is already listed and is skipped. Names
// match only after lower-casing, and unknown names add nothing.
std::vector<DesktopCommand> MouseSettingsCandidates(std::string_view currentDesktop) {
    std::vector<DesktopCommand> candidates;
    for (std::string_view name : Split(currentDesktop, ':')) {
        const std::string desktop = LowerAscii(name);
        for (const DesktopPanels& known : KnownDesktops()) {
            if (desktop != known.desktop)
                continue;
            for (const DesktopCommand& panel : known.panels) {
                if (std::find(candidates.begin(), candidates.end(), panel) == candidates.end())
                    candidates.push_back(panel);
            }
        }
    }
    return candidates;
}

std::optional<std::string> FindExecutable(const std::string& program, std::string_view searchPath) {
    if (program.empty())
        return std::nullopt;
    // A name such as "bin/tool" would resolve against the working folder, so only an absolute path
    // is accepted here.
    if (program.find('/') != std::string::npos) {
        if (program.front() == '/' && IsExecutableFile(program))
            return program;
        return std::nullopt;
    }
    for (std::string_view folder : Split(searchPath, ':')) {
        // A relative entry would look in whatever folder the program happens to run in.
        if (folder.empty() || folder.front() != '/')
            continue;
        std::string path(folder);
        // For example, "/usr/bin" and "lxinput" give "/usr/bin/lxinput", and "/usr/bin/" is not
        // given a second slash.
        if (path.back() != '/')
            path += '/';
        path += program;
        if (IsExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::optional<DesktopCommand> FindMouseSettings(std::string_view currentDesktop,
                                                std::string_view searchPath) {
    // `candidate` is a copy, so setting its program to the found path leaves the candidate list
    // unchanged.
    for (DesktopCommand candidate : MouseSettingsCandidates(currentDesktop)) {
        if (std::optional<std::string> path = FindExecutable(candidate.program, searchPath)) {
            candidate.program = *path;
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<DesktopCommand> FindMouseSettings() {
    std::string_view desktop = Environment("XDG_CURRENT_DESKTOP");
    if (desktop.empty())
        desktop = Environment("DESKTOP_SESSION");
    return FindMouseSettings(desktop, Environment("PATH"));
}

bool LaunchDetached(const DesktopCommand& command) {
    // Resolved again so that `command` may hold a bare name. An absolute path from
    // FindMouseSettings only passes the slash check.
    std::optional<std::string> path = FindExecutable(command.program, Environment("PATH"));
    if (!path)
        return false;
    // Everything the children need is made before fork: after it, only calls that are safe
    // in a copy of a threaded process.
    std::vector<std::string> texts;
    texts.push_back(*path);
    texts.insert(texts.end(), command.arguments.begin(), command.arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    const long openMax = sysconf(_SC_OPEN_MAX);
    // Caps the fallback loop in CloseOnExecFrom3: an unknown or larger limit becomes 65536.
    const int highest = openMax > 0 && openMax < 65536 ? static_cast<int>(openMax) : 65536;

    // The grandchild reports a failed exec through this pipe; a successful one closes it.
    int status[2];
    // Both ends are close-on-exec, so a successful exec drops the grandchild's write end, and that
    // is what lets the caller's read end at EOF.
    if (pipe2(status, O_CLOEXEC) != 0)
        return false;
    const pid_t child = fork();
    if (child < 0) {
        close(status[0]);
        close(status[1]);
        return false;
    }
    if (child == 0) {
        // The child only starts the program and ends, so the program is nobody's child to
        // wait for and leaves no zombie behind.
        close(status[0]);
        // The program forked next runs in this new session, not in the caller's.
        setsid();
        const pid_t program = fork();
        if (program == 0) {
            sigset_t none;
            sigemptyset(&none);
            // The signal mask survives exec, so a mask the calling thread had blocked would
            // otherwise reach the program.
            sigprocmask(SIG_SETMASK, &none, nullptr);
            CloseOnExecFrom3(highest);
            execv(argv[0], argv.data());
            const int error = errno;
            // Any bytes on the pipe mean failure; the errno is sent only so the read has something
            // to return.
            WriteAll(status[1], &error, sizeof error);
            _exit(127);
        }
        // Forking the program failed, so the same report goes to the caller.
        if (program < 0) {
            const int error = errno;
            WriteAll(status[1], &error, sizeof error);
        }
        _exit(0);
    }
    close(status[1]);
    int childStatus = 0;
    // Reaping the intermediate child also closes its copy of the write end, so only the grandchild
    // can keep the pipe open.
    while (waitpid(child, &childStatus, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got = 0;
    // Blocks until the grandchild either execs (EOF, 0 bytes) or writes its errno.
    do {
        got = read(status[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(status[0]);
    // True only on EOF; a written errno or a failed read gives false, and the errno value itself
    // is dropped.
    return got == 0;
}

}  // namespace whisker::platform
