#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "device_link/HidrawDevice.h"
#include "device_link/WakeSignal.h"

namespace whisker::link {
namespace {

using namespace std::chrono_literals;

constexpr auto kGuard = 5s;  // hang guard only

// The device end behaves like a hidraw node: a SOCK_SEQPACKET pair keeps report
// boundaries, one report per read and per write. The test holds the mouse's end.
class HidrawDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2] = {-1, -1};
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
        // The configuration interface: unnumbered 32-byte output reports.
        device = HidrawDeviceFromDescriptor(fds[0], {{0, 32}});
        mouse = fds[1];
    }
    void TearDown() override { UnplugMouse(); }

    void Send(std::vector<uint8_t> report) const {
        ASSERT_EQ(::send(mouse, report.data(), report.size(), 0), static_cast<ssize_t>(report.size()));
    }
    std::vector<uint8_t> Receive() const {
        std::vector<uint8_t> report(128);
        const ssize_t n = ::recv(mouse, report.data(), report.size(), 0);
        report.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return report;
    }
    void UnplugMouse() {
        if (mouse >= 0) {
            ::close(mouse);
            mouse = -1;
        }
    }
    // ReadUntil on its own thread, so that the test can act while it waits.
    std::future<int> StartWait(WakeSignal& wake) {
        return std::async(std::launch::async,
                          [this, &wake] { return device->ReadUntil(buffer, sizeof buffer, wake); });
    }

    // Hang guard: a wait that does not end is failed and stopped by the signal.
    static bool Ended(std::future<int>& wait, WakeSignal& wake) {
        if (wait.wait_for(kGuard) == std::future_status::ready) {
            return true;
        }
        wake.Signal();
        return false;
    }

    std::unique_ptr<HidDevice> device;
    int mouse = -1;
    uint8_t buffer[65] = {};
};

TEST_F(HidrawDeviceTest, WritesWholeReportsWithTheReportNumberFirst) {
    const uint8_t shortReport[] = {0x00, 0x12, 0x00, 0x00};
    EXPECT_EQ(device->Write(shortReport, sizeof shortReport), 33) << "padded to the descriptor's size";
    std::vector<uint8_t> expected(33, 0);
    expected[1] = 0x12;
    EXPECT_EQ(Receive(), expected);

    // A report of unknown size goes as it is.
    const uint8_t numbered[] = {0x05, 0xAA, 0xBB};
    EXPECT_EQ(device->Write(numbered, sizeof numbered), 3);
    EXPECT_EQ(Receive(), std::vector<uint8_t>(numbered, numbered + 3));
    EXPECT_EQ(device->Write(nullptr, 0), -1);
}

TEST_F(HidrawDeviceTest, TimedReadsTakeOneReportEach) {
    EXPECT_EQ(device->Read(buffer, sizeof buffer, 0), 0) << "nothing there";
    Send({0x12, 0x00, 0x00, 0x00, 0x04});
    Send({0xC2, 0x13});
    EXPECT_EQ(device->Read(buffer, sizeof buffer, 1000), 5);
    EXPECT_EQ(buffer[4], 0x04);
    // A buffer shorter than the report takes its start.
    uint8_t two[2] = {};
    EXPECT_EQ(device->Read(two, sizeof two, 1000), 2);
    EXPECT_EQ(two[0], 0xC2);
    EXPECT_EQ(device->Read(buffer, sizeof buffer, 0), 0);
}

TEST_F(HidrawDeviceTest, WaitEndsWithAReportFromAnotherThread) {
    WakeSignal wake;
    auto wait = StartWait(wake);
    std::thread([this] { Send({0xC2, 0x24}); }).join();
    ASSERT_TRUE(Ended(wait, wake));
    EXPECT_EQ(wait.get(), 2);
    EXPECT_EQ(buffer[1], 0x24);
}

TEST_F(HidrawDeviceTest, WaitEndsWhenSignalledAndLeavesTheSignalSet) {
    WakeSignal wake;
    auto wait = StartWait(wake);
    std::thread([&] { wake.Signal(); }).join();
    ASSERT_TRUE(Ended(wait, wake));
    EXPECT_EQ(wait.get(), 0);
    EXPECT_TRUE(wake.IsSignalled());
    // Still set: the next wait ends at once, so a signal given before it is never lost.
    EXPECT_EQ(device->ReadUntil(buffer, sizeof buffer, wake), 0);
    // A report already waiting goes first; the signal stays for the next call.
    Send({0xC2, 0x01});
    EXPECT_EQ(device->ReadUntil(buffer, sizeof buffer, wake), 2);
    EXPECT_EQ(device->ReadUntil(buffer, sizeof buffer, wake), 0);
}

TEST_F(HidrawDeviceTest, UnpluggingFailsWaitsAndReads) {
    WakeSignal wake;
    auto wait = StartWait(wake);
    UnplugMouse();
    ASSERT_TRUE(Ended(wait, wake));
    EXPECT_EQ(wait.get(), -1);
    EXPECT_EQ(device->Read(buffer, sizeof buffer, 1000), -1);
}

}  // namespace
}  // namespace whisker::link
