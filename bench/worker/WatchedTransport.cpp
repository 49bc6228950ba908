/*
 * WriteLog keeps, per command byte, a count of the frames written and the time of the latest one,
 * under one mutex, and wakes any thread blocked in WaitForWrite. Each device opened through
 * WatchedTransport is wrapped in a WatchedDevice that logs after a write the device accepted.
 * Reads pass straight through. ReadUntil goes either to the simulator or to the interface's
 * default, depending on the IdleWait chosen.
 */
#include "worker/WatchedTransport.h"

#include "device_link/ReportFrame.h"

namespace whisker::bench {

void WriteLog::Record(uint8_t command) {
    // The clock is read before taking the lock, so waiting for the lock does not delay the stamp.
    const Clock::time_point now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++counts_[command];
        last_[command] = now;
    }
    // Notified after the lock is released, so woken waiters do not block on it at once.
    written_.notify_all();
}

int WriteLog::Count(uint8_t command) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counts_[command];
}

std::optional<Clock::time_point> WriteLog::WaitForWrite(uint8_t command, int seenBefore,
                                                        std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate covers spurious wake-ups and writes that came before the call: with seenBefore
    // 2 and a count already at 3, it returns at once. The time returned is always that of the
    // latest write, which may be later than the third.
    if (!written_.wait_for(lock, timeout, [&] { return counts_[command] > seenBefore; })) {
        return std::nullopt;
    }
    return last_[command];
}

namespace {

class WatchedDevice : public link::HidDevice {
public:
    WatchedDevice(std::unique_ptr<link::HidDevice> inner, WriteLog& log, IdleWait idleWait)
        : inner_(std::move(inner)), log_(log), idle_wait_(idleWait) {}

    int Write(const uint8_t* data, size_t length) override {
        const int written = inner_->Write(data, length);
        // Stamped once the device has taken the frame: that is the moment the job's
        // request has reached the mouse.
        if (written > 0 && length > link::kReqCommand && data[0] == 0) {
            // Logged only when the device took bytes and the frame's first byte is 0 and long
            // enough to hold a command byte.
            log_.Record(data[link::kReqCommand]);
        }
        return written;
    }
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        return inner_->Read(buffer, length, timeoutMs);
    }
    // Must be passed on: the default would turn the worker's idle wait into timed reads
    // and measure those instead of the simulator's own wait.
    int ReadUntil(uint8_t* buffer, size_t length, link::WakeSignal& wake) override {
        // kInSlices deliberately uses the base class's timed-read loop instead of the simulator's
        // wait.
        if (idle_wait_ == IdleWait::kInSlices) {
            return HidDevice::ReadUntil(buffer, length, wake);
        }
        return inner_->ReadUntil(buffer, length, wake);
    }

private:
    std::unique_ptr<link::HidDevice> inner_;
    WriteLog& log_;
    IdleWait idle_wait_;
};

}  // namespace

WatchedTransport::WatchedTransport(std::shared_ptr<link::HidTransport> inner, WriteLog& log,
                                   IdleWait idleWait)
    : inner_(std::move(inner)), log_(log), idle_wait_(idleWait) {}

std::unique_ptr<link::HidDevice> WatchedTransport::Open(const std::string& path) {
    std::unique_ptr<link::HidDevice> device = inner_->Open(path);
    // A failed open is passed on as null, not wrapped.
    if (!device) {
        return nullptr;
    }
    return std::make_unique<WatchedDevice>(std::move(device), log_, idle_wait_);
}

}  // namespace whisker::bench
