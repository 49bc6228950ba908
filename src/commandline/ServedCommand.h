#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/InstanceConversation.h"

namespace whisker::host {
class SessionHost;
struct World;
}  // namespace whisker::host

// One mouse, one owner: while a Whisker window runs for the user, whiskerctl does not open
// the mouse itself. It hands its arguments, working folder and world (real mice or which
// simulator state) to the window over the window's local socket; the window runs the same
// command on its own session and streams the output and the exit code back.
namespace whisker::commandline {

// The request as it travels: JSON with the arguments, the working folder, the world and
// whether the user's standard error is a terminal.
struct ServedRequest {
    std::vector<std::string> arguments;
    std::string working_folder;
    std::string world;  // host::World::Encode
    bool terminal = false;

    std::string ToJson() const;
    static std::optional<ServedRequest> FromJson(const std::string& body);
};

// Client side. The exit code of the command when a running window took it (or refused
// it, with the reason printed); nothing when no window runs, so the caller runs it itself.
std::optional<int> HandToRunningWindow(const ServedRequest& request, std::ostream& out, std::ostream& err);

// Window side: the conversation handler. Runs one request against `host`, one request at
// a time, and returns its exit code; a request for another world is refused.
int ServeCommand(const std::string& body, host::SessionHost& host, platform::ReplySink& reply);

}  // namespace whisker::commandline
