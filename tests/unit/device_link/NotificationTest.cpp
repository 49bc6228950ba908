/*
 * Checks DecideNotification, which classifies one incoming report and updates the RememberedStage
 * passed to it in place. For DPI stage reports it sets new_count and new_index only when they
 * differ from what was remembered.
 */
#include <gtest/gtest.h>

#include "device_link/Notification.h"

namespace whisker::link {
namespace {

// The listed bytes lead, and the rest of the frame stays zero.
ReportFrame Report(std::initializer_list<uint8_t> bytes) {
    ReportFrame r{};
    std::copy(bytes.begin(), bytes.end(), r.begin());
    return r;
}

using Kind = NotificationDecision::Kind;

TEST(NotificationTest, DpiStageReportsOnlyWhatChanged) {
    // Starts from count 3, index 0. Per the comments below, byte 0x13 reads as stage 1 of 3 and
    // 0x05 as stage 0 of 5.
    RememberedStage remembered{3, 0};
    // Stage 1 of 3: only the index moves.
    NotificationDecision d = DecideNotification(Report({0xC2, 0x13}), remembered);
    EXPECT_EQ(d.kind, Kind::kDpiStage);
    EXPECT_FALSE(d.new_count);
    EXPECT_EQ(d.new_index, 1);
    // The same report again changes nothing.
    d = DecideNotification(Report({0xC2, 0x13}), remembered);
    EXPECT_FALSE(d.new_count);
    EXPECT_FALSE(d.new_index);
    // Stage 0 of 5: both.
    d = DecideNotification(Report({0xC2, 0x05}), remembered);
    EXPECT_EQ(d.new_count, 5);
    EXPECT_EQ(d.new_index, 0);
    EXPECT_EQ(remembered.count, 5);
    EXPECT_EQ(remembered.index, 0);
}

TEST(NotificationTest, LinkReportsAndTheirBattery) {
    struct Case {
        ReportFrame report;
        Kind kind;
        bool battery;
        int level;
        int status;
    };
    // For 0xC0 reports, byte 1 equal to 1 means link up and any other value link down. Battery
    // data, with level from byte 2 and status from byte 3, is given only when the level is
    // nonzero. A frame starting with 0x00 or 0x12 is no notification.
    const Case cases[] = {
        {Report({0xC0, 0x01, 0x64, 0x01}), Kind::kLinkUp, true, 100, 1},
        {Report({0xC0, 0x01, 0x00, 0x01}), Kind::kLinkUp, false, 0, 0},  // level 0: no battery data
        {Report({0xC0, 0x02, 0x00, 0x00}), Kind::kLinkDown, false, 0, 0},
        {Report({0xC0, 0x00, 0x30, 0x02}), Kind::kLinkDown, true, 0x30, 2},
        {Report({0x00, 0x01, 0x64, 0x01}), Kind::kNone, false, 0, 0},  // a timed-out read
        {Report({0x12, 0x00}), Kind::kNone, false, 0, 0},
    };
    for (const Case& c : cases) {
        // A fresh RememberedStage per case keeps one case's stage from affecting the next.
        RememberedStage remembered;
        const NotificationDecision d = DecideNotification(c.report, remembered);
        EXPECT_EQ(d.kind, c.kind);
        ASSERT_EQ(d.battery.has_value(), c.battery);
        if (c.battery) {
            EXPECT_EQ(d.battery->level, c.level);
            EXPECT_EQ(d.battery->status, c.status);
        }
    }
}

}  // namespace
}  // namespace whisker::link
