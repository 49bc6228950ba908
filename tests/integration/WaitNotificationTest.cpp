/*
 * Tests DeviceManager::WaitNotification and a simulated device's ReadUntil, each blocking call run
 * on a thread of its own through BackgroundWait. A test first sees the wait sitting on a device by
 * that device's read counter moving. It then ends the wait with a device event (the DPI button, a
 * mouse powered on behind a receiver, an unplug, a late reply) or with the WakeSignal. Finally it
 * checks the result, the buffer, the reported type and whether the signal is left set. The guard
 * only bounds a failing wait, which BackgroundWait then stops by signalling.
 */
#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "SimFixture.h"

namespace whisker::test {
namespace {

using namespace std::chrono_literals;
using sim::Connection;

// Hang guard only: every wait here ends at once when the code works.
constexpr auto kGuard = 5s;

// Runs a blocking wait on its own thread, as the device worker does. A wait that has not
// ended within the guard is stopped by the signal, so that a failing test does not hang.
class BackgroundWait {
public:
    // std::launch::async starts the wait on a new thread at once. The signal is held by reference,
    // so it must outlive this object; the fixture's member does.
    BackgroundWait(link::WakeSignal& wake, std::function<int()> wait)
        : wake_(wake), result_(std::async(std::launch::async, std::move(wait))) {}
    // A wait whose result was never taken is collected here through the guard. Without this, the
    // future's own destructor would block for as long as the wait runs.
    ~BackgroundWait() {
        if (result_.valid()) {
            Result();
        }
    }
    BackgroundWait(const BackgroundWait&) = delete;
    BackgroundWait& operator=(const BackgroundWait&) = delete;

    // The wait's result; none when it had to be stopped.
    std::optional<int> Result() {
        // If the wait is not ready within the guard, the signal is raised and the wait is then
        // awaited with no limit.
        if (result_.wait_for(kGuard) != std::future_status::ready) {
            wake_.Signal();
            result_.wait();
            return std::nullopt;
        }
        // get() leaves the future invalid, so the destructor does nothing more.
        return result_.get();
    }

private:
    link::WakeSignal& wake_;
    std::future<int> result_;
};

class WaitNotificationTest : public SimFixture {
protected:
    BackgroundWait StartWait() {
        // Maps the bool to 1 or 0 for BackgroundWait. The wait writes the fixture's buffer and
        // type, which the tests read only after the result is in.
        return BackgroundWait(wake, [this] { return manager->WaitNotification(buffer, type, wake) ? 1 : 0; });
    }

    // True once `product`'s `connection` has been read since `before` reads, i.e. the wait
    // under test sits on that device.
    bool ReadSince(const char* product, Connection connection, int before) {
        // A deadline, so that a wait which never reads fails the test instead of spinning forever.
        const auto giveUp = std::chrono::steady_clock::now() + kGuard;
        while (sim->Counters(product, connection)->reads == before) {
            if (std::chrono::steady_clock::now() > giveUp) {
                return false;
            }
            std::this_thread::yield();
        }
        return true;
    }
    int Reads(const char* product, Connection connection) {
        return sim->Counters(product, connection)->reads;
    }

    // A fresh simulator of the catalogue's products; with `secondReceiver`, M2 has a
    // receiver too, so that two receivers are plugged in.
    void Fresh(bool secondReceiver = false) {
        // Re-reading the catalogue resets `modes`, so the receiver entry added by an earlier
        // Fresh(true) is not added twice.
        modes = ReadCatalogue(ShareDirForSim()).modes;
        if (secondReceiver) {
            // A copy of M2's catalogue entry turned into a receiver with its own pid. This
            // requires M2 to be in the catalogue.
            ModeEntry m2 = *std::find_if(modes.begin(), modes.end(),
                                         [](const ModeEntry& m) { return m.product.device_type == kM2Type; });
            m2.mode = kModeReceiver;
            m2.pid = 0x000A;
            modes.push_back(m2);
        }
        Build(sim::DemoProducts(modes));
    }

    link::WakeSignal wake;
    link::ReportFrame buffer{};
    // Starts at -1, so a test can tell whether the wait set a type.
    int type = -1;
};

TEST_F(WaitNotificationTest, TheDpiButtonEndsTheWait) {
    sim->Unplug(kM2, Connection::kCable);
    Rescan(kM1Type);
    ASSERT_EQ(manager->CurrentMode(), kModeUsbCable);
    const int before = Reads(kM1, Connection::kCable);
    BackgroundWait wait = StartWait();
    // Without this, the press could come before the wait reads the device, and the test would not
    // exercise an interrupted wait.
    ASSERT_TRUE(ReadSince(kM1, Connection::kCable, before));
    sim->PressDpiButton(kM1);
    EXPECT_EQ(wait.Result(), 1);
    EXPECT_EQ(buffer[0], link::kDpiStageReport);
    EXPECT_EQ(type, kM1Type);
    // A wait ended by the device leaves the signal untouched.
    EXPECT_FALSE(wake.IsSignalled());
}

TEST_F(WaitNotificationTest, TheSignalEndsEveryKindOfWaitAndStaysSet) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* product;
        Connection waited_on;
    };
    const Case cases[] = {
        {"on the current device",
         [this] {
             sim->Unplug(kM2, Connection::kCable);
             Rescan(kM1Type);
         },
         kM1, Connection::kCable},
        {"on the one receiver, its mouse off",
         [this] {
             sim->Unplug(kM1, Connection::kCable);
             sim->Unplug(kM2, Connection::kCable);
             sim->SetMousePower(kM1, false);
             Rescan(kM1Type);
         },
         kM1, Connection::kReceiver},
        {"on two receivers, both mice off",
         [this] {
             // Rebuilds over the Fresh() the loop has just made, this time with the second
             // receiver. The wait then sits on M2's receiver.
             Fresh(true);
             sim->Unplug(kM1, Connection::kCable);
             sim->Unplug(kM2, Connection::kCable);
             sim->SetMousePower(kM1, false);
             sim->SetMousePower(kM2, false);
             Rescan(kM1Type);
         },
         kM2, Connection::kReceiver},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.arrange();
        // The previous case leaves the signal set on purpose. Without clearing it, the wait would
        // end before reading and ReadSince would fail.
        wake.Consume();
        // Filled with a marker, so the all-zero check below shows that the wait cleared the buffer
        // when nothing arrived.
        buffer.fill(0xEE);
        const int before = Reads(c.product, c.waited_on);
        {
            BackgroundWait wait = StartWait();
            ASSERT_TRUE(ReadSince(c.product, c.waited_on, before));
            // Signalled from yet another thread, as a job poster would do it.
            std::thread([this] { wake.Signal(); }).join();
            EXPECT_EQ(wait.Result(), 0);
        }
        EXPECT_EQ(buffer, link::ReportFrame{}) << "nothing arrived";
        EXPECT_TRUE(wake.IsSignalled()) << "left for the caller";
        // Still set: a wait that starts now ends at once, so a job posted just before the
        // worker goes to sleep is not left waiting.
        BackgroundWait again = StartWait();
        EXPECT_EQ(again.Result(), 0);
    }
}

TEST_F(WaitNotificationTest, AReceiversLinkReportEndsTheWaitAndIsHandled) {
    struct Case {
        const char* name;
        bool two_receivers;
        const char* powered;
        int expected_type;
    };
    const Case cases[] = {
        {"one receiver", false, kM1, kM1Type},
        {"two receivers", true, kM2, kM2Type},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh(c.two_receivers);
        sim->Unplug(kM1, Connection::kCable);
        sim->Unplug(kM2, Connection::kCable);
        sim->SetMousePower(kM1, false);
        sim->SetMousePower(kM2, false);
        Rescan(c.expected_type);
        // With both mice off, the rescan finds only receivers and no current device.
        ASSERT_FALSE(manager->CurrentDevice());
        const int before = Reads(c.powered, Connection::kReceiver);
        {
            BackgroundWait wait = StartWait();
            ASSERT_TRUE(ReadSince(c.powered, Connection::kReceiver, before));
            sim->SetMousePower(c.powered, true);
            // Returns 0 although a report came. The report is left in the buffer and handled
            // during the wait.
            EXPECT_EQ(wait.Result(), 0) << "receiver reports come through the buffer only";
        }
        EXPECT_EQ(buffer[0], link::kReceiverLinkReport);
        EXPECT_EQ(buffer[1], 1);
        // The type is that of the powered mouse. With two receivers that is M2, even though the
        // wait was scanned with M2's type.
        EXPECT_EQ(type, c.expected_type) << "identified while handling the report";
        ASSERT_TRUE(manager->CurrentDevice());
        // Handling the link report made the receiver's mouse current.
        EXPECT_EQ(manager->CurrentDevice()->mode, kModeReceiver);
    }
}

TEST_F(WaitNotificationTest, NothingToWaitOnReturnsAtOnce) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"never scanned", [] {}},
        {"nothing plugged in",
         [this] {
             for (const char* p : {kM1, kM2}) {
                 sim->Unplug(p, Connection::kCable);
             }
             sim->Unplug(kM1, Connection::kReceiver);
             Rescan(kM1Type);
         }},
        {"the device went away, not scanned yet",
         [this] {
             sim->Unplug(kM2, Connection::kCable);
             sim->Unplug(kM1, Connection::kReceiver);
             Rescan(kM1Type);
             // The scan still lists M1's cable, but the device behind it is gone.
             sim->Unplug(kM1, Connection::kCable);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        c.arrange();
        buffer.fill(0xEE);
        BackgroundWait wait = StartWait();
        EXPECT_EQ(wait.Result(), 0);
        EXPECT_EQ(buffer, link::ReportFrame{});
        EXPECT_FALSE(wake.IsSignalled()) << "returned by itself, not stopped by the guard";
    }
}

class SimulatedReadUntilTest : public WaitNotificationTest {
protected:
    void SetUp() override {
        sim->Unplug(kM2, Connection::kCable);
        sim->Unplug(kM1, Connection::kReceiver);
        Rescan(kM1Type);
        // With M2's cable and M1's receiver unplugged, only M1's cable is listed.
        ASSERT_EQ(manager->Entries().size(), 1u);
        // Opened straight from the simulator by the listed path, bypassing the manager.
        device = sim->Open(manager->Entries()[0].path);
        ASSERT_TRUE(device);
    }

    BackgroundWait StartRead() {
        return BackgroundWait(wake, [this] { return device->ReadUntil(buffer.data(), buffer.size(), wake); });
    }

    std::unique_ptr<link::HidDevice> device;
};

TEST_F(SimulatedReadUntilTest, UnpluggedWhileWaiting) {
    const int before = Reads(kM1, Connection::kCable);
    BackgroundWait wait = StartRead();
    ASSERT_TRUE(ReadSince(kM1, Connection::kCable, before));
    sim->Unplug(kM1, Connection::kCable);
    // ReadUntil returns -1 when the device goes away, and it does not raise the signal.
    EXPECT_EQ(wait.Result(), -1);
    EXPECT_FALSE(wake.IsSignalled());
}

TEST_F(SimulatedReadUntilTest, AReplyThatIsLateIsWaitedFor) {
    // Nothing notifies when a delayed reply becomes readable: the wait has to wake for it.
    sim->SetFaults(kM1, Connection::kCable, sim::FaultPlan{false, 0, 30, 0, 0});
    link::ReportFrame request = link::MakeFrame(0x12);
    request[3] = 0;
    // The checksum is written by hand, since this write does not go through Transact.
    link::WriteChecksum(request);
    // Write returns the number of bytes sent, which must be the whole command transfer.
    ASSERT_EQ(device->Write(request.data(), link::kCommandTransfer),
              static_cast<int>(link::kCommandTransfer));
    BackgroundWait wait = StartRead();
    // The late reply is read whole: ReadUntil returns its byte count, 64.
    EXPECT_EQ(wait.Result(), 64);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0);
}

}  // namespace
}  // namespace whisker::test
