#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "device_link/ReportFrame.h"
#include "storage/StoreRecords.h"

// The settings commands as the firmware takes them, byte for byte. Each builder gives the
// frame without its checksum (Transact writes it) and the transfer length to send it with.
// Values are cut to their low 8 bits where the firmware has one byte for them.
namespace whisker::commands {

inline constexpr int kStageCount = 6;

struct CommandFrame {
    link::ReportFrame frame{};
    size_t transfer = link::kCommandTransfer;
};

// Command ids of the settings writes.
inline constexpr uint8_t kCmdReportRate = 0x02;
inline constexpr uint8_t kCmdDpiStages = 0x03;
inline constexpr uint8_t kCmdDpiColours = 0x04;
inline constexpr uint8_t kCmdLighting = 0x05;
inline constexpr uint8_t kCmdSensorOptions = 0x06;
inline constexpr uint8_t kCmdPowerOptions = 0x07;
inline constexpr uint8_t kCmdLightingControl = 0x0E;
inline constexpr uint8_t kCmdFactoryReset = 0x0F;

// The sensor's code and the DPI limits the stages are clamped to.
struct DpiLimits {
    int sensor_code = 0;
    int dpi_min = 50;
    int dpi_max = 26000;
};

CommandFrame ReportRateFrame(int rate);
// Stage byte (index in the high nibble, count in the low one), then each stage's code
// twice (X and Y), low byte first.
CommandFrame DpiStagesFrame(int index, int count, const std::array<int, kStageCount>& dpi,
                            const DpiLimits& limits);
CommandFrame DpiColoursFrame(const std::array<int, kStageCount>& colours);
// Nothing for a mode the firmware does not know (only 0 to 5 exist).
std::optional<CommandFrame> LightingFrame(const LightSetting& light);
CommandFrame SensorOptionsFrame(int liftoff, int sensorFlag);
CommandFrame PowerOptionsFrame(int sleepLight, int moveWakeup, int moveCloseLight, int respondTime);
CommandFrame FactoryResetFrame();
CommandFrame LightingControlFrame();

}  // namespace whisker::commands
