/*
 * Handles what the mouse reports on its own and what follows a failed command, and runs the
 * firmware update job. HandleNotification sorts each report with link::DecideNotification against
 * the current stage. A DPI stage report is stored in the profile and the state. A link report runs
 * the link-up or link-down path and then copies any battery values into the state and the device
 * list. FirmwareUpdate checks the request in RefuseFirmwareImage, then transfers through a
 * FirmwareUpgrade and closes the update dialog whatever the result. State changes go through
 * Update with a mask of state flags, and profile values through store_.
 */
#include "commands/DpiRules.h"
#include "commands/FirmwareTransfer.h"
#include "commands/ReadBack.h"
#include "descriptions/ConfigKeys.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"

// What the worker does when nothing is queued: the mouse's own reports (its DPI button,
// the receiver's link to it), and the display side of a command that was not answered.
namespace whisker::session {

void DeviceSession::HandleNotification(const link::ReportFrame& buffer, int deviceType) {
    TraceLog(2, "mouse notify data: %02X %02X %02X %02X %02X %02X", buffer[0], buffer[1], buffer[2],
             buffer[3], buffer[4], buffer[5]);
    link::NotificationDecision d;
    // The stage is read inside Update, where the state is reached; nothing in it changes, so the
    // mask is 0.
    Update(0, [&](DeviceState& s) { d = link::DecideNotification(buffer, s.stage); });
    switch (d.kind) {
        case link::NotificationDecision::Kind::kDpiStage:
            HandleDpiStageReport(d);
            return;
        case link::NotificationDecision::Kind::kLinkUp:
        case link::NotificationDecision::Kind::kLinkDown:
            break;
        // Any other kind is dropped here, before popups close or any state changes.
        default:
            return;
    }
    TraceLog(2, "上报dongle和设备的连接状态: %d", buffer[3]);
    // Popups close for both link up and link down, before the connection state changes.
    events_.ClosePopups();
    if (d.kind == link::NotificationDecision::Kind::kLinkUp) {
        HandleLinkUp(deviceType);
    } else {
        HandleLinkDown(deviceType);
    }
    // Battery values come only with some link reports. They update the current state and every
    // listed entry of this device type: two listed entries of type 3 would both get the new level.
    if (d.battery) {
        Update(kStateBattery | kStateDeviceList, [&](DeviceState& s) {
            s.battery_status = d.battery->status;
            s.link_state = d.battery->link;
            s.battery_level = d.battery->level;
            for (ListedDevice& listed : s.devices) {
                if (listed.device_type == deviceType) {
                    listed.battery_status = d.battery->status;
                    listed.battery_level = d.battery->level;
                }
            }
        });
    }
}

void DeviceSession::HandleDpiStageReport(const link::NotificationDecision& d) {
    // The mouse changed its stage itself: store what it uses, send nothing back.
    const ProfileId profile = JobProfile();
    // The report comes from the device: stages the pages cannot show are ignored.
    if (d.new_count && !commands::IsStageCount(*d.new_count)) {
        TraceLog(2, "DPI report with %d stages ignored", *d.new_count);
        return;
    }
    // A stage index must lie in 0..kStageCount-1.
    if (d.new_index && *d.new_index >= commands::kStageCount) {
        TraceLog(2, "DPI report for stage %d ignored", *d.new_index);
        return;
    }
    if (d.new_count) {
        // Every stage count key gets the same number, so the keys stay equal.
        for (const char* key : config::kStageCountKeys) {
            store_.SetConfigValue(profile, key, std::to_string(*d.new_count));
        }
        const int count = *d.new_count;
        Update(kStateDpiStage, [&](DeviceState& s) { s.stage.count = count; });
    }
    if (!d.new_index) {
        return;
    }
    const int index = *d.new_index;
    store_.SetConfigValue(profile, config::kDpiIndex, std::to_string(index));
    std::string value;
    // The DPI shown is the stored value of the new stage, not a value from the report.
    store_.GetConfigValue(profile, config::StageKey(index, config::kStageValue), value);
    const int dpi = ParseDecimal(value);
    Update(kStateDpiStage, [&](DeviceState& s) {
        s.stage.index = index;
        s.stage_dpi = dpi;
    });
    bool tips = false;
    {
        // The flag is copied under stateMutex_ and the lock is released before the event is sent.
        std::lock_guard<std::mutex> lock(stateMutex_);
        tips = description_.dpiTipsShown;
    }
    if (tips) {
        events_.DpiIndicator(dpi);
    }
}

void DeviceSession::HandleLinkUp(int deviceType) {
    // Any mode other than the receiver counts as the cable.
    const bool receiver = manager_.CurrentMode() == kModeReceiver;
    const int mode = receiver ? kModeReceiver : kModeUsbCable;
    Update(kStateConnection, [&](DeviceState& s) {
        s.receiver_link = true;
        s.connected_by = receiver ? ConnectedBy::kReceiver : ConnectedBy::kCable;
        s.device_open = true;
    });
    // The online state is set both in the listed devices and in the manager.
    SetListedDevice(deviceType, mode, link::kOnline);
    manager_.SetOnlineState(deviceType, mode, link::kOnline);
    CountMiceOnline();
    // The pages refresh once at once, and once more only when the read-back succeeds.
    RefreshDevicePages(false);
    if (ReadMouseStateOnReconnect()) {
        RefreshDevicePages(true);
    } else {
        TraceLog(2, "获取鼠标数据异常");
    }
}

void DeviceSession::HandleLinkDown(int deviceType) {
    Update(kStateConnection, [](DeviceState& s) {
        s.receiver_link = false;
        s.device_open = false;
        s.connected_by = ConnectedBy::kNothing;
    });
    // The receiver entry is always marked offline, whatever the current mode.
    SetListedDevice(deviceType, kModeReceiver, link::kOffline);
    manager_.SetOnlineState(deviceType, kModeReceiver, link::kOffline);
    manager_.PollReceivers();
    events_.StopMacroRecording();
    CountMiceOnline();
}

void DeviceSession::OnCommandFailed() {
    // In cable mode a failed command changes nothing here.
    if (manager_.CurrentMode() != kModeReceiver) {
        return;
    }
    const int deviceType = State().device_type;
    events_.ClosePopups();
    SetListedDevice(deviceType, kModeReceiver, link::kOnline);
    bool alreadyShown = false;
    // receiver_link is read and set in one Update, so only the call that finds it false goes on.
    Update(0, [&](DeviceState& s) {
        alreadyShown = s.receiver_link;
        s.receiver_link = true;
    });
    if (alreadyShown) {
        return;
    }
    Update(kStateConnection, [](DeviceState& s) { s.connected_by = ConnectedBy::kReceiver; });
    // The receiver's entry without an id is also marked online.
    SetListedDevice(link::kDeviceTypeWithoutId, kModeReceiver, link::kOnline);
}

void DeviceSession::FirmwareUpdate(const JobRequest& request) {
    // A refused request fails the job with its reason and nothing is sent to the mouse.
    if (const JobFailure refused = RefuseFirmwareImage(request); refused != JobFailure::kNone) {
        TraceLog(2, "firmware transfer refused: %s", DescribeJobFailure(refused));
        FailJob(refused);
    } else {
        TransferFirmware(request.firmware_image);
    }
    // 100 % only for an image the mouse took whole.
    if (running_.result.Succeeded()) {
        events_.Progress(kProgressFirmwareTransfer, 100);
    }
    // The dialog closes whatever the result, with a pause on each side of the event.
    Pause(100);
    events_.UpdateDialogClosed();
    Pause(100);
}

JobFailure DeviceSession::RefuseFirmwareImage(const JobRequest& request) {
    // The checks run in this order: empty, too large, not on the cable, changed device. An image
    // one byte over kMaxUpgradeImage gives kImageTooLarge even with no device open.
    if (request.firmware_image.empty()) {
        return JobFailure::kIncomplete;
    }
    if (request.firmware_image.size() > commands::kMaxUpgradeImage) {
        return JobFailure::kImageTooLarge;
    }
    const std::optional<link::DeviceRecord> device = manager_.CurrentDevice();
    // The receiver's radio link is no place for a transfer that must not break off.
    if (device && device->mode != kModeUsbCable) {
        return JobFailure::kNeedsCable;
    }
    if (request.firmware_target) {
        if (!device) {
            return JobFailure::kNoDevice;
        }
        // The device type, vid, pid and mode must all match the target taken with the request; any
        // change gives kDeviceChanged.
        const FirmwareTarget now{device->device_type, device->vid, device->pid, device->mode};
        if (now != *request.firmware_target) {
            return JobFailure::kDeviceChanged;
        }
    }
    return JobFailure::kNone;
}

void DeviceSession::TransferFirmware(const std::vector<uint8_t>& image) {
    const std::optional<link::DeviceRecord> device = manager_.CurrentDevice();
    std::unique_ptr<link::HidDevice> upgradeDevice;
    // An upgrade interface is opened only with a transport option and an open device; otherwise
    // upgradeDevice stays empty.
    if (device && options_.transport) {
        upgradeDevice = commands::OpenUpgradeInterface(*options_.transport, device->vid, device->pid);
    }
    commands::UpgradeTiming timing{options_.upgrade_answer_timeout_ms, [this](int ms) { Pause(ms); }};
    // The upgrade object takes ownership of the device handle.
    commands::FirmwareUpgrade upgrade(std::move(upgradeDevice), timing);
    if (!upgrade.StartUpgrade()) {
        TraceLog(2, "firmware transfer: the mouse offers no upgrade interface");
        FailJob(JobFailure::kNoDevice);
        return;
    }
    const bool complete = upgrade.TransferImage(
        image, [this](int percent) { events_.Progress(kProgressFirmwareTransfer, percent); });
    // The end report goes even after a broken transfer: it returns the mouse to its old
    // firmware instead of leaving it waiting for blocks.
    const bool ended = upgrade.EndUpgrade();
    TraceLog(2, "firmware transfer of %d bytes %s", static_cast<int>(image.size()),
             complete && ended ? "complete" : "broken off");
    // The job fails unless both the transfer and the end report succeeded.
    if (!complete || !ended) {
        FailJob(JobFailure::kNoAnswer);
    }
}

}  // namespace whisker::session
