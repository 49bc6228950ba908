#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "device_link/DeviceChange.h"

// Arrivals and removals of hidraw nodes, from udev, on a thread of its own. Each event
// carries the vendor and product id, the USB interface number and the device node. A
// removed node's ids can no longer be read from the system, so they are remembered from
// its arrival (or from the scan made when the monitor starts).
namespace whisker::link {

class HotplugMonitor {
public:
    using Callback = std::function<void(const DeviceChangeEvent&)>;

    HotplugMonitor() = default;
    ~HotplugMonitor();
    HotplugMonitor(const HotplugMonitor&) = delete;
    HotplugMonitor& operator=(const HotplugMonitor&) = delete;

    // Starts watching; the callback runs on the monitor's thread. False when udev is not
    // available (no events will come) or the monitor already runs.
    bool Start(Callback callback);
    void Stop();

private:
    struct Identity {
        uint16_t vid = 0;
        uint16_t pid = 0;
        int interface_number = -1;
    };

    void Run(void* udevMonitor, int stopFd);
    void ScanExisting(void* udev);
    void Dispatch(void* device);

    Callback callback_;
    std::thread thread_;
    int stopFd_ = -1;
    void* udev_ = nullptr;
    std::map<std::string, Identity> knownNodes_;  // monitor thread only after Start
};

// The vendor and product ids of a HID_ID property ("0003:00001209:00000007").
std::optional<std::pair<uint16_t, uint16_t>> ParseHidId(const char* text);

}  // namespace whisker::link
