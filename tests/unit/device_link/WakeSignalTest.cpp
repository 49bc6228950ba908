/*
 * Tests WakeSignal, a level-triggered flag with a pollable descriptor and attachable callbacks,
 * together with the HidDevice ReadUntil waits that take one. The signal stays set through any
 * number of Signal calls until one Consume clears it, and another thread can poll its descriptor.
 * Each Signal sets the flag first and then runs every attached callback; detaching blocks while a
 * callback is running. The base ReadUntil is checked on a scripted device that supplies only Read.
 * The HID trace wrapper is checked on a device with its own ReadUntil, to show that the wrapper
 * forwards the wait and logs the bytes.
 */
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "FakeHidDevice.h"
#include "device_link/HidTrace.h"
#include "device_link/WakeSignal.h"
#include "support/TestSupport.h"

namespace whisker::link {
namespace {

using namespace std::chrono_literals;

// Hang guard only: the waits under test end at once when they work.
constexpr auto kGuard = 5s;

// A timeout of 0 only looks, while -1 blocks until the descriptor is readable. The result is true
// only when poll reports exactly one ready descriptor with POLLIN set.
bool Readable(int fd, int timeoutMs = 0) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN) != 0;
}

TEST(WakeSignalTest, IsLevelTriggeredUntilConsumed) {
    WakeSignal wake;
    ASSERT_GE(wake.Fd(), 0);
    EXPECT_FALSE(wake.IsSignalled());
    EXPECT_FALSE(Readable(wake.Fd()));
    // Consume on a clear signal returns false and changes nothing.
    EXPECT_FALSE(wake.Consume());

    // However often it is signalled, one Consume clears it, and it stays set until then.
    wake.Signal();
    wake.Signal();
    EXPECT_TRUE(wake.IsSignalled());
    EXPECT_TRUE(Readable(wake.Fd()));
    EXPECT_TRUE(Readable(wake.Fd())) << "looking does not clear it";
    EXPECT_TRUE(wake.Consume());
    EXPECT_FALSE(wake.IsSignalled());
    EXPECT_FALSE(Readable(wake.Fd()));
    EXPECT_FALSE(wake.Consume());

    wake.Signal();
    EXPECT_TRUE(Readable(wake.Fd())) << "signalled again after a consume";
}

TEST(WakeSignalTest, ASignalFromAnotherThreadEndsAPollOnItsDescriptor) {
    WakeSignal wake;
    // The poller blocks with no timeout on the descriptor, and a Signal from a separate thread
    // must wake it. kGuard bounds the test if the wake never comes.
    auto poller = std::async(std::launch::async, [&] { return Readable(wake.Fd(), -1); });
    std::thread([&] { wake.Signal(); }).join();
    ASSERT_EQ(poller.wait_for(kGuard), std::future_status::ready);
    EXPECT_TRUE(poller.get());
}

TEST(WakeSignalTest, CallbacksRunUntilTheirSubscriptionGoes) {
    WakeSignal wake;
    int first = 0;
    int second = 0;
    // It is declared outside the block, so moving the second attachment into it keeps that
    // attachment alive after the subscription a is destroyed.
    WakeSignal::Subscription kept;
    {
        WakeSignal::Subscription a = wake.Attach([&] { ++first; });
        kept = wake.Attach([&] { ++second; });
        wake.Signal();
        EXPECT_EQ(first, 1);
        EXPECT_EQ(second, 1);
        // Called at every Signal, not only when the signal was clear.
        wake.Signal();
        EXPECT_EQ(first, 2);
    }
    wake.Signal();
    EXPECT_EQ(first, 2) << "detached with its subscription";
    EXPECT_EQ(second, 3) << "the moved subscription still holds its attachment";
    // Assigning an empty Subscription drops the held attachment, so later Signal calls no longer
    // reach its callback.
    kept = WakeSignal::Subscription();
    wake.Signal();
    EXPECT_EQ(second, 3);
}

TEST(WakeSignalTest, ACallbackSeesTheSignalAlreadySet) {
    // A waiter woken by the callback must find the signal set, or it would sleep again.
    WakeSignal wake;
    bool seen = false;
    const WakeSignal::Subscription s = wake.Attach([&] { seen = wake.IsSignalled(); });
    wake.Signal();
    EXPECT_TRUE(seen);
}

TEST(WakeSignalTest, DetachingWaitsForARunningCallback) {
    WakeSignal wake;
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    // The callback spins until released, which keeps the signaller's thread inside it while
    // another thread destroys the subscription.
    auto subscription = std::make_unique<WakeSignal::Subscription>(wake.Attach([&] {
        inside = true;
        while (!release) {
            std::this_thread::yield();
        }
        finished = true;
    }));
    std::thread signaller([&] { wake.Signal(); });
    while (!inside) {
        std::this_thread::yield();
    }
    auto detach = std::async(std::launch::async, [&] {
        // Destroying the subscription detaches the callback. If detaching waits for the running
        // callback, finished is already true when reset returns.
        subscription.reset();
        return finished.load();
    });
    // Time for a detach that does not wait to return early; one that waits cannot.
    detach.wait_for(50ms);
    release = true;
    EXPECT_TRUE(detach.get()) << "the callback had finished when the detach returned";
    signaller.join();
}

// A device that overrides nothing but Read: the fallback wait of the base class.
TEST(DefaultReadUntilTest, ReadsInSlicesUntilAReportOrTheSignal) {
    test::ScriptedDevice device;
    // Two empty reads come before a two-byte report. The fallback keeps issuing timed reads until
    // one returns data, then returns that length.
    device.script = {{}, {}, {0xC2, 0x13}};
    WakeSignal wake;
    uint8_t buffer[65] = {};
    EXPECT_EQ(device.ReadUntil(buffer, sizeof buffer, wake), 2);
    EXPECT_EQ(buffer[0], 0xC2);
    EXPECT_EQ(device.reads, 3);

    device.failed = true;
    // A failing Read makes the whole wait return -1.
    EXPECT_EQ(device.ReadUntil(buffer, sizeof buffer, wake), -1);

    device.failed = false;
    wake.Signal();
    const int readsBefore = device.reads;
    EXPECT_EQ(device.ReadUntil(buffer, sizeof buffer, wake), 0);
    EXPECT_EQ(device.reads, readsBefore) << "a set signal ends the wait before any read";
    EXPECT_TRUE(wake.IsSignalled()) << "left for the caller";
}

// Records which of its reads the trace wrapper called.
class WaitingDevice : public HidDevice {
public:
    int Write(const uint8_t*, size_t length) override { return static_cast<int>(length); }
    int Read(uint8_t*, size_t, int) override {
        ++timed_reads;
        return 0;
    }
    int ReadUntil(uint8_t* buffer, size_t length, WakeSignal&) override {
        ++waits;
        // It copies at most three bytes, cut to the buffer length, and returns how many it copied,
        // as if a report had arrived during the wait.
        const uint8_t report[] = {0xC2, 0x24, 0x00};
        const size_t n = std::min(length, sizeof report);
        std::copy(report, report + n, buffer);
        return static_cast<int>(n);
    }
    int timed_reads = 0;
    int waits = 0;
};

// Opens WaitingDevice instances and keeps a raw pointer to the last one, so the test can read its
// counters.
class WaitingTransport : public HidTransport {
public:
    std::vector<HidDeviceInfo> Enumerate() override { return {}; }
    std::unique_ptr<HidDevice> Open(const std::string&) override {
        auto device = std::make_unique<WaitingDevice>();
        opened = device.get();
        return device;
    }
    std::vector<uint8_t> ReportDescriptor(const std::string&) override { return {}; }
    WaitingDevice* opened = nullptr;
};

TEST(HidTraceTest, ForwardsTheWaitAndRecordsWhatItRead) {
    whisker::test::ScopedTempDir dir;
    auto inner = std::make_shared<WaitingTransport>();
    // WithHidTrace wraps the inner transport, and devices it opens log their traffic to the given
    // file.
    const std::shared_ptr<HidTransport> traced = WithHidTrace(inner, dir / "hid.txt");
    const std::unique_ptr<HidDevice> device = traced->Open("/dev/hidraw7");
    ASSERT_TRUE(device);
    WakeSignal wake;
    uint8_t buffer[65] = {};
    EXPECT_EQ(device->ReadUntil(buffer, sizeof buffer, wake), 3);
    EXPECT_EQ(inner->opened->waits, 1);
    EXPECT_EQ(inner->opened->timed_reads, 0) << "the inner device's own wait, not timed slices";
    // Each read is traced as one line: R, the device path, and the bytes read in upper-case hex.
    EXPECT_EQ(whisker::test::ReadFileBytes(dir / "hid.txt"), "R /dev/hidraw7 C2 24 00\n");
}

}  // namespace
}  // namespace whisker::link
