#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device_link/HidTransport.h"

namespace whisker::test {

// Stands between the session's transport and the simulator, so that a test can act at a
// chosen point of a job instead of racing it. It holds the writing thread at the write of
// one command until the test releases it (the world can be changed meanwhile: a profile
// switch posted, the store changed, the mouse unplugged), and it can damage the checksum of
// one command's frames on the way, which the simulated firmware then refuses as it would a
// frame corrupted on the wire.
class FrameGate : public link::HidTransport {
public:
    explicit FrameGate(std::shared_ptr<link::HidTransport> inner);

    std::vector<link::HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
    std::unique_ptr<link::HidDevice> Open(const std::string& path) override;
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }

    // The next write of `command` waits until Release; later ones pass.
    void HoldAt(uint8_t command);
    // Waits until a write is held; false when `timeoutMs` passed first (a hang guard).
    bool WaitUntilHeld(int timeoutMs);
    // Lets a held write go on and forgets a hold not reached yet.
    void Release();
    // Frames of `command` reach the device with a wrong checksum; 0 for none.
    void Damage(uint8_t command);

    // What a device of this gate does before it writes `data`: waits while held, and
    // returns the bytes to send on.
    std::vector<uint8_t> Pass(const uint8_t* data, size_t length);

private:
    std::shared_ptr<link::HidTransport> inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    uint8_t holdAt_ = 0;
    bool holding_ = false;
    uint8_t damaged_ = 0;
};

}  // namespace whisker::test
