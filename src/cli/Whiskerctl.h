#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// whiskerctl as a function, so that tests run it in process: `arguments` are those after
// the program name; the result is the exit code. Nothing escapes as an exception.
namespace whisker::cli {

class CliContext;

// `afterOpen` runs once the mouse has been read (a seam for tests that change the
// simulated world under a running command).
int RunWhiskerctl(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err,
                  bool terminal = false, std::function<void(CliContext&)> afterOpen = {});

}  // namespace whisker::cli
