/*
 * Integration tests of device discovery. Each test shapes the simulated world through SimFixture
 * by unplugging connections, powering the mouse off or injecting faults, then calls Rescan. It
 * then checks the manager's entry list, current mode and current device, the simulator's frame and
 * read counters, and sometimes the exact trace log. Entries change only at a rescan: unplugging
 * alone leaves the old entry in place until the next Rescan or CloseAllDevices.
 */
#include <algorithm>

#include "SimFixture.h"
#include "device_link/ConfigInterface.h"
#include "platform/TraceLog.h"

namespace whisker::test {
namespace {

using sim::Connection;

// Collects every trace line written while an instance lives. The sink lambda captures this, so the
// destructor installs an empty sink; otherwise later tracing would write into a destroyed object.
// The mutex lets the sink run on any thread while Lines copies.
class TraceCapture {
public:
    TraceCapture() {
        SetTraceSink([this](int, const std::string& line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(line);
        });
    }
    ~TraceCapture() { SetTraceSink({}); }
    // Returns a copy taken under the lock, so the caller compares a stable snapshot that later
    // trace writes cannot change.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

using DiscoveryTest = SimFixture;

// With M2's cable gone, M1 is found on both its cable and its receiver. The cable entry is listed
// first and becomes current. The receiver is still asked for its details with exactly one frame.
TEST_F(DiscoveryTest, BothConnectionsAreQueriedAndTheCableIsPreferredForTheSameProduct) {
    sim->Unplug(kM2, Connection::kCable);
    // The capture must exist before Rescan, or the first lines of the EnumerateDevice log would be
    // lost and the comparison would fail.
    TraceCapture trace;
    Rescan(kM1Type);

    const auto entries = manager->Entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].mode, kModeUsbCable);
    EXPECT_EQ(entries[0].device_type, kM1Type);
    EXPECT_EQ(entries[0].device_id, "WKM1");
    EXPECT_EQ(entries[1].mode, kModeReceiver);
    EXPECT_EQ(entries[1].device_type, kM1Type);
    EXPECT_EQ(entries[1].online, link::kOnline);
    EXPECT_EQ(sim->Counters(kM1, Connection::kReceiver)->frames, 1);
    EXPECT_EQ(manager->CurrentMode(), kModeUsbCable);
    ASSERT_TRUE(manager->CurrentDevice());
    EXPECT_EQ(manager->CurrentDevice()->path, entries[0].path);

    // A quick scan lists each interface by vendor and product id, then a detail pass reads each
    // entry. Only the receiver entry logs a link state line. The Final lines show Mode=0 for the
    // entry checked as kModeUsbCable and Mode=1 for kModeReceiver.
    const std::vector<std::string> expected = {
        "========== EnumerateDevice Start ==========",
        "Step 1: Quick scan - collecting basic device info",
        "  Found [0]: VID=0x1209, PID=0x0007, Mode=USB",
        "  Found [1]: VID=0x1209, PID=0x0008, Mode=2.4G",
        "Step 2: reading the details of every device",
        "  [0] USB device - reading details...",
        "  [0] DeviceId: WKM1, DeviceType: 1001",
        "  [0] Final: VID=0x1209, PID=0x0007, Type=1001, Mode=0",
        "  [1] 2.4G device - reading details...",
        "  [1] 2.4G state: Online",
        "  [1] DeviceId: WKM1, DeviceType: 1001",
        "  [1] Final: VID=0x1209, PID=0x0008, Type=1001, Mode=1",
        "========== EnumerateDevice Complete! Total=2, HasUSB=YES ==========",
    };
    EXPECT_EQ(trace.Lines(), expected);
}

// With both cables out and the mouse powered off, the receiver is the only entry. It has type 0
// and online kOffline, and it is not made current: CurrentMode is -1 and CurrentDevice is empty.
// One frame still reaches the receiver.
TEST_F(DiscoveryTest, ReceiverAloneWithItsMouseOffKeepsTypeZero) {
    sim->Unplug(kM1, Connection::kCable);
    sim->Unplug(kM2, Connection::kCable);
    sim->SetMousePower(kM1, false);
    TraceCapture trace;
    Rescan(kM1Type);

    const auto entries = manager->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].device_type, 0);
    EXPECT_EQ(entries[0].info[14], 0);  // the receiver answered: no link
    EXPECT_EQ(sim->Counters(kM1, Connection::kReceiver)->frames, 1);
    EXPECT_EQ(manager->CurrentMode(), -1);
    EXPECT_FALSE(manager->CurrentDevice());
    const auto lines = trace.Lines();
    EXPECT_EQ(entries[0].online, link::kOffline);  // the link is down: the row says so
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  [0] 2.4G state: Offline"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  [0] DeviceId: , DeviceType: 0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Step 2: reading the details of every device"),
              lines.end());
}

// Under this fault plan the receiver never answers. The manager sends its identification frame
// twice, spends 100 reads across both tries, and the fixture records exactly one pause, of 500.
// The entry stays with type 0.
TEST_F(DiscoveryTest, SilentReceiverIsAskedTwiceAndStaysUnidentified) {
    sim->Unplug(kM1, Connection::kCable);
    sim->Unplug(kM2, Connection::kCable);
    sim->SetFaults(kM1, Connection::kReceiver, sim::FaultPlan{true, 0, 0, 0, 0});
    Rescan(kM1Type);
    const auto entries = manager->Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].device_type, 0);
    EXPECT_EQ(sim->Counters(kM1, Connection::kReceiver)->frames, 2);
    EXPECT_EQ(sim->Counters(kM1, Connection::kReceiver)->reads, 100);
    EXPECT_EQ(pauses, std::vector<int>{500});
}

// In the first rescan M2's cable is still present, yet the M1 receiver entry keeps type kM1Type
// and becomes current, because M1 has no cable. After M2's cable also goes, a second rescan leaves
// the receiver as the only entry, and it stays current.
TEST_F(DiscoveryTest, ReceiverAloneWithItsMouseOnIsTheCurrentDevice) {
    sim->Unplug(kM1, Connection::kCable);
    Rescan(kM1Type);
    const auto entries = manager->Entries();
    ASSERT_EQ(entries.size(), 2u);  // the M2 cable and the M1 receiver
    const auto receiver = std::find_if(entries.begin(), entries.end(),
                                       [](const link::DeviceRecord& r) { return r.mode == kModeReceiver; });
    ASSERT_NE(receiver, entries.end());
    // Another product's cable does not hide the M1 on its receiver.
    EXPECT_EQ(receiver->device_type, kM1Type);
    EXPECT_EQ(receiver->online, link::kOnline);
    EXPECT_EQ(manager->CurrentMode(), kModeReceiver);

    sim->Unplug(kM2, Connection::kCable);
    Rescan(kM1Type);
    ASSERT_EQ(manager->Entries().size(), 1u);
    EXPECT_EQ(manager->Entries()[0].device_type, kM1Type);
    EXPECT_EQ(manager->CurrentMode(), kModeReceiver);
    ASSERT_TRUE(manager->CurrentDevice());
}

// Rescan is called without a type here. The opened paths must equal, in the same order, the
// simulator's interfaces whose usage page and usage pass IsConfigurationCollection. Three such
// interfaces give three entries.
TEST_F(DiscoveryTest, OnlyConfigurationInterfacesAreOpened) {
    Rescan();
    // Every simulated product also has a pointer and an upgrade interface of the same
    // identity; M2 answers on the generic-desktop form of the configuration collection.
    std::vector<std::string> configPaths;
    for (const auto& d : sim->Enumerate()) {
        if (link::IsConfigurationCollection(d.usage_page, d.usage)) {
            configPaths.push_back(d.path);
        }
    }
    EXPECT_EQ(recorder->Opened(), configPaths);
    EXPECT_EQ(configPaths.size(), 3u);
    EXPECT_EQ(manager->Entries().size(), 3u);
}

// Each case builds a world of one product whose mouse reports mouseId, then rescans against a
// two-record catalogue. An empty or "WK" first id yields kDeviceTypeWithoutId whatever the mouse
// reports. "WKM3" matches the second record and gives 3003. An unmatched id gives 0. "wkm1" gives
// 0, so the match is case-sensitive.
TEST_F(DiscoveryTest, DeviceIdsDecideTheProduct) {
    struct Case {
        const char* name;
        std::string cableId;  // catalogue id of the first record
        std::string mouseId;  // what the mouse reports
        int type;
    };
    const Case cases[] = {
        {"empty catalogue id", "", "WKM1", link::kDeviceTypeWithoutId},
        {"short catalogue id", "WK", "XXXX", link::kDeviceTypeWithoutId},
        {"second record", "WKM1", "WKM3", 3003},
        {"neither", "WKM1", "WKM4", 0},
        {"case matters", "WKM1", "wkm1", 0},
    };
    for (const Case& c : cases) {
        // Both records share vid 0x1209 and pid 0x0007, so only dev_id can choose between them.
        // Only the first record's id varies from case to case.
        std::vector<ModeEntry> catalogue;
        ModeEntry m;
        m.vid = 0x1209;
        m.pid = 0x0007;
        m.product.name = "Mouse";
        m.product.device_type = 3001;
        m.dev_id = c.cableId;
        catalogue.push_back(m);
        m.product.device_type = 3003;
        m.dev_id = "WKM3";
        catalogue.push_back(m);

        sim::SimProductConfig config;
        config.name = "Mouse";
        config.vid = 0x1209;
        config.cable_pid = 0x0007;
        config.identity.device_id = c.mouseId;
        Build({config});
        manager->Rescan(catalogue);
        ASSERT_EQ(manager->Entries().size(), 1u) << c.name;
        EXPECT_EQ(manager->Entries()[0].device_type, c.type) << c.name;
    }
}

// GetReleaseNumber is keyed by mode. Before any rescan it returns nothing. After a rescan, mode 1
// (the receiver) gives 0x0210 whether or not its type is known, and mode 0 gives 0x0105. Once the
// receiver is unplugged and the list rescanned, mode 1 returns nothing.
TEST_F(DiscoveryTest, ReleaseNumberOfAModeIgnoresTheDeviceType) {
    sim->Unplug(kM2, Connection::kCable);
    EXPECT_FALSE(manager->GetReleaseNumber(0)) << "closed";
    Rescan(kM1Type);
    ASSERT_EQ(manager->Entries()[0].mode, kModeUsbCable);
    EXPECT_EQ(manager->GetReleaseNumber(1), 0x0210u);  // the receiver, type 0 or not
    EXPECT_EQ(manager->GetReleaseNumber(0), 0x0105u);
    sim->Unplug(kM1, Connection::kReceiver);
    Rescan(kM1Type);
    EXPECT_FALSE(manager->GetReleaseNumber(1));
}

// After the unplug the size stays the same until Rescan drops that entry. CloseAllDevices then
// empties the list and closes the manager, so a later Transact fails.
TEST_F(DiscoveryTest, RescanClosesTheOldEntries) {
    Rescan(kM1Type);
    const auto before = manager->Entries();
    sim->Unplug(kM1, Connection::kCable);
    EXPECT_EQ(manager->Entries().size(), before.size()) << "unplugging alone keeps the entry";
    Rescan(kM1Type);
    EXPECT_EQ(manager->Entries().size(), before.size() - 1);
    manager->CloseAllDevices();
    EXPECT_FALSE(manager->IsOpen());
    EXPECT_TRUE(manager->Entries().empty());
    link::ReportFrame frame = link::MakeFrame(0x12);
    EXPECT_FALSE(manager->Transact(frame, link::kCommandTransfer));
}

}  // namespace
}  // namespace whisker::test
