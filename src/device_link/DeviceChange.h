#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "descriptions/ProductCatalogue.h"

// Plug events of HID interfaces and what the window does about them: an arrival of a known
// product's configuration interface asks for a rescan, a removal of a known product's
// interface 2 asks for a fresh read of the list.
namespace whisker::link {

struct DeviceChangeEvent {
    enum class Kind { kArrival, kRemoval };
    Kind kind = Kind::kArrival;
    uint16_t vid = 0;
    uint16_t pid = 0;
    int interface_number = -1;  // -1 when the interface is not a USB one
    std::string node;           // the device node, e.g. /dev/hidraw3
};

// The event as one upper-case identity text, "HID#VID_1209&PID_0007&MI_02#/DEV/HIDRAW3",
// the form the catalogue patterns are matched against. The ids keep their leading zeros.
std::string DeviceInterfaceName(const DeviceChangeEvent& event);

// Jobs of the device worker that a plug event queues.
inline constexpr int kNoJob = 0;
inline constexpr int kJobRescanAndRead = 2;
inline constexpr int kJobRereadAfterRemoval = 3;

class DeviceChangeMatcher {
public:
    // `isConfigInterface` tests a device node (IsConfigInterface over the real transport).
    DeviceChangeMatcher(std::vector<ModeEntry> modes,
                        std::function<bool(const std::string& node)> isConfigInterface);

    // The job to queue for the event, or kNoJob. Removals count only while a device is
    // present. The first catalogue mode whose identity occurs in the name decides; later
    // modes are not tried.
    int UpdateUSBDevice(const DeviceChangeEvent& event, bool devicePresent) const;

private:
    const ModeEntry* FirstMatch(const std::string& name, const char* suffix) const;

    std::vector<ModeEntry> modes_;
    std::function<bool(const std::string&)> isConfigInterface_;
};

}  // namespace whisker::link
