/*
 * Tests how simulated device-change events map to jobs. The constructor registers a listener that
 * appends each event under events_mutex. Jobs then feeds every collected event, in order, to a
 * DeviceChangeMatcher built from the fixture's modes and a simulator-backed IsConfigInterface
 * check. It returns one job per event and clears the list. In these tests each plug or unplug
 * yields three events, and only the configuration interface's event can ask for work.
 */
#include "SimFixture.h"
#include "device_link/ConfigInterface.h"
#include "device_link/DeviceChange.h"

namespace whisker::test {
namespace {

using sim::Connection;
using Kind = link::DeviceChangeEvent::Kind;

class HotplugTest : public SimFixture {
protected:
    HotplugTest() {
        sim->SetDeviceChangeListener([this](const link::DeviceChangeEvent& e) {
            std::lock_guard<std::mutex> lock(events_mutex);
            events.push_back(e);
        });
    }

    // The job each collected event asks for, in order.
    std::vector<int> Jobs(bool devicePresent) {
        // The matcher asks this predicate, which queries the simulator, whether an event's node is
        // a configuration interface.
        link::DeviceChangeMatcher matcher(
            modes, [this](const std::string& node) { return link::IsConfigInterface(*sim, node); });
        std::vector<int> jobs;
        std::lock_guard<std::mutex> lock(events_mutex);
        for (const auto& e : events) {
            // The same devicePresent flag is used for every collected event.
            jobs.push_back(matcher.UpdateUSBDevice(e, devicePresent));
        }
        events.clear();
        return jobs;
    }

    std::mutex events_mutex;
    std::vector<link::DeviceChangeEvent> events;
};

// With devicePresent true, removing M1's configuration interface asks for a reread and plugging it
// asks for a rescan and read. With false, M2's removal asks for nothing, while its plugging still
// asks for a rescan.
TEST_F(HotplugTest, OnlyTheConfigurationInterfaceAsksForARescan) {
    sim->Unplug(kM1, Connection::kCable);
    // Removal: pointer (0), configuration (2), upgrade (3).
    EXPECT_EQ(Jobs(true), (std::vector<int>{link::kNoJob, link::kJobRereadAfterRemoval, link::kNoJob}));
    sim->Plug(kM1, Connection::kCable);
    EXPECT_EQ(Jobs(true), (std::vector<int>{link::kNoJob, link::kJobRescanAndRead, link::kNoJob}));
    // M2 answers on the other form of the configuration collection.
    sim->Unplug(kM2, Connection::kCable);
    EXPECT_EQ(Jobs(false), (std::vector<int>{link::kNoJob, link::kNoJob, link::kNoJob}));
    sim->Plug(kM2, Connection::kCable);
    EXPECT_EQ(Jobs(false), (std::vector<int>{link::kNoJob, link::kJobRescanAndRead, link::kNoJob}));
}

// After the unplug Transact fails. After the replug it still fails, because the entry keeps the
// handle opened before the unplug. Only a Rescan opens a new handle that works.
TEST_F(HotplugTest, ReplugAndRescanBringTheMouseBack) {
    sim->Unplug(kM2, Connection::kCable);
    sim->Unplug(kM1, Connection::kReceiver);
    Rescan(kM1Type);
    sim->Unplug(kM1, Connection::kCable);
    link::ReportFrame read = link::MakeFrame(0x12);
    read[3] = 0;
    EXPECT_FALSE(manager->Transact(read, link::kCommandTransfer)) << "the entry stays until the rescan";
    sim->Plug(kM1, Connection::kCable);
    EXPECT_FALSE(manager->Transact(read, link::kCommandTransfer)) << "the old handle is dead";
    Rescan(kM1Type);
    read = link::MakeFrame(0x12);
    read[3] = 0;
    EXPECT_TRUE(manager->Transact(read, link::kCommandTransfer));
}

}  // namespace
}  // namespace whisker::test
