/*
 * Turns one unsolicited report into a window decision, chosen by byte 0: a DPI stage report yields
 * only the stage values that differ from `remembered`, updating it; a link report yields up or
 * down plus battery data; other kinds yield kNone.
 */
#include "device_link/Notification.h"

namespace whisker::link {

namespace {

NotificationDecision DecideDpiStage(uint8_t stageByte, RememberedStage& remembered) {
    NotificationDecision d;
    d.kind = NotificationDecision::Kind::kDpiStage;
    // The low nibble is the stage count and the high nibble the index: 0x52 gives count 2, index
    // 5.
    const int count = stageByte & 0x0F;
    const int index = stageByte >> 4;
    if (count != remembered.count) {
        remembered.count = count;
        d.new_count = count;
    }
    if (index != remembered.index) {
        remembered.index = index;
        d.new_index = index;
    }
    return d;
}

NotificationDecision DecideLink(const ReportFrame& report) {
    NotificationDecision d;
    d.kind = report[1] == 1 ? NotificationDecision::Kind::kLinkUp : NotificationDecision::Kind::kLinkDown;
    if (report[2] != 0) {
        d.battery = BatteryReport{report[2], report[3], report[1]};
    }
    return d;
}

}  // namespace

NotificationDecision DecideNotification(const ReportFrame& report, RememberedStage& remembered) {
    switch (report[0]) {
        case kDpiStageReport:
            return DecideDpiStage(report[1], remembered);
        case kReceiverLinkReport:
            return DecideLink(report);
        default:
            return {};
    }
}

}  // namespace whisker::link
