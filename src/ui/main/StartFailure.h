#pragma once

#include <string>

namespace whisker::ui {

// Tells why the window cannot start: always on stderr, and in a message box as well when
// the display is one a person looks at. Started from the desktop's menu, the program has
// no terminal, and a line on stderr alone would leave the user with a window that never
// came. Without a usable display (a terminal over SSH, the offscreen platform of tests)
// the line is all there is. `reason` says what is wrong and what to do about it.
void ReportStartFailure(int& argc, char** argv, const std::string& reason);

}  // namespace whisker::ui
