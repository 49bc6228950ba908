#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device_link/HidTransport.h"

// A transport in front of the simulator that notes when each command frame reaches the
// device, so the bench can stop its clock at the write itself rather than at the job's
// end (which adds the reply and the events).
namespace whisker::bench {

using Clock = std::chrono::steady_clock;

// The frames written so far, by command byte: how many, and when the last one arrived.
class WriteLog {
public:
    void Record(uint8_t command);
    int Count(uint8_t command) const;
    // When the write after the first `seenBefore` writes of `command` arrived; empty when
    // none arrived within `timeout`.
    std::optional<Clock::time_point> WaitForWrite(uint8_t command, int seenBefore,
                                                  std::chrono::milliseconds timeout);

private:
    mutable std::mutex mutex_;
    std::condition_variable written_;
    std::array<int, 256> counts_{};
    std::array<Clock::time_point, 256> last_{};
};

// How an opened device waits for a report without a time limit.
enum class IdleWait {
    kOnSignal,  // passed on to the simulator, which sleeps until a report or the signal
    kInSlices,  // the interface's default: short timed reads, the signal checked between
};

class WatchedTransport : public link::HidTransport {
public:
    WatchedTransport(std::shared_ptr<link::HidTransport> inner, WriteLog& log, IdleWait idleWait);

    std::vector<link::HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
    std::unique_ptr<link::HidDevice> Open(const std::string& path) override;
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }

private:
    std::shared_ptr<link::HidTransport> inner_;
    WriteLog& log_;
    IdleWait idle_wait_;
};

}  // namespace whisker::bench
