#pragma once

#include <memory>
#include <mutex>

#include "device_link/HidTransport.h"

// Watches the conversation with the mouse for the command line's exit code: a command
// frame counts as acknowledged once a reply with status 0 follows it, before the next
// frame goes out. The device link itself only traces a failure; a script needs to know.
namespace whisker::cli {

class AckWatch : public link::HidTransport, public std::enable_shared_from_this<AckWatch> {
public:
    explicit AckWatch(std::shared_ptr<link::HidTransport> inner) : inner_(std::move(inner)) {}

    std::vector<link::HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
    std::unique_ptr<link::HidDevice> Open(const std::string& path) override;
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }

    // Starts a new count.
    void Begin();
    // True when frames were written since Begin and each of them was acknowledged.
    bool AllAcknowledged() const;
    // Reports written since Begin.
    int Written() const;

    // Called by the devices this transport opened.
    void Wrote();
    void Read(const uint8_t* report, int length);

private:
    std::shared_ptr<link::HidTransport> inner_;
    mutable std::mutex mutex_;
    int written_ = 0;
    int unanswered_ = 0;
    bool waiting_ = false;
};

}  // namespace whisker::cli
