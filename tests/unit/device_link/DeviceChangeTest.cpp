/*
 * Checks how a USB change event becomes a device interface name, and which job DeviceChangeMatcher
 * picks for each event given whether a configured device is already present. The matcher is built
 * from mode entries and a probe callback that says whether a node is a configuration interface.
 * The callback records every node it is asked about, so the test can also check which events cause
 * a node to be opened.
 */
#include <gtest/gtest.h>

#include "device_link/DeviceChange.h"

namespace whisker::link {
namespace {

// Sets only vid and pid; every other ModeEntry field keeps its default.
ModeEntry Mode(int vid, int pid) {
    ModeEntry m;
    m.vid = vid;
    m.pid = pid;
    return m;
}

using Kind = DeviceChangeEvent::Kind;

TEST(DeviceChangeTest, NameKeepsLeadingZerosAndIsUpperCase) {
    // Vendor and product ids print as four upper-case hex digits each, interface 2 prints as
    // MI_02, and the path is upper-cased; an interface of -1 drops the MI part altogether.
    EXPECT_EQ(DeviceInterfaceName({Kind::kArrival, 0x1A2B, 0x00C3, 2, "/dev/hidraw3"}),
              "HID#VID_1A2B&PID_00C3&MI_02#/DEV/HIDRAW3");
    EXPECT_EQ(DeviceInterfaceName({Kind::kArrival, 0x1A2B, 0x00C3, -1, "/dev/hidraw3"}),
              "HID#VID_1A2B&PID_00C3#/DEV/HIDRAW3");
}

TEST(DeviceChangeTest, DecidesTheJobForEachEvent) {
    std::vector<std::string> tested;
    // Only /dev/hidraw2 is a configuration interface.
    DeviceChangeMatcher matcher({Mode(0x1A2B, 0x00C3), Mode(0x1A2B, 0x00C4), Mode(0x1A2B, 0x00C3)},
                                [&](const std::string& node) {
                                    tested.push_back(node);
                                    return node == "/dev/hidraw2";
                                });
    struct Case {
        const char* name;
        DeviceChangeEvent event;
        bool present;
        int job;
    };
    // The arrival of a configuration interface with nothing present asks for a rescan and read. A
    // present device losing its configuration interface asks for a re-read. Removals of other
    // interfaces, removals with nothing present, and events for unknown products give no job.
    const Case cases[] = {
        {"config arrival", {Kind::kArrival, 0x1A2B, 0x00C3, 2, "/dev/hidraw2"}, false, kJobRescanAndRead},
        {"pointer arrival", {Kind::kArrival, 0x1A2B, 0x00C3, 0, "/dev/hidraw0"}, true, kNoJob},
        {"unknown arrival", {Kind::kArrival, 0x1A2B, 0x0C30, 2, "/dev/hidraw2"}, true, kNoJob},
        {"config removal", {Kind::kRemoval, 0x1A2B, 0x00C4, 2, "/dev/hidraw2"}, true, kJobRereadAfterRemoval},
        {"removal, nothing present", {Kind::kRemoval, 0x1A2B, 0x00C3, 2, "/dev/hidraw2"}, false, kNoJob},
        {"removal of interface 0", {Kind::kRemoval, 0x1A2B, 0x00C3, 0, "/dev/hidraw0"}, true, kNoJob},
        {"removal of interface 0x12", {Kind::kRemoval, 0x1A2B, 0x00C3, 0x12, "/dev/hidraw0"}, true, kNoJob},
        {"unknown removal", {Kind::kRemoval, 0x1A2C, 0x00C3, 2, "/dev/hidraw2"}, true, kNoJob},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matcher.UpdateUSBDevice(c.event, c.present), c.job) << c.name;
    }
    // The pointer's arrival was tested once, against the first matching mode only; removals
    // and unknown products never open anything.
    EXPECT_EQ(tested, (std::vector<std::string>{"/dev/hidraw2", "/dev/hidraw0"}));
}

}  // namespace
}  // namespace whisker::link
