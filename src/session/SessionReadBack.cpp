#include <optional>
#include <utility>
#include <vector>

#include "commands/ConversionTables.h"
#include "commands/ReadBack.h"
#include "device_link/Transaction.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"
#include "storage/SQLiteAutoTransaction.h"

// Reading the mouse's state into the store and the device state.
namespace whisker::session {

namespace {

constexpr int kInfoRetryPauseMs = 1000;

}  // namespace

void DeviceSession::ShowBattery() {
    Update(kStateBattery | kStateDeviceList, [](DeviceState& s) {
        for (ListedDevice& d : s.devices) {
            if (d.device_type == s.device_type) {
                d.battery_status = s.battery_status;
                d.battery_level = s.battery_level;
            }
        }
    });
}

bool DeviceSession::ReadDeviceInformation(bool retry, link::ReportFrame& reply) {
    if (commands_.Read(link::kCommandDeviceInfo, reply)) {
        return true;
    }
    if (!retry) {
        return false;
    }
    // A mouse that has just woken up may miss the first requests.
    const bool second = commands_.Read(link::kCommandDeviceInfo, reply);
    Pause(kInfoRetryPauseMs);
    return second || commands_.Read(link::kCommandDeviceInfo, reply);
}

void DeviceSession::ApplyDeviceInformation(const link::ReportFrame& reply, bool withBattery) {
    const commands::DeviceInfo info = commands::ParseDeviceInfo(reply);
    const commands::SensorInfo& sensor = commands::LookupSensor(info.sensor_code);
    Update(kStateSensor, [&](DeviceState& s) {
        s.slider =
            DpiSlider{sensor.step_text, sensor.max_text, sensor.slider_max_position, sensor.slider_scale};
        s.firmware_version = info.firmware_version;
        s.sensor_code = info.sensor_code;
        s.dpi_min = sensor.dpi_min;
        s.dpi_max = sensor.dpi_max;
        s.report_rate_count = info.report_rate_count;
        s.link_state = info.link_state;
        if (withBattery) {
            s.battery_status = info.battery_status;
            s.battery_level = info.battery_level;
        }
    });
    if (withBattery) {
        ShowBattery();
    }
}

void DeviceSession::ReadSettings() {
    const ProfileId profile = JobProfile();
    const int sensor = State().sensor_code;
    link::ReportFrame reply{};
    (void)commands_.Read(commands::kCmdReadPrepare, reply);
    // The mouse is read first and its answers stored together in one transaction, so the
    // store holds all of the read-back or none of it. A reply that does not arrive leaves
    // its keys as they were.
    constexpr uint8_t kReads[] = {commands::kCmdReadReportRate,    commands::kCmdReadDpiStages,
                                  commands::kCmdReadDpiColours,    commands::kCmdReadLighting,
                                  commands::kCmdReadSensorOptions, commands::kCmdReadPowerOptions};
    std::vector<std::pair<uint8_t, link::ReportFrame>> replies;
    for (const uint8_t command : kReads) {
        if (commands_.Read(command, reply)) {
            replies.emplace_back(command, reply);
        }
    }
    std::optional<int> lightMode;
    {
        StoreLock lock(store_);
        SQLiteAutoTransaction transaction(&store_);
        for (const auto& [command, frame] : replies) {
            switch (command) {
                case commands::kCmdReadReportRate:
                    commands::StoreReportRateReply(store_, profile, frame);
                    break;
                case commands::kCmdReadDpiStages:
                    commands::StoreDpiStagesReply(store_, profile, frame, sensor);
                    break;
                case commands::kCmdReadDpiColours:
                    commands::StoreDpiColoursReply(store_, profile, frame);
                    break;
                case commands::kCmdReadLighting:
                    lightMode = commands::StoreLightingReply(store_, profile, frame);
                    break;
                case commands::kCmdReadSensorOptions:
                    commands::StoreSensorOptionsReply(store_, profile, frame);
                    break;
                default:
                    commands::StorePowerOptionsReply(store_, profile, frame);
                    break;
            }
        }
        transaction.End();
    }
    if (lightMode) {
        Update(0, [&](DeviceState& s) { s.light_mode = *lightMode; });
    }
}

void DeviceSession::ReadFirmwareVersion() {
    link::ReportFrame reply{};
    if (!commands_.Read(commands::kCmdReadFirmwareVersion, reply)) {
        return;
    }
    const std::string text = commands::FirmwareVersionText(reply[link::kRepData], reply[link::kRepData + 1]);
    Update(kStateVersions, [&](DeviceState& s) { s.firmware_text = text; });
}

bool DeviceSession::ApplyOnConnect() const {
    return options_.apply_on_connect && options_.apply_on_connect();
}

bool DeviceSession::ReadMouseState(bool readSettings) {
    ShowBattery();
    Update(0, [](DeviceState& s) { s.link_state = 0; });
    link::ReportFrame info{};
    if (ReadDeviceInformation(true, info)) {
        ApplyDeviceInformation(info, true);
    }
    DeviceState s = State();
    if (s.link_state == 0) {
        TraceLog(2, "无线设备未连接");
        OnCommandFailed();
        return false;
    }
    // What an earlier write stored but the mouse never acknowledged goes first: a read
    // would put the mouse's old values over it in the store. The whole-profile write of
    // `readSettings` false sends all of it anyway.
    const bool owedSent = !readSettings || SendPendingWrites();
    bool firstRead = false;
    Update(0, [&](DeviceState& st) { firstRead = st.read_types.insert(st.device_type).second; });
    if (!firstRead || !readSettings) {
        // A product's settings come from the mouse once per run; later the store decides.
        return true;
    }
    if (!owedSent) {
        // The store keeps the values the mouse still owes; they go at the next opening.
        return true;
    }
    ReadSettings();
    if (manager_.CurrentMode() == kModeReceiver) {
        ReadFirmwareVersion();
    }
    return true;
}

bool DeviceSession::ReadMouseStateOnReconnect() {
    link::ReportFrame info{};
    if (ReadDeviceInformation(false, info)) {
        ApplyDeviceInformation(info, false);
    }
    if (State().link_state == 0) {
        TraceLog(2, "无线设备未连接");
        OnCommandFailed();
        return false;
    }
    const bool owedSent = SendPendingWrites();
    bool firstRead = false;
    Update(0, [&](DeviceState& st) { firstRead = st.read_types.insert(st.device_type).second; });
    if (firstRead && owedSent) {
        ReadSettings();
    }
    return true;
}

}  // namespace whisker::session
