#include "ui/main/DisplayCheck.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace whisker::ui {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether a local stream socket at `path` accepts a connection; `abstract` names it in
// Linux's abstract namespace, where X servers listen besides /tmp/.X11-unix.
bool SocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return answered;
}

bool WaylandAnswers(const std::string& display) {
    if (display.empty())
        return false;
    if (display[0] == '/')
        return SocketAnswers(display, false);
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    return !runtime.empty() && SocketAnswers(runtime + "/" + display, false);
}

// DISPLAY=":1", "unix:1" or ":1.0" is the local server 1; anything with a host name is
// remote (or a path a launcher hands over) and counted as answering.
bool X11Answers(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    const std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const std::string path = "/tmp/.X11-unix/X" + number;
    return SocketAnswers(path, true) || SocketAnswers(path, false);
}

// The platforms that need no display server: those nobody sees, and those that draw on
// the console's screen themselves.
bool NeedsNoDisplay(const std::string& platform) {
    return !platform.empty() && (!PlatformIsSeen(platform) || platform == "eglfs" || platform == "linuxfb");
}

}  // namespace

bool PlatformIsSeen(const std::string& platformName) {
    return platformName != "offscreen" && platformName != "minimal" && platformName != "minimalegl" &&
           platformName != "vnc";
}

std::string MissingDisplay() {
    // QT_QPA_PLATFORM may list several platforms to try, separated by ';'; the first
    // one decides, with its options after ':' left aside.
    std::string platform = Environment("QT_QPA_PLATFORM");
    platform = platform.substr(0, platform.find(';'));
    platform = platform.substr(0, platform.find(':'));
    if (NeedsNoDisplay(platform))
        return {};
    // A platform named outright needs its own kind of display; without a name Qt takes
    // whichever the session has.
    const std::string wayland =
        platform.rfind("wayland", 0) == 0 || platform.empty() ? Environment("WAYLAND_DISPLAY") : "";
    const std::string x11 = platform == "xcb" || platform.empty() ? Environment("DISPLAY") : "";
    if (!platform.empty() && platform != "xcb" && platform.rfind("wayland", 0) != 0)
        return {};  // a platform this check does not know: Qt says what it lacks
    if (wayland.empty() && x11.empty()) {
        return "there is no display to show the window on (" +
               std::string(platform == "xcb"  ? "DISPLAY is not set"
                           : platform.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set"
                                              : "WAYLAND_DISPLAY is not set") +
               "). "
               "Start Whisker in a desktop session, on a virtual display (xvfb-run -a whisker), or "
               "invisibly with QT_QPA_PLATFORM=offscreen; whiskerctl needs no display";
    }
    if ((!wayland.empty() && WaylandAnswers(wayland)) || (!x11.empty() && X11Answers(x11)))
        return {};
    const std::string named = !x11.empty() ? "DISPLAY=" + x11 : "WAYLAND_DISPLAY=" + wayland;
    return "the display " + named +
           " does not answer (its server has ended, or it belongs to another session). "
           "Start Whisker in a desktop session, on a virtual display (xvfb-run -a whisker), or "
           "invisibly with QT_QPA_PLATFORM=offscreen; whiskerctl needs no display";
}

}  // namespace whisker::ui
