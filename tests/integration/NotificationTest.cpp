/*
 * Tests of notifications read through the manager. The simulator presses the DPI button, powers
 * the mouse or drops the receiver link. NextReport then polls ReadNotification until a frame with
 * a non-zero first byte arrives or 20 tries pass. DecideNotification classifies that frame against
 * a RememberedStage. Receiver picks the receiver entry out of an entry list.
 */
#include "SimFixture.h"
#include "device_link/Notification.h"

namespace whisker::test {
namespace {

using sim::Connection;
using Kind = link::NotificationDecision::Kind;

class NotificationTest : public SimFixture {
protected:
    // Reads until something arrives or a few tries pass.
    link::ReportFrame NextReport(int& type, bool& result) {
        // If nothing arrives the result is all zeros. type and result then hold the last call's
        // values.
        link::ReportFrame buffer{};
        for (int i = 0; i < 20; ++i) {
            buffer.fill(0);
            result = manager->ReadNotification(buffer, type);
            if (buffer[0] != 0) {
                break;
            }
        }
        return buffer;
    }

    // Returns a pointer into the given list, so the list must outlive it. Passing
    // manager->Entries() directly is only usable within that one expression.
    const link::DeviceRecord* Receiver(const std::vector<link::DeviceRecord>& entries) {
        for (const auto& e : entries) {
            if (e.mode == kModeReceiver) {
                return &e;
            }
        }
        return nullptr;
    }
};

// Over the cable, the press reads back with result true and type kM1Type. Against remembered {6,
// 2} it decides kDpiStage with new_index 3 and no new count.
TEST_F(NotificationTest, DpiButtonOverTheCable) {
    sim->Unplug(kM2, Connection::kCable);
    Rescan(kM1Type);
    link::RememberedStage remembered{6, 2};
    sim->PressDpiButton(kM1);
    int type = 0;
    bool result = false;
    const link::ReportFrame report = NextReport(type, result);
    EXPECT_TRUE(result);
    EXPECT_EQ(type, kM1Type);
    const link::NotificationDecision d = link::DecideNotification(report, remembered);
    EXPECT_EQ(d.kind, Kind::kDpiStage);
    EXPECT_EQ(d.new_index, 3);
    EXPECT_FALSE(d.new_count);
}

// The mouse starts off behind a lone receiver, so nothing is current. Powering it on makes the
// manager identify it from the link-up report, set the receiver entry online with M1's type, and
// make it current. Dropping the link then gives kLinkDown. The caller applies that through
// SetOnlineState, which clears the current device but keeps the receiver mode.
TEST_F(NotificationTest, ReceiverLinkComesAndGoes) {
    sim->Unplug(kM1, Connection::kCable);
    sim->Unplug(kM2, Connection::kCable);
    sim->SetMousePower(kM1, false);
    Rescan(kM1Type);
    ASSERT_FALSE(manager->CurrentDevice());

    // Link up: the manager identifies the mouse behind the receiver and reports its type.
    sim->SetBattery(kM1, 1, 0x64);
    sim->SetMousePower(kM1, true);
    int type = -1;
    bool result = true;
    link::ReportFrame report = NextReport(type, result);
    EXPECT_FALSE(result) << "receiver reads report through the buffer only";
    EXPECT_EQ(type, kM1Type);
    link::RememberedStage remembered;
    link::NotificationDecision d = link::DecideNotification(report, remembered);
    EXPECT_EQ(d.kind, Kind::kLinkUp);
    ASSERT_TRUE(d.battery);
    EXPECT_EQ(d.battery->level, 100);
    EXPECT_EQ(d.battery->status, 1);
    auto entries = manager->Entries();
    ASSERT_TRUE(Receiver(entries));
    EXPECT_EQ(Receiver(entries)->device_type, kM1Type);
    EXPECT_EQ(Receiver(entries)->online, link::kOnline);
    ASSERT_TRUE(manager->CurrentDevice());
    EXPECT_EQ(manager->CurrentMode(), kModeReceiver);

    // With the receiver current, the DPI button arrives through it.
    sim->PressDpiButton(kM1);
    report = NextReport(type, result);
    EXPECT_TRUE(result);
    EXPECT_EQ(report[0], link::kDpiStageReport);

    // Link down: read on the current device, handled by the caller's decision.
    sim->SetLinkUp(kM1, false);
    report = NextReport(type, result);
    d = link::DecideNotification(report, remembered);
    EXPECT_EQ(d.kind, Kind::kLinkDown);
    EXPECT_FALSE(d.battery);
    manager->SetOnlineState(type, kModeReceiver, link::kOffline);
    EXPECT_FALSE(manager->CurrentDevice());
    EXPECT_EQ(manager->CurrentMode(), kModeReceiver);
}

// PollReceivers sets the receiver's link state without a rescan. A down link gives kOfflinePolled
// and clears the current device. An up link restores kOnline and the current device.
TEST_F(NotificationTest, PollReceiversMarksTheLinkState) {
    sim->Unplug(kM1, Connection::kCable);
    sim->Unplug(kM2, Connection::kCable);
    Rescan(kM1Type);
    sim->SetLinkUp(kM1, false);
    manager->PollReceivers();
    ASSERT_TRUE(Receiver(manager->Entries()));
    EXPECT_EQ(Receiver(manager->Entries())->online, link::kOfflinePolled);
    EXPECT_FALSE(manager->CurrentDevice());
    sim->SetLinkUp(kM1, true);
    manager->PollReceivers();
    EXPECT_EQ(Receiver(manager->Entries())->online, link::kOnline);
    EXPECT_TRUE(manager->CurrentDevice());
}

// The button press reaches the device before the reply to the read-rate request. Transact must not
// swallow it, so the next ReadNotification returns the DPI report.
TEST_F(NotificationTest, ReportArrivingDuringACommandIsKeptForTheNextRead) {
    sim->Unplug(kM2, Connection::kCable);
    Rescan(kM1Type);
    // The button report is queued ahead of the reply to the next command.
    sim->SetFaults(kM1, Connection::kCable, sim::FaultPlan{false, 0, 20, 0, 0});
    sim->PressDpiButton(kM1);
    link::ReportFrame read = link::MakeFrame(0x12);
    read[3] = 0;
    (void)manager->Transact(read, link::kCommandTransfer);
    int type = 0;
    link::ReportFrame buffer{};
    EXPECT_TRUE(manager->ReadNotification(buffer, type));
    EXPECT_EQ(buffer[0], link::kDpiStageReport);
}

}  // namespace
}  // namespace whisker::test
