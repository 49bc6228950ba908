/*
 * Fault tests on M1's cable and receiver paths. SetUp leaves only M1's cable connected, rescans
 * and requires a current device. Each test sets a FaultPlan on a connection, runs Transact with
 * the frame from ReadRate, and checks whether it is acknowledged. It also checks that the cable
 * read counter grows by at most 50 per transaction.
 */
#include <atomic>
#include <thread>

#include "SimFixture.h"

namespace whisker::test {
namespace {

using sim::Connection;
using sim::FaultPlan;

class FaultInjectionTest : public SimFixture {
protected:
    void SetUp() override {
        sim->Unplug(kM2, Connection::kCable);
        sim->Unplug(kM1, Connection::kReceiver);
        Rescan(kM1Type);
        ASSERT_TRUE(manager->CurrentDevice());
    }

    // Frame from MakeFrame(0x12) with byte 3 cleared. On success the tests expect byte 0 to still
    // be 0x12 and byte 4 to hold the simulator's report rate.
    static link::ReportFrame ReadRate() {
        link::ReportFrame f = link::MakeFrame(0x12);
        f[3] = 0;
        return f;
    }

    int CableReads() { return sim->Counters(kM1, Connection::kCable)->reads; }
};

// The thread waits for the transaction's first cable read, so the unplug lands mid-transaction.
// Transact must then fail within 50 reads. Clearing the faults, replugging and rescanning makes
// the same request succeed again.
TEST_F(FaultInjectionTest, UnplugDuringATransaction) {
    // The reply would come long after the transaction gives up; the cable goes meanwhile.
    sim->SetFaults(kM1, Connection::kCable, FaultPlan{false, 0, 10000, 0, 0});
    std::atomic<bool> started{false};
    std::thread unplugger([&] {
        while (CableReads() == 0) {
            std::this_thread::yield();
        }
        started = true;
        sim->Unplug(kM1, Connection::kCable);
    });
    link::ReportFrame frame = ReadRate();
    EXPECT_FALSE(manager->Transact(frame, link::kCommandTransfer));
    unplugger.join();
    EXPECT_TRUE(started);
    EXPECT_LE(CableReads(), 50);

    sim->SetFaults(kM1, Connection::kCable, FaultPlan{});
    sim->Plug(kM1, Connection::kCable);
    Rescan(kM1Type);
    frame = ReadRate();
    EXPECT_TRUE(manager->Transact(frame, link::kCommandTransfer));
}

// The cases that stay acknowledged are those whose faults end within the read budget. The "a lot
// of garbage" and "too late" cases must fail. Every case is still held to 50 reads.
TEST_F(FaultInjectionTest, GarbageAndLateRepliesStayWithinTheReadBudget) {
    struct Case {
        const char* name;
        FaultPlan faults;
        bool acknowledged;
    };
    const Case cases[] = {
        {"garbage first", FaultPlan{false, 0, 0, 5, 0}, true},
        {"a lot of garbage", FaultPlan{false, 0, 0, 60, 0}, false},
        {"late but in time", FaultPlan{false, 0, 20, 0, 0}, true},
        {"too late", FaultPlan{false, 0, 10000, 0, 0}, false},
        {"busy, then garbage", FaultPlan{false, 3, 0, 3, 0}, true},
        {"slow USB", FaultPlan{false, 0, 0, 0, 1}, true},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh list, so late replies of the last one are gone.
        Rescan(kM1Type);
        sim->SetFaults(kM1, Connection::kCable, c.faults);
        const int before = CableReads();
        link::ReportFrame frame = ReadRate();
        EXPECT_EQ(static_cast<bool>(manager->Transact(frame, link::kCommandTransfer)), c.acknowledged)
            << c.name;
        EXPECT_LE(CableReads() - before, 50) << c.name;
        if (c.acknowledged) {
            // On success Transact overwrote the frame with the reply, which is why it is rebuilt
            // for every case.
            EXPECT_EQ(frame[0], 0x12) << c.name;
            EXPECT_EQ(frame[4], sim->Settings(kM1)->report_rate) << c.name;
        }
        sim->SetFaults(kM1, Connection::kCable, FaultPlan{});
    }
}

// Over the receiver, a dropped link makes Transact fail. Raising the link again is enough for
// success: no rescan is needed in between.
TEST_F(FaultInjectionTest, LinkDropOverTheReceiver) {
    sim->Plug(kM1, Connection::kReceiver);
    sim->Unplug(kM1, Connection::kCable);
    Rescan(kM1Type);
    ASSERT_EQ(manager->CurrentMode(), kModeReceiver);
    sim->SetLinkUp(kM1, false);
    link::ReportFrame frame = ReadRate();
    EXPECT_FALSE(manager->Transact(frame, link::kCommandTransfer)) << "the receiver cannot reach the mouse";
    sim->SetLinkUp(kM1, true);
    frame = ReadRate();
    EXPECT_TRUE(manager->Transact(frame, link::kCommandTransfer));
}

}  // namespace
}  // namespace whisker::test
