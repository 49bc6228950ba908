/*
 * Checks how DeviceManager maps vendor, product and identification string to a device type. It
 * also checks that a manager without a transport opens with no entries and refuses every request.
 */
#include <gtest/gtest.h>

#include "device_link/DeviceManager.h"

namespace whisker::link {
namespace {

TEST(LookupDeviceTypeTest, IdDecidesAndShortIdsGive101) {
    DeviceManager manager(nullptr);
    manager.AddKnownDevice(0x1209, 0x0007, "", 1001, 0, "WKM1");
    manager.AddKnownDevice(0x1209, 0x0007, "", 1003, 0, "WKM3");
    manager.AddKnownDevice(0x1209, 0x0010, "", 1004, 0, "");
    manager.AddKnownDevice(0x1209, 0x0011, "", 1005, 0, "WKM5");
    manager.AddKnownDevice(0x1209, 0x0011, "", 1006, 0, "ab");   // short id after a full one
    manager.AddKnownDevice(0x1209, 0x0012, "", 1007, 0, "äöü");  // three characters, six bytes
    struct Case {
        int pid;
        const char* id;
        int type;
    };
    // Ids match exactly and case matters, so "wkm1" gives 0. An unknown product gives 0 whatever
    // the id. Products 0x0010 and 0x0012, registered only with an empty, short or non-ASCII id,
    // give 101 for any id, even the registered "äöü". Product 0x0011 gives 101 for an unmatched id
    // because its "ab" entry follows WKM5.
    const Case cases[] = {
        {0x0007, "WKM1", 1001}, {0x0007, "WKM3", 1003}, {0x0007, "wkm1", 0}, {0x0007, "WKM9", 0},
        {0x0007, "", 0},        {0x0010, "ANY1", 101},  {0x0010, "", 101},   {0x0011, "WKM5", 1005},
        {0x0011, "ZZZZ", 101},  {0x0012, "äöü", 101},   {0x0099, "WKM1", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager.LookupDeviceType(0x1209, c.pid, c.id), c.type) << c.pid << " " << c.id;
    }
}

TEST(LookupDeviceTypeTest, ClosedManagerRefusesEverything) {
    DeviceManager manager(nullptr);
    manager.RefreshDeviceList();  // no transport: open with no entries
    EXPECT_TRUE(manager.IsOpen());
    EXPECT_TRUE(manager.Entries().empty());
    EXPECT_EQ(manager.CurrentMode(), -1);
    EXPECT_FALSE(manager.GetReleaseNumber(0));
    ReportFrame frame = MakeFrame(0x02, 1);
    const ReportFrame before = frame;
    // A refused transaction must leave the frame exactly as it was, not partly overwritten.
    EXPECT_FALSE(manager.Transact(frame, kLongTransfer));
    EXPECT_EQ(frame, before);
}

}  // namespace
}  // namespace whisker::link
