#include "ui/pages/settings/DeviceInfoModel.h"

#include <cstdio>

#include "descriptions/ProductCatalogue.h"

namespace whisker::ui {

std::string ReleaseVersionText(uint32_t release) {
    char text[16];
    std::snprintf(text, sizeof text, "V%X.%02X", static_cast<unsigned>(release >> 8),
                  static_cast<unsigned>(release & 0xFFu));
    return text;
}

DeviceVersionLines VersionLinesOf(const session::DeviceState& state, const std::string& firmwareLabel,
                                  const std::string& driverLabel) {
    DeviceVersionLines lines{firmwareLabel, driverLabel, false, false};
    if (!state.device_present)
        return lines;
    // The connection in use: the cable when the mouse is on both its cable and its
    // receiver (the session prefers the cable then), whatever order the list has.
    const session::ListedDevice* inUse = nullptr;
    for (const session::ListedDevice& device : state.devices) {
        if (device.device_type != state.device_type)
            continue;
        if (device.mode != kModeReceiver && device.online) {
            inUse = &device;
            break;
        }
        if (inUse == nullptr)
            inUse = &device;
    }
    if (inUse == nullptr)
        return lines;
    const std::string line = firmwareLabel + ": " + ReleaseVersionText(inUse->release);
    if (inUse->mode == kModeReceiver) {
        lines.driver = line;
        lines.driverUpdate = true;
    } else {
        lines.firmware = line;
        lines.firmwareUpdate = true;
    }
    return lines;
}

}  // namespace whisker::ui
