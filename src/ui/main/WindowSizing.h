#pragma once

#include <QSize>

#include "app/DpiAwareness.h"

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

}  // namespace whisker::ui
