#pragma once

#include <string>

namespace whisker::ui {

// Why the window could not be shown on the display Qt would use, before Qt tries: Qt ends
// the process with an abort and advice to reinstall when it cannot open its display,
// which says nothing useful to somebody on a terminal over SSH. Empty when the platform
// needs no display (QT_QPA_PLATFORM=offscreen, for example) or when the display named by
// WAYLAND_DISPLAY or DISPLAY answers. Only local displays are tried; a display on
// another host (DISPLAY=host:0) is left to Qt.
std::string MissingDisplay();

// Whether a window on the Qt platform `platformName` is seen by anybody at this computer.
bool PlatformIsSeen(const std::string& platformName);

}  // namespace whisker::ui
