#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "session/DeviceSession.h"

// The rules of the device information page, without Qt: the version lines of the
// connected mouse and which update button applies.
namespace whisker::ui {

// A release number (the USB device release, hexadecimal digits) as a version: the last
// two hex digits are the minor number, all before them the major one (0 when there are
// none): 0x105 -> "V1.05", 0x1205 -> "V12.05", 0x5 -> "V0.05".
std::string ReleaseVersionText(uint32_t release);

struct DeviceVersionLines {
    std::string firmware;         // the cable connection's line, or only its caption
    std::string driver;           // the receiver connection's line, or only its caption
    bool firmwareUpdate = false;  // the update button of the cable connection applies
    bool driverUpdate = false;    // the one of the receiver connection
};

// The lines for the state: over the cable the first line gives the mouse's version, over
// the receiver the second one gives the receiver's; both labelled with `firmwareLabel`.
// Without a connected mouse both lines are only their captions and no button applies.
DeviceVersionLines VersionLinesOf(const session::DeviceState& state, const std::string& firmwareLabel,
                                  const std::string& driverLabel);

// The firmware update of an update client: asked by the page's update buttons. Until one
// is installed the page says that no update address is configured.
using FirmwareUpdateCheck = std::function<void()>;

}  // namespace whisker::ui
