/*
 * Exercises the host-side pieces against the real system. These are parsing the kernel's HID id
 * property, formatting trace lines and choosing the trace file, the hidapi transport on whatever
 * devices are attached, and starting and stopping the hotplug monitor. The test that needs a
 * catalogued mouse skips without one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceManager.h"
#include "device_link/HidTrace.h"
#include "device_link/HidapiTransport.h"
#include "device_link/HotplugMonitor.h"
#include "support/TestSupport.h"

namespace whisker::link {
namespace {

TEST(HidIdTest, ParsesTheKernelsIdProperty) {
    // The property is bus:vendor:product in hex, and the result pairs vendor with product, so
    // "0003:00001209:00000007" gives (0x1209, 0x0007).
    EXPECT_EQ(ParseHidId("0003:00001209:00000007"), std::make_pair(uint16_t{0x1209}, uint16_t{0x0007}));
    EXPECT_EQ(ParseHidId("0005:00001A2B:000000C3"), std::make_pair(uint16_t{0x1A2B}, uint16_t{0x00C3}));
    EXPECT_FALSE(ParseHidId(nullptr));
    EXPECT_FALSE(ParseHidId("0003:00001209"));
    // 0x00011209 does not fit in 16 bits, so the whole property is rejected.
    EXPECT_FALSE(ParseHidId("0003:00011209:00000007"));  // more than 16 bits
}

TEST(HidTraceTest, LineFormat) {
    const uint8_t bytes[] = {0x00, 0x10, 0xAB, 0x0F};
    // The line holds the direction letter, the path, then each byte as two upper-case hex digits
    // separated by spaces.
    EXPECT_EQ(HidTraceLine('W', "/dev/hidraw3", bytes, 4), "W /dev/hidraw3 00 10 AB 0F");
    EXPECT_EQ(HidTraceLine('R', "/dev/hidraw3", bytes + 1, 1), "R /dev/hidraw3 10");
}

TEST(HidTraceTest, FileFromArgumentsOrEnvironment) {
    test::ScopedEnv env("WHISKER_TRACE_HID", std::string("/tmp/from-env"));
    // Both argument forms win over the environment; a bare --trace-hid falls back to it. With the
    // variable unset, an empty "=" value gives no path.
    EXPECT_EQ(HidTracePath({"--trace-hid", "/tmp/a"}), "/tmp/a");
    EXPECT_EQ(HidTracePath({"-hide", "--trace-hid=/tmp/b"}), "/tmp/b");
    EXPECT_EQ(HidTracePath({"--trace-hid"}), "/tmp/from-env");
    EXPECT_EQ(HidTracePath({}), "/tmp/from-env");
    test::ScopedEnv cleared("WHISKER_TRACE_HID", std::nullopt);
    EXPECT_FALSE(HidTracePath({"--trace-hid="}));
}

// Runs on any machine: without devices (or without permission to open them) the scan is
// simply empty.
TEST(HidapiTransportTest, ScanWithoutDevicesIsHarmless) {
    auto transport = std::make_shared<HidapiTransport>();
    const auto devices = transport->Enumerate();
    EXPECT_FALSE(transport->Open("/dev/whisker-no-such-node"));
    EXPECT_TRUE(transport->ReportDescriptor("/dev/whisker-no-such-node").empty());
    DeviceManager manager(transport);
    // With no devices, the rescan still leaves the manager open, and it never yields more entries
    // than the enumeration listed.
    manager.Rescan(ReadCatalogue(test::ShareDir()).modes);
    EXPECT_TRUE(manager.IsOpen());
    EXPECT_LE(manager.Entries().size(), devices.size());
}

// Needs a shipped product plugged in; skipped otherwise.
TEST(HidapiTransportTest, IdentifiesAPluggedMouse) {
    auto transport = std::make_shared<HidapiTransport>();
    const auto modes = ReadCatalogue(test::ShareDir()).modes;
    const auto devices = transport->Enumerate();
    // A mouse counts as present when some enumerated device matches a catalogue mode on both vid
    // and pid.
    const bool present = std::any_of(devices.begin(), devices.end(), [&](const HidDeviceInfo& d) {
        return std::any_of(modes.begin(), modes.end(),
                           [&](const ModeEntry& m) { return m.vid == d.vid && m.pid == d.pid; });
    });
    if (!present) {
        GTEST_SKIP() << "no mouse of the catalogue is plugged in";
    }
    DeviceManager manager(transport);
    manager.Rescan(modes);
    ASSERT_FALSE(manager.Entries().empty());
    EXPECT_NE(manager.Entries()[0].device_type, 0);
}

TEST(HotplugMonitorTest, StartsAndStopsCleanly) {
    HotplugMonitor monitor;
    const bool started = monitor.Start([](const DeviceChangeEvent&) {});
    // The second Start is only tried if the first succeeded, and must then fail. Stopping twice
    // must be harmless.
    EXPECT_FALSE(started && monitor.Start([](const DeviceChangeEvent&) {})) << "one thread per monitor";
    monitor.Stop();
    monitor.Stop();
}

}  // namespace
}  // namespace whisker::link
