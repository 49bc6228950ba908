#include "device_link/HidrawDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "device_link/ReportDescriptor.h"

namespace whisker::link {

namespace {

using Clock = std::chrono::steady_clock;

// poll() that resumes after a signal handler with the time that is left; a negative
// timeout waits for ever. Returns poll's result, -1 only for real errors.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int remaining = timeoutMs;
    for (;;) {
        const int ready = ::poll(fds, count, remaining);
        if (ready >= 0 || errno != EINTR) {
            return ready;
        }
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            remaining = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
    }
}

class HidrawDevice : public HidDevice {
public:
    HidrawDevice(int fd, std::map<uint8_t, size_t> outputSizes)
        : fd_(fd), outputSizes_(std::move(outputSizes)) {}
    ~HidrawDevice() override { ::close(fd_); }
    HidrawDevice(const HidrawDevice&) = delete;
    HidrawDevice& operator=(const HidrawDevice&) = delete;

    int Write(const uint8_t* data, size_t length) override {
        if (data == nullptr || length == 0) {
            return -1;
        }
        // Firmware expects whole reports, as other systems deliver them.
        const std::vector<uint8_t> report = PadOutputReport(data, length, outputSizes_);
        for (;;) {
            const ssize_t written = ::write(fd_, report.data(), report.size());
            if (written >= 0) {
                return static_cast<int>(written);
            }
            if (errno != EINTR) {
                return -1;
            }
        }
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        pollfd device{fd_, POLLIN, 0};
        const int ready = PollFor(&device, 1, timeoutMs);
        if (ready < 0) {
            return -1;
        }
        return ready == 0 ? 0 : TakeReport(device.revents, buffer, length);
    }

    int ReadUntil(uint8_t* buffer, size_t length, WakeSignal& wake) override {
        if (wake.Fd() < 0) {
            return HidDevice::ReadUntil(buffer, length, wake);
        }
        for (;;) {
            pollfd fds[2] = {{fd_, POLLIN, 0}, {wake.Fd(), POLLIN, 0}};
            if (PollFor(fds, 2, -1) < 0) {
                return -1;
            }
            // A report that is already there goes first; the signal stays set meanwhile.
            if (fds[0].revents != 0) {
                const int got = TakeReport(fds[0].revents, buffer, length);
                if (got != 0) {
                    return got;
                }
            }
            if (fds[1].revents != 0) {
                return 0;
            }
        }
    }

private:
    // After poll() reported the device: one report, 0 when it was gone again, -1 when the
    // device failed.
    int TakeReport(short revents, uint8_t* buffer, size_t length) {
        if ((revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return -1;
        }
        const ssize_t got = ::read(fd_, buffer, length);
        if (got > 0) {
            return static_cast<int>(got);
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            return 0;
        }
        return -1;  // an error (EIO, ENODEV once unplugged) or the end of the file
    }

    const int fd_;
    std::map<uint8_t, size_t> outputSizes_;
};

}  // namespace

std::unique_ptr<HidDevice> OpenHidrawDevice(const std::string& path, std::map<uint8_t, size_t> outputSizes) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    return HidrawDeviceFromDescriptor(fd, std::move(outputSizes));
}

std::unique_ptr<HidDevice> HidrawDeviceFromDescriptor(int fd, std::map<uint8_t, size_t> outputSizes) {
    return std::make_unique<HidrawDevice>(fd, std::move(outputSizes));
}

}  // namespace whisker::link
