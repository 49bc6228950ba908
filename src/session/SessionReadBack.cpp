#include "app/TextTable.h"
#include "commands/ConversionTables.h"
#include "commands/ReadBack.h"
#include "device_link/Transaction.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"

// Reading the mouse's state into the store and the device state.
namespace whisker::session {

namespace {

constexpr int kInfoRetryPauseMs = 1000;

}  // namespace

void DeviceSession::ShowBattery() {
    const DeviceState s = State();
    events_.BatteryShown(s.battery_level, s.battery_status);
    events_.DeviceListBattery(s.device_type, s.battery_status, s.battery_level);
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
    Update([&](DeviceState& s) {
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
    events_.DpiSliderRange(sensor.step_text, sensor.max_text, sensor.slider_max_position,
                           sensor.slider_scale);
    if (withBattery) {
        ShowBattery();
    }
}

void DeviceSession::ReadSettings() {
    const ProfileId profile = profiles_.CurrentProfile();
    const int sensor = State().sensor_code;
    link::ReportFrame reply{};
    (void)commands_.Read(commands::kCmdReadPrepare, reply);
    // Each reply that arrives is stored; one that does not leaves its keys as they were.
    if (commands_.Read(commands::kCmdReadReportRate, reply)) {
        commands::StoreReportRateReply(store_, profile, reply);
    }
    if (commands_.Read(commands::kCmdReadDpiStages, reply)) {
        commands::StoreDpiStagesReply(store_, profile, reply, sensor);
    }
    if (commands_.Read(commands::kCmdReadDpiColours, reply)) {
        commands::StoreDpiColoursReply(store_, profile, reply);
    }
    if (commands_.Read(commands::kCmdReadLighting, reply)) {
        SetCurrentLightMode(commands::StoreLightingReply(store_, profile, reply));
    }
    if (commands_.Read(commands::kCmdReadSensorOptions, reply)) {
        commands::StoreSensorOptionsReply(store_, profile, reply);
    }
    if (commands_.Read(commands::kCmdReadPowerOptions, reply)) {
        commands::StorePowerOptionsReply(store_, profile, reply);
    }
}

void DeviceSession::ReadFirmwareVersion() {
    link::ReportFrame reply{};
    if (!commands_.Read(commands::kCmdReadFirmwareVersion, reply)) {
        return;
    }
    const std::string text = commands::FirmwareVersionText(reply[link::kRepData], reply[link::kRepData + 1]);
    Update([&](DeviceState& s) { s.firmware_text = text; });
    events_.VersionLine(commands::FirmwareVersionLine(GetText(kTextFirmwareLabel), text));
    events_.UpdateButtonCaption(kTextCheckUpdate);
}

bool DeviceSession::ReadMouseState() {
    ShowBattery();
    Update([](DeviceState& s) { s.link_state = 0; });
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
    bool firstRead = false;
    Update([&](DeviceState& st) { firstRead = st.read_types.insert(st.device_type).second; });
    if (!firstRead) {
        // A product's settings come from the mouse once per run; later the store decides.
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
    bool firstRead = false;
    Update([&](DeviceState& st) { firstRead = st.read_types.insert(st.device_type).second; });
    if (firstRead) {
        ReadSettings();
    }
    return true;
}

}  // namespace whisker::session
