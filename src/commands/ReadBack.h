#pragma once

#include <cstdint>
#include <string>

#include "commands/SettingsFrames.h"
#include "storage/SettingsDatabase.h"

// The mouse's answers to the read commands, decoded, and written into a profile. Reply
// byte k is the byte after request byte k (the report number is not delivered), so the
// data of every reply starts at byte 4.
namespace whisker::commands {

inline constexpr uint8_t kCmdReadPrepare = 0x11;  // acknowledged only
inline constexpr uint8_t kCmdReadReportRate = 0x12;
inline constexpr uint8_t kCmdReadDpiStages = 0x13;
inline constexpr uint8_t kCmdReadDpiColours = 0x14;
inline constexpr uint8_t kCmdReadLighting = 0x15;
inline constexpr uint8_t kCmdReadSensorOptions = 0x16;
inline constexpr uint8_t kCmdReadPowerOptions = 0x17;
inline constexpr uint8_t kCmdReadFirmwareVersion = 0x20;

// A read request: the command id alone, sent as a short transfer.
CommandFrame ReadFrame(uint8_t command);

struct DeviceInfo {
    int firmware_version = 0;
    int sensor_code = 0;
    int report_rate_count = 4;
    int battery_status = 0;
    int battery_level = 0;
    int link_state = 0;  // 0: a receiver whose mouse cannot be reached
};

DeviceInfo ParseDeviceInfo(const link::ReportFrame& reply);
// Report rates the mouse offers from its capability byte.
int ReportRateCount(uint8_t capability);

// The firmware version of command 0x20 as the settings page shows it: the high byte in
// hexadecimal without leading zeros, then the low byte as two digits ("105" for 1.05).
std::string FirmwareVersionText(uint8_t high, uint8_t low);
// "<label>: 1.05": the high byte (all but the last two characters), a dot, the low byte
// (the last two); "1234" is 12.34, never 1.34.
std::string FirmwareVersionLine(const std::string& label, const std::string& versionText);

// A stage count the pages can show (1 to 6).
bool IsStageCount(int count);

// Each stores its reply in `profile`. Stage codes decode with the sensor's scale; a stage
// that decodes below 50 DPI (an empty stage) keeps its stored value, and so do a stage
// count outside 1..6 and a current stage beyond the count.
void StoreReportRateReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply);
void StoreDpiStagesReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply,
                         int sensorCode);
void StoreDpiColoursReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply);
// Makes the reported mode the profile's active one and takes its brightness and speed;
// returns the mode.
int StoreLightingReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply);
// Replaces only the two option bits the mouse reports (0x08, 0x04) of "sensor_flag".
void StoreSensorOptionsReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply);
void StorePowerOptionsReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply);

}  // namespace whisker::commands
