#pragma once

// Whether the window declares itself DPI-aware (draws at the monitor's real resolution)
// or lets the desktop scale it. Small screens always get the real resolution; a Full HD
// screen only at 150 %, 175 % or 200 % scaling; any other size is left to the desktop.
namespace whisker {

struct ScreenSize {
    int width = 0;
    int height = 0;
};

// What asking the monitor nearest the top-left corner for its effective DPI gave.
struct MonitorDpiQuery {
    enum class Status {
        NoMonitor,         // no monitor there: no query
        QueryUnavailable,  // the platform has no such query: 96 DPI is assumed
        Failed,            // the query reported an error
        Answered,          // dpiX holds the answer
    };
    Status status = Status::QueryUnavailable;
    int dpiX = 96;
};

struct DpiDecision {
    bool dpiAware = false;
    // The query failed: tell the user ("GetDpiForMonitor failed", caption "Notification").
    bool reportQueryFailure = false;
    // Whether the monitor had to be asked at all (only for 1920 x 1080).
    bool monitorQueried = false;
};

inline constexpr const char* kDpiQueryFailedText = "GetDpiForMonitor failed";
inline constexpr const char* kDpiQueryFailedCaption = "Notification";

// Whether the monitor must be asked for this screen.
bool NeedsMonitorQuery(ScreenSize screen);

DpiDecision DecideDpiAwareness(ScreenSize screen, const MonitorDpiQuery& query);

}  // namespace whisker
