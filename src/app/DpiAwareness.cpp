/*
 * Decides whether the program runs DPI-aware from the screen size, asking about the monitor's DPI
 * only for a 1920x1080 screen.
 */
#include "app/DpiAwareness.h"

namespace whisker {

bool NeedsMonitorQuery(ScreenSize screen) {
    return screen.width == 1920 && screen.height == 1080;
}

DpiDecision DecideDpiAwareness(ScreenSize screen, const MonitorDpiQuery& query) {
    DpiDecision decision;
    // Screens under 1400 wide or 800 tall are always aware and never queried.
    if (screen.width < 1400 || screen.height < 800) {
        decision.dpiAware = true;
        return decision;
    }
    if (!NeedsMonitorQuery(screen)) {
        return decision;
    }
    // Failed, QueryUnavailable and Answered all count as queried; only NoMonitor does not.
    decision.monitorQueried = query.status != MonitorDpiQuery::Status::NoMonitor;
    switch (query.status) {
        case MonitorDpiQuery::Status::NoMonitor:
            return decision;
        case MonitorDpiQuery::Status::Failed:
            decision.reportQueryFailure = true;
            return decision;
        case MonitorDpiQuery::Status::QueryUnavailable:
            return decision;  // 96 DPI assumed: not aware
        case MonitorDpiQuery::Status::Answered:
            // Only 144, 168 or 192 DPI make the program aware; 120 DPI, for example, does not.
            decision.dpiAware = query.dpiX == 144 || query.dpiX == 168 || query.dpiX == 192;
            return decision;
    }
    return decision;
}

}  // namespace whisker
