#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace whisker::host {
class SessionHost;
}

// whiskerctl as a function, so that tests run it in process: `arguments` are those after
// the program name; the result is the exit code. Nothing escapes as an exception.
namespace whisker::commandline {

class CliContext;

// Runs a command as its own process would. While a Whisker window runs for the user, the
// command is handed to it (ServedCommand.h) and its output and exit code are the window's;
// otherwise the mice are opened here. `afterOpen` runs once the mouse has been read (a
// seam for tests that change the simulated world under a running command).
int RunWhiskerctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  bool terminal = false, std::function<void(CliContext&)> afterOpen = {});

// Runs a command against `shared` (a running window's session), never handing it on.
// `workingFolder` is where relative file names are taken from.
int RunWhiskerctlOn(host::SessionHost& shared, const std::vector<std::string>& arguments,
                    const std::string& workingFolder, std::ostream& out, std::ostream& err, bool terminal);

}  // namespace whisker::commandline
