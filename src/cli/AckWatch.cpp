/*
 * Wraps every device that the inner transport opens, so that each successful write and each read
 * updates the shared AckWatch. Wrote marks a frame as awaiting a reply, and counts the previous
 * frame as unanswered if no acknowledgement cleared it first. Read clears the wait when the report
 * is an acknowledgement. A caller calls Begin before a command and AllAcknowledged after it.
 */
#include "cli/AckWatch.h"

#include "device_link/Transaction.h"

namespace whisker::cli {

namespace {

class WatchedDevice : public link::HidDevice {
public:
    WatchedDevice(std::unique_ptr<link::HidDevice> inner, std::shared_ptr<AckWatch> watch)
        : inner_(std::move(inner)), watch_(std::move(watch)) {}

    int Write(const uint8_t* data, size_t length) override {
        const int written = inner_->Write(data, length);
        // A write that returns 0 or a negative value does not count as a frame sent.
        if (written > 0) {
            watch_->Wrote();
        }
        return written;
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        const int got = inner_->Read(buffer, length, timeoutMs);
        // Passed on even when got is 0 or negative; IsAcknowledgement decides whether it counts.
        watch_->Read(buffer, got);
        return got;
    }

private:
    std::unique_ptr<link::HidDevice> inner_;
    std::shared_ptr<AckWatch> watch_;
};

}  // namespace

std::unique_ptr<link::HidDevice> AckWatch::Open(const std::string& path) {
    std::unique_ptr<link::HidDevice> device = inner_->Open(path);
    if (!device) {
        return device;
    }
    // shared_from_this requires the AckWatch to be owned by a shared_ptr when Open is called; each
    // opened device then keeps the watch alive.
    return std::make_unique<WatchedDevice>(std::move(device), shared_from_this());
}

void AckWatch::Begin() {
    std::lock_guard<std::mutex> lock(mutex_);
    written_ = 0;
    unanswered_ = 0;
    waiting_ = false;
}

bool AckWatch::AllAcknowledged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_ > 0 && unanswered_ == 0 && !waiting_;
}

int AckWatch::Written() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return written_;
}

void AckWatch::Wrote() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++written_;
    // Example: three writes with no acknowledgement between them leave unanswered_ at 2 and
    // waiting_ true.
    if (waiting_) {
        ++unanswered_;
    }
    waiting_ = true;
}

void AckWatch::Read(const uint8_t* report, int length) {
    if (!link::IsAcknowledgement(report, length)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // An acknowledgement clears only the latest frame; earlier unanswered frames stay counted
    // until the next Begin.
    waiting_ = false;
}

}  // namespace whisker::cli
