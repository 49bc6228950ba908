/*
 * Wraps a HidTransport so that every device opened through it routes its writes through
 * FrameGate::Pass, while enumeration, descriptors and reads go straight to the inner transport.
 * Pass takes the command byte of report-0 frames. On a match with holdAt_ it parks the writing
 * thread on changed_ until Release clears holding_. On a match with damaged_ it flips the checksum
 * byte. A hold trips once, because Pass clears holdAt_ when it parks a write. A test arms HoldAt,
 * starts the job on another thread, calls WaitUntilHeld, acts, then calls Release.
 */
#include "FrameGate.h"

#include <chrono>

#include "device_link/ReportFrame.h"

namespace whisker::test {

namespace {

// The device keeps a reference to the gate, so the gate must outlive every device it opened.
class GatedDevice : public link::HidDevice {
public:
    GatedDevice(std::unique_ptr<link::HidDevice> inner, FrameGate& gate)
        : inner_(std::move(inner)), gate_(gate) {}

    int Write(const uint8_t* data, size_t length) override {
        // A null write is forwarded as it is, because Pass would copy from the pointer.
        if (data == nullptr) {
            return inner_->Write(data, length);
        }
        const std::vector<uint8_t> bytes = gate_.Pass(data, length);
        return inner_->Write(bytes.data(), bytes.size());
    }
    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        return inner_->Read(buffer, length, timeoutMs);
    }
    int ReadUntil(uint8_t* buffer, size_t length, link::WakeSignal& wake) override {
        return inner_->ReadUntil(buffer, length, wake);
    }

private:
    std::unique_ptr<link::HidDevice> inner_;
    FrameGate& gate_;
};

// The command byte of a configuration frame (report number 0), else 0.
uint8_t CommandOf(const uint8_t* data, size_t length) {
    // A frame whose byte 0 is 0 and that is longer than kReqCommand yields the byte at
    // kReqCommand. Any other report number or a short frame yields 0, which Pass never holds or
    // damages.
    return length > link::kReqCommand && data[0] == 0 ? data[link::kReqCommand] : 0;
}

}  // namespace

FrameGate::FrameGate(std::shared_ptr<link::HidTransport> inner) : inner_(std::move(inner)) {}

std::unique_ptr<link::HidDevice> FrameGate::Open(const std::string& path) {
    std::unique_ptr<link::HidDevice> device = inner_->Open(path);
    if (!device) {
        return nullptr;
    }
    return std::make_unique<GatedDevice>(std::move(device), *this);
}

void FrameGate::HoldAt(uint8_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    holdAt_ = command;
}

bool FrameGate::WaitUntilHeld(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate form returns at once if a write is already held, and it ignores spurious
    // wakeups.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return holding_; });
}

void FrameGate::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Clearing holdAt_ as well drops an armed hold that has not been reached yet. The notify wakes
    // a writer parked in Pass.
    holdAt_ = 0;
    holding_ = false;
    changed_.notify_all();
}

void FrameGate::Damage(uint8_t command) {
    std::lock_guard<std::mutex> lock(mutex_);
    damaged_ = command;
}

std::vector<uint8_t> FrameGate::Pass(const uint8_t* data, size_t length) {
    std::vector<uint8_t> bytes(data, data + length);
    const uint8_t command = CommandOf(data, length);
    std::unique_lock<std::mutex> lock(mutex_);
    // Clearing holdAt_ lets later writes of this command pass. The wait unlocks mutex_ while
    // parked, so HoldAt, Release and Damage can still run from the test thread.
    if (command != 0 && command == holdAt_) {
        holdAt_ = 0;
        holding_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
    }
    // Damage is not one-shot: every frame of that command is altered until Damage(0). XOR with
    // 0xFF always changes the byte. The length check keeps the index inside the copy.
    if (command != 0 && command == damaged_ && length > link::kReqChecksum) {
        bytes[link::kReqChecksum] ^= 0xFF;
    }
    return bytes;
}

}  // namespace whisker::test
