#pragma once

#include <QSize>
#include <cstdint>
#include <string>

#include "app/DpiAwareness.h"

namespace DUI {
class MDialog;
}

// How big the main window opens. A DPI-aware window is drawn at the screen's real
// resolution, so its 1300 x 788 design size counts in device pixels; otherwise the
// desktop's scaling applies and it counts in logical pixels, which Qt draws crisp at
// any scale. Either way it never opens larger than the screen's free area: it shrinks,
// keeping its proportions, and its controls follow.
namespace whisker::ui {

struct ScreenFacts {
    QSize logicalSize;       // the primary screen in logical pixels
    QSize availableLogical;  // without panels and docks
    double devicePixelRatio = 1.0;
};

struct WindowPlan {
    DpiDecision decision;
    QSize windowSize;  // logical pixels
};

WindowPlan PlanMainWindow(const ScreenFacts& screen, QSize designSize);

// Creates the main window on its design size (the layout's coordinate space), then gives
// it the planned size for this screen in the middle of the screen and lets the user
// resize it from its edges down to half the design size (or the planned size where that
// is smaller). The content scales with the window.
void CreateMainWindow(DUI::MDialog& window, const std::string& name, uint32_t style,
                      const ScreenFacts& screen);

}  // namespace whisker::ui
