/*
 * Checks that DeviceManager::Transact gives a distinct TransactFailure for each way a transaction
 * can fail, and kNone with a true Outcome when it is answered. Each case builds a fresh simulator,
 * unplugs M2's cable and runs its own arrange step. In one case a helper thread also unplugs M1's
 * cable once the transaction has started reading.
 */
#include <functional>
#include <thread>

#include "SimFixture.h"

namespace whisker::test {
namespace {

using link::TransactFailure;
using sim::Connection;
using sim::FaultPlan;

class TransactFailureTest : public SimFixture {
protected:
    // A request that is answered when no fault is set, as the "answered" case shows. It is the
    // default frame of most cases.
    static link::ReportFrame ReadRate() {
        link::ReportFrame f = link::MakeFrame(0x12);
        f[3] = 0;
        return f;
    }
    // The DPI stage command with a length byte its firmware does not take.
    static link::ReportFrame BadDpiStage() { return link::MakeFrame(0x03, 25); }

    // Unplugs the cable once the transaction is reading, so that its reply never comes.
    std::thread UnplugWhileReading() {
        // The count is taken on the calling thread before Transact starts. That way the thread
        // waits for a read the transaction itself makes, and a read made before the thread first
        // runs is not missed.
        const int before = sim->Counters(kM1, Connection::kCable)->reads;
        return std::thread([this, before] {
            // Spins until the read count moves past `before`, so the unplug lands after the
            // request was written and while the reply is awaited.
            while (sim->Counters(kM1, Connection::kCable)->reads == before) {
                std::this_thread::yield();
            }
            sim->Unplug(kM1, Connection::kCable);
        });
    }
};

TEST_F(TransactFailureTest, EachFaultHasItsReason) {
    struct Case {
        const char* name;
        std::function<void()> arrange;  // on a fresh simulator, M2 unplugged
        link::ReportFrame frame;
        TransactFailure expected;
        bool unplug_while_reading = false;
    };
    // Only rescans for M1's type, with no faults, so M1 is reached through its cable.
    auto cable = [this] { Rescan(kM1Type); };
    // The plan is captured by value, so each case's lambda keeps its own copy after cableWith
    // returns.
    auto cableWith = [this](FaultPlan faults) {
        return [this, faults] {
            Rescan(kM1Type);
            sim->SetFaults(kM1, Connection::kCable, faults);
        };
    };
    const Case cases[] = {
        {"answered", cable, ReadRate(), TransactFailure::kNone},
        {"busy, then answered", cableWith(FaultPlan{false, 3, 0, 0, 0}), ReadRate(), TransactFailure::kNone},
        {"busy, then rejected", cableWith(FaultPlan{false, 2, 0, 0, 0}), BadDpiStage(),
         TransactFailure::kRefused},
        {"rejected by the firmware", cable, BadDpiStage(), TransactFailure::kRefused},
        {"no reply", cableWith(FaultPlan{true, 0, 0, 0, 0}), ReadRate(), TransactFailure::kNoAnswer},
        {"unplugged, list scanned again",
         [this] {
             // Both of M1's connections go before the rescan, so the manager finds no M1 at all
             // and Transact fails with kNoDevice.
             sim->Unplug(kM1, Connection::kCable);
             sim->Unplug(kM1, Connection::kReceiver);
             Rescan(kM1Type);
         },
         ReadRate(), TransactFailure::kNoDevice},
        {"unplugged, list not scanned yet",
         [this] {
             // The scan still lists M1's cable when it is pulled, so Transact tries to write and
             // fails there (kWriteFailed) rather than finding no device.
             Rescan(kM1Type);
             sim->Unplug(kM1, Connection::kCable);
         },
         ReadRate(), TransactFailure::kWriteFailed},
        {"unplugged while waiting for the reply", cableWith(FaultPlan{false, 0, 10000, 0, 0}), ReadRate(),
         TransactFailure::kDeviceGone, true},
        {"receiver's link down",
         [this] {
             sim->Unplug(kM1, Connection::kCable);
             Rescan(kM1Type);
             // An ASSERT inside this lambda returns only from the lambda. The case still runs, and
             // the failure is recorded.
             ASSERT_EQ(manager->CurrentMode(), kModeReceiver);
             sim->SetLinkUp(kM1, false);
         },
         ReadRate(), TransactFailure::kLinkDown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilding for every case keeps one case's faults, unplugs and link state from reaching
        // the next.
        Build(sim::DemoProducts(modes));
        sim->Unplug(kM2, Connection::kCable);
        c.arrange();
        // A default-constructed thread is not joinable, which is why the join below is guarded.
        std::thread unplugger = c.unplug_while_reading ? UnplugWhileReading() : std::thread();
        // A copy, because Transact writes into the frame it is given and the cases are const.
        link::ReportFrame frame = c.frame;
        const link::Outcome sent = manager->Transact(frame, link::kCommandTransfer);
        if (unplugger.joinable()) {
            unplugger.join();
        }
        // The Outcome converts to true only on success, so it must agree with an expected kNone.
        EXPECT_EQ(static_cast<bool>(sent), c.expected == TransactFailure::kNone);
        EXPECT_EQ(sent.Failure(), c.expected) << DescribeFailure(sent.Failure());
    }
}

}  // namespace
}  // namespace whisker::test
