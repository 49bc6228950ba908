#pragma once

#include "device_link/HidTransport.h"

// Real mice: hidapi's hidraw backend finds the kernel's hidraw nodes; the opened interfaces
// are our own hidraw devices (HidrawDevice.h).
namespace whisker::link {

class HidapiTransport : public HidTransport {
public:
    HidapiTransport();
    ~HidapiTransport() override;

    // Empty when hidapi could not be initialised.
    std::vector<HidDeviceInfo> Enumerate() override;
    // `path` is a hidraw node as Enumerate lists it.
    std::unique_ptr<HidDevice> Open(const std::string& path) override;
    // Read with HIDIOCGRDESC from the hidraw node.
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override;
    // The node exists and the kernel refuses this user reading and writing it.
    bool AccessDenied(const std::string& path) const override;

    bool Available() const { return available_; }

private:
    bool available_ = false;
};

}  // namespace whisker::link
