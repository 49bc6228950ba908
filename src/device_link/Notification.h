#pragma once

#include <cstdint>
#include <optional>

#include "device_link/ReportFrame.h"

// What an unsolicited report means for the window: the decisions of the idle notification
// handling, kept apart from the display so that they can be tested on their own.
namespace whisker::link {

// The DPI stage the window showed last; both start unknown.
struct RememberedStage {
    int count = -1;
    int index = -1;
};

struct BatteryReport {
    int level = 0;
    int status = 0;
    int link = 0;
};

struct NotificationDecision {
    enum class Kind { kNone, kDpiStage, kLinkUp, kLinkDown };
    Kind kind = Kind::kNone;
    // DPI stage report: the values that differ from the remembered ones.
    std::optional<int> new_count;
    std::optional<int> new_index;
    // Link report with battery data (a level of 0 means the report carries none).
    std::optional<BatteryReport> battery;
};

// Decodes one report as delivered (report kind in byte 0) and updates `remembered`.
NotificationDecision DecideNotification(const ReportFrame& report, RememberedStage& remembered);

}  // namespace whisker::link
