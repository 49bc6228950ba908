/*
 * Builds the settings writes byte by byte. Each builder starts from link::MakeFrame with a command
 * id and a length byte, fills the payload from kReqPayload onward, and pairs the frame with the
 * transfer size used to send it. Low narrows values to one byte, PutColour lays colours out red
 * first, and LightingFrame takes its payload shape from kLightingLayouts by mode. The builders
 * share no state, so they can be called in any order.
 */
#include "commands/SettingsFrames.h"

#include <algorithm>

#include "commands/ConversionTables.h"

namespace whisker::commands {

namespace {

using link::kReqPayload;

// Keeps bits 0 to 7: 300 (0x12C) becomes 0x2C and -1 becomes 0xFF.
uint8_t Low(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// Colours are stored with red in the low byte; the firmware takes them in that order.
void PutColour(link::ReportFrame& f, size_t at, int colour) {
    f[at] = Low(colour);
    f[at + 1] = Low(colour >> 8);
    f[at + 2] = Low(colour >> 16);
}

struct LightingLayout {
    int mode;
    uint8_t length_byte;
    int colours;      // colour values carried after the brightness/speed byte
    bool count_byte;  // a byte giving the number of colours precedes them
};

// In each row length_byte is 2 plus the count byte plus 3 per colour: mode 2 gives 2 + 1 + 21 = 24
// (0x18), and mode 3 gives 2 + 3 = 5.
constexpr LightingLayout kLightingLayouts[] = {
    {0, 2, 0, false}, {1, 3, 0, true},  {2, 0x18, 7, true},
    {3, 5, 1, false}, {4, 2, 0, false}, {5, 2, 0, false},
};

}  // namespace

CommandFrame ReportRateFrame(int rate) {
    CommandFrame c{link::MakeFrame(kCmdReportRate, 0x01), link::kLongTransfer};
    c.frame[kReqPayload] = Low(rate);
    return c;
}

CommandFrame DpiStagesFrame(int index, int count, const std::array<int, kStageCount>& dpi,
                            const DpiLimits& limits) {
    // The firmware expects 0x25 here although 25 bytes follow.
    CommandFrame c{link::MakeFrame(kCmdDpiStages, 0x25), link::kCommandTransfer};
    // Index 2 with count 4 gives 2 * 16 + 4 = 0x24.
    c.frame[kReqPayload] = Low(index * 16 + count);
    for (size_t i = 0; i < kStageCount; ++i) {
        // The upper bound is lifted to dpi_min when dpi_max is below it, because std::clamp needs
        // low <= high. With limits 50..26000, a stage of 30000 is sent as 26000.
        const int clamped = std::clamp(dpi[i], limits.dpi_min, std::max(limits.dpi_min, limits.dpi_max));
        const int code = DpiToCode(limits.sensor_code, clamped);
        const size_t at = kReqPayload + 1 + 4 * i;
        c.frame[at] = Low(code);
        c.frame[at + 1] = Low(code >> 8);
        c.frame[at + 2] = Low(code);
        c.frame[at + 3] = Low(code >> 8);
    }
    return c;
}

CommandFrame DpiColoursFrame(const std::array<int, kStageCount>& colours) {
    CommandFrame c{link::MakeFrame(kCmdDpiColours, 0x12), link::kLongTransfer};
    for (size_t i = 0; i < kStageCount; ++i) {
        // Six stages of three bytes fill 18 bytes, the 0x12 of the length byte.
        PutColour(c.frame, kReqPayload + 3 * i, colours[i]);
    }
    return c;
}

std::optional<CommandFrame> LightingFrame(const LightSetting& light) {
    const auto layout = std::find_if(std::begin(kLightingLayouts), std::end(kLightingLayouts),
                                     [&](const LightingLayout& l) { return l.mode == light.mode; });
    // A mode not in the table yields no frame, so the caller has nothing to send.
    if (layout == std::end(kLightingLayouts)) {
        return std::nullopt;
    }
    CommandFrame c{link::MakeFrame(kCmdLighting, layout->length_byte), link::kLongTransfer};
    size_t at = kReqPayload;
    c.frame[at++] = Low(light.mode);
    // Brightness 3 with speed 2 gives 3 * 16 + 2 = 0x32.
    c.frame[at++] = Low(light.brightness * 16 + light.speed);
    if (layout->count_byte) {
        c.frame[at++] = Low(layout->colours);
    }
    // Reads only the first layout->colours entries of color_value: one for mode 3, seven for mode
    // 2, and none for the other modes.
    for (int i = 0; i < layout->colours; ++i, at += 3) {
        PutColour(c.frame, at, light.color_value[i]);
    }
    return c;
}

CommandFrame SensorOptionsFrame(int liftoff, int sensorFlag) {
    CommandFrame c{link::MakeFrame(kCmdSensorOptions, 0x05), link::kLongTransfer};
    c.frame[kReqPayload] = Low(liftoff);
    // Only bits 0x08 and 0x04 of sensorFlag are sent, each as 0 or 1: 0x0C gives 1 then 1.
    c.frame[kReqPayload + 1] = (sensorFlag & 0x08) != 0 ? 1 : 0;
    c.frame[kReqPayload + 2] = (sensorFlag & 0x04) != 0 ? 1 : 0;
    return c;
}

CommandFrame PowerOptionsFrame(int sleepLight, int moveWakeup, int moveCloseLight, int respondTime) {
    CommandFrame c{link::MakeFrame(kCmdPowerOptions, 0x04), link::kLongTransfer};
    c.frame[kReqPayload] = Low(sleepLight);
    c.frame[kReqPayload + 1] = Low(moveWakeup);
    c.frame[kReqPayload + 2] = Low(moveCloseLight);
    c.frame[kReqPayload + 3] = Low(respondTime);
    return c;
}

CommandFrame FactoryResetFrame() {
    CommandFrame c{link::MakeFrame(kCmdFactoryReset, 0x01), link::kCommandTransfer};
    c.frame[kReqPayload] = 0xFF;
    return c;
}

CommandFrame LightingControlFrame() {
    CommandFrame c{link::MakeFrame(kCmdLightingControl, 0x04), link::kCommandTransfer};
    c.frame[kReqPayload] = 0x42;
    return c;
}

}  // namespace whisker::commands
