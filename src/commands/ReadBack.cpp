/*
 * Decodes the mouse's replies to the read commands and writes their values into a profile's
 * settings store, as decimal text through SetInt or through the store's light records. ReadFrame
 * builds the requests; ParseDeviceInfo and the firmware-version helpers only decode and format.
 * Each Store function holds a StoreLock for all its writes, and the stage, colour and power
 * replies also open a transaction that End closes once every value is written.
 */
#include "commands/ReadBack.h"

#include <cstdio>

#include "commands/ConversionTables.h"
#include "commands/DpiRules.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker::commands {

namespace {

// Offset of the first data byte in a reply.
constexpr size_t D = link::kRepData;

struct RateCapability {
    uint8_t capability;
    int rates;
};

// A capability byte not listed here, including 0, gives kBaseRateCount, 4 rates; 0x20 gives 6.
constexpr RateCapability kRateCapabilities[] = {{0x10, 5}, {0x20, 6}, {0x40, 7}};
constexpr int kBaseRateCount = 4;

// Stage codes decoding below this are empty stages and leave the stored value.
constexpr int kLowestStoredDpi = 50;

// Bits of "sensor_flag" that command 0x06 carries and 0x16 reports.
constexpr int kSensorOptionA = 0x08;
constexpr int kSensorOptionB = 0x04;

void SetInt(SettingsDatabase& store, ProfileId profile, const std::string& key, int value) {
    store.SetConfigValue(profile, key, std::to_string(value));
}

}  // namespace

bool IsStageCount(int count) {
    return count >= 1 && count <= kStageCount;
}

CommandFrame ReadFrame(uint8_t command) {
    CommandFrame c;
    // Only the command byte is set; no length or payload follows.
    c.frame[link::kReqCommand] = command;
    c.transfer = link::kCommandTransfer;
    return c;
}

int ReportRateCount(uint8_t capability) {
    for (const RateCapability& r : kRateCapabilities) {
        if (r.capability == capability) {
            return r.rates;
        }
    }
    return kBaseRateCount;
}

DeviceInfo ParseDeviceInfo(const link::ReportFrame& reply) {
    DeviceInfo info;
    // Low byte first: bytes 0x05, 0x01 give 0x105. Bytes D to D+3 are not read.
    info.firmware_version = reply[D + 4] | (reply[D + 5] << 8);
    info.sensor_code = reply[D + 6];
    info.report_rate_count = ReportRateCount(reply[D + 7]);
    info.battery_status = reply[D + 8];
    info.battery_level = reply[D + 9];
    info.link_state = reply[D + 10];
    return info;
}

std::string FirmwareVersionText(uint8_t high, uint8_t low) {
    char text[8];
    // Eight characters hold the longest text, "FFFF", and its terminator; high 0 prints as "0", so
    // 0 and 0x05 read "005".
    std::snprintf(text, sizeof text, "%X%02X", static_cast<unsigned>(high), static_cast<unsigned>(low));
    return text;
}

std::string FirmwareVersionLine(const std::string& label, const std::string& versionText) {
    // The last two characters are the minor part; a text of one or two characters gets major "0",
    // so "5" reads "0.5".
    const std::size_t split = versionText.size() > 2 ? versionText.size() - 2 : 0;
    const std::string major = split > 0 ? versionText.substr(0, split) : "0";
    const std::string minor = versionText.substr(split);
    return label + ": " + major + "." + minor;
}

void StoreReportRateReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply) {
    StoreLock lock(store);
    // The same byte goes to the wired and the wireless report-rate key.
    SetInt(store, profile, config::kReportRate, reply[D]);
    SetInt(store, profile, config::kReportRateWireless, reply[D]);
}

void StoreDpiStagesReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply,
                         int sensorCode) {
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    // The stage byte comes from the device: a count or index outside the six stages the
    // pages can show is not stored.
    const int count = reply[D] & 0x0F;
    const int index = reply[D] >> 4;
    if (IsStageCount(count)) {
        // The count is written to every stage-count key.
        for (const char* key : config::kStageCountKeys) {
            SetInt(store, profile, key, count);
        }
        if (index < count) {
            SetInt(store, profile, config::kDpiIndex, index);
        }
    }
    for (size_t i = 0; i < kStageCount; ++i) {
        // Each stage takes 4 reply bytes, the first two its code, low byte first; stages are
        // decoded and stored even when the count byte was rejected.
        const int code = reply[D + 1 + 4 * i] | (reply[D + 2 + 4 * i] << 8);
        const int dpi = CodeToDpi(sensorCode, code);
        if (dpi >= kLowestStoredDpi) {
            SetInt(store, profile, config::StageKey(static_cast<int>(i), config::kStageValue), dpi);
        }
    }
    transaction.End();
}

void StoreDpiColoursReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply) {
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    for (size_t i = 0; i < kStageCount; ++i) {
        const size_t at = D + 3 * i;
        // Three bytes per stage, the first the lowest: 0xFF, 0x00, 0x00 stores 255.
        SetInt(store, profile, config::StageKey(static_cast<int>(i), config::kStageRgb),
               reply[at] + 256 * reply[at + 1] + 65536 * reply[at + 2]);
    }
    transaction.End();
}

int StoreLightingReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply) {
    const int mode = reply[D];
    StoreLock lock(store);
    // The mode becomes active even when the profile has no light record for it; then brightness
    // and speed are not stored.
    store.SetActiveLightMode(profile, mode);
    LightSetting light;
    if (store.GetLight(profile, mode, light)) {
        // Brightness in the high nibble, speed in the low: 0x53 gives brightness 5, speed 3.
        light.brightness = reply[D + 1] >> 4;
        light.speed = reply[D + 1] & 0x0F;
        store.UpdateLight(mode, light);
    }
    return mode;
}

void StoreSensorOptionsReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply) {
    StoreLock lock(store);
    SetInt(store, profile, config::kLiftoffHeight, reply[D]);
    // The mouse holds two of the sensor options; the other bits of the key are the
    // host's own and stay as the user set them.
    std::string stored;
    store.GetConfigValue(profile, config::kSensorFlag, stored);
    // Each option is set only by a reply byte of exactly 1. Example: stored 13 (0x0D) and reply
    // bytes 0, 1 keep bit 0x01, add 0x04 and store 5.
    const int reported = (reply[D + 1] == 1 ? kSensorOptionA : 0) | (reply[D + 2] == 1 ? kSensorOptionB : 0);
    SetInt(store, profile, config::kSensorFlag,
           (ParseDecimal(stored) & ~(kSensorOptionA | kSensorOptionB)) | reported);
}

void StorePowerOptionsReply(SettingsDatabase& store, ProfileId profile, const link::ReportFrame& reply) {
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    // Four consecutive reply bytes, one per key, written together in one transaction.
    SetInt(store, profile, config::kSleepLight, reply[D]);
    SetInt(store, profile, config::kMoveWakeup, reply[D + 1]);
    SetInt(store, profile, config::kMoveCloseLight, reply[D + 2]);
    SetInt(store, profile, config::kButtonRespondTime, reply[D + 3]);
    transaction.End();
}

}  // namespace whisker::commands
