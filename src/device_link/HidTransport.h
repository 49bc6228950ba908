#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "device_link/WakeSignal.h"

// The one way Whisker reaches a HID device: hidapi over hidraw for real mice, the
// in-process simulator for --simulate and the tests. Everything above this interface is
// the same for both.
namespace whisker::link {

// One top-level collection of a HID interface. Several collections of one interface share
// its path; a path is opened once whatever the number of its collections.
struct HidDeviceInfo {
    std::string path;
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t release = 0;  // bcdDevice
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    int interface_number = -1;  // the USB interface; -1 when the bus has none
};

// An opened interface. Closing is destruction.
class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Sends one output report; data[0] is the report number (0 for unnumbered reports) and
    // `length` counts it. Returns the bytes written, or -1.
    virtual int Write(const uint8_t* data, size_t length) = 0;
    // Waits up to `timeoutMs` for one input report and copies at most `length` bytes of it.
    // Unnumbered reports arrive without a report-number byte. Returns the bytes copied,
    // 0 when the wait ended without a report, -1 when the device failed (unplugged).
    virtual int Read(uint8_t* buffer, size_t length, int timeoutMs) = 0;
    // Waits without a time limit for one input report, as Read does, or until `wake` is
    // signalled. Returns the bytes copied, 0 when woken (the signal stays set for the
    // caller to consume), -1 when the device failed. A report already waiting may be
    // returned even though the signal is set; nothing is lost either way.
    //
    // This default reads in short slices and looks at the signal in between, which costs
    // periodic wake-ups; devices that can wait on the signal itself override it.
    virtual int ReadUntil(uint8_t* buffer, size_t length, WakeSignal& wake);
};

class HidTransport {
public:
    virtual ~HidTransport() = default;
    // Every HID collection present now, without vendor or product filter.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens an interface for reading and writing; empty when it cannot be opened.
    virtual std::unique_ptr<HidDevice> Open(const std::string& path) = 0;
    // The raw report descriptor of the interface at `path`; empty when it cannot be read.
    virtual std::vector<uint8_t> ReportDescriptor(const std::string& path) = 0;
    // After Open failed: whether the interface is there but this user may not open it
    // (a hidraw node without the access the udev rule grants), as against busy or gone.
    virtual bool AccessDenied(const std::string& path) const {
        (void)path;
        return false;
    }
};

}  // namespace whisker::link
