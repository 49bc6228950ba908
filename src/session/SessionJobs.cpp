#include <iterator>
#include <set>

#include "commands/ReadBack.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"
#include "storage/ProductSelection.h"

// The jobs of the device worker.
namespace whisker::session {

namespace {

constexpr unsigned kDevicePages = kPageKeys | kPageMacro | kPagePerformance;
// Profiles a factory reset clears, whether or not the store lists them.
constexpr ProfileId kResetProfiles[] = {1, 2, 3, 4, 5};
constexpr int kFactoryLightMode = 4;

}  // namespace

void DeviceSession::Dispatch(int job) {
    const ProfileId profile = profiles_.CurrentProfile();
    switch (job) {
        case kJobInitialRead:
            DeviceReadSequence();
            break;
        case kJobDeviceArrived:
            Pause(1);
            DeviceReadSequence();
            break;
        case kJobDeviceRemoved:
            RereadAfterRemoval();
            break;
        case kJobOpenDevice:
            OpenDeviceJob();
            break;
        case kJobWriteProfile:
            WriteProfile();
            break;
        case kJobWriteKeys:
            WriteKeys();
            break;
        case kJobWriteLighting:
            WriteLighting();
            break;
        case kJobWriteDpiStages:
            WriteDpiStages();
            break;
        case kJobWriteDpiColours:
            commands_.SendDpiColours(profile);
            break;
        case kJobWriteReportRate:
            commands_.SendReportRate(profile);
            break;
        case kJobWriteSensorOptions:
            commands_.SendSensorOptions(profile);
            break;
        case kJobWritePowerOptions:
            commands_.SendPowerOptions(profile);
            break;
        case kJobResetDpi:
            ResetDpi();
            break;
        case kJobFactoryReset:
            FactoryReset();
            break;
        case kJobFirmwareUpdate:
            FirmwareUpdate();
            break;
        case kJobFirmwareCheck:
            ReadFirmwareVersion();
            TraceNoUpdateAddress(job);
            break;
        default:
            TraceNoUpdateAddress(job);
            break;
    }
}

void DeviceSession::TraceNoUpdateAddress(int job) {
    TraceLog(2, "device job %d: no update address is configured", job);
}

void DeviceSession::RefreshDevicePages(bool again) {
    // The performance page shows the stored stage; a DPI button report is compared with it.
    const ProfileId profile = profiles_.CurrentProfile();
    std::string count;
    std::string index;
    store_.GetConfigValue(profile, "dpi_count", count);
    store_.GetConfigValue(profile, "dpi_index", index);
    Update([&](DeviceState& s) {
        s.stage = link::RememberedStage{ParseDecimal(count), ParseDecimal(index)};
    });
    unsigned pages = kDevicePages | (LightingShown() ? kPageLighting : 0u);
    if (again) {
        pages |= kPageVersionLines;
    }
    events_.RefreshPages(pages);
}

void DeviceSession::DeviceReadSequence() {
    if (!RefreshDeviceList()) {
        return;
    }
    ProfileSetup();
    RefreshDevicePages(false);
    if (ReadMouseState()) {
        RefreshDevicePages(true);
        TraceNoUpdateAddress(kJobFirmwareCheck);
    } else {
        TraceLog(2, "获取鼠标数据异常, 当前模式: %d", manager_.CurrentMode());
    }
}

void DeviceSession::RereadAfterRemoval() {
    Pause(500);
    RefreshDeviceList();
    if (ReadMouseState()) {
        RefreshDevicePages(true);
    } else {
        TraceLog(2, "获取鼠标数据异常");
    }
}

void DeviceSession::OpenDeviceJob() {
    ProfileSetup();
    RefreshDevicePages(false);
    if (ReadMouseState()) {
        RefreshDevicePages(true);
    } else {
        TraceLog(2, "获取鼠标数据异常");
    }
}

void DeviceSession::WriteKeys() {
    int pending = -1;
    Update([&](DeviceState& s) {
        // Taken and cleared at once: the mark is cleared even when nothing is sent.
        pending = s.macro_pending;
        s.macro_pending = -1;
    });
    commands_.SendKeyTable(profiles_.CurrentProfile(), pending);
}

void DeviceSession::WriteLighting() {
    int mode = 0;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        mode = state_.light_mode;
    }
    if (!commands_.SendLighting(profiles_.CurrentProfile(), mode)) {
        TraceLog(2, "lighting of mode %d not written", mode);
    }
}

void DeviceSession::WriteDpiStages() {
    commands_.SendDpiStages(profiles_.CurrentProfile(), Limits());
}

void DeviceSession::WriteProfile() {
    events_.RefreshPages(kPageKeys | kPagePerformance | (LightingShown() ? kPageLighting : 0u));
    const ProfileId profile = profiles_.CurrentProfile();
    WriteKeys();
    if (LightingShown()) {
        // The profile's own active effect, when it has one; otherwise the one shown.
        std::vector<LightSetting> lights;
        store_.ListLights(profile, lights);
        for (const LightSetting& l : lights) {
            if (l.status == 1) {
                SetCurrentLightMode(l.mode);
            }
        }
        WriteLighting();
    }
    WriteDpiStages();
    commands_.SendDpiColours(profile);
    commands_.SendReportRate(profile);
    commands_.SendSensorOptions(profile);
    commands_.SendPowerOptions(profile);
}

void DeviceSession::ResetDpi() {
    const ProfileId profile = profiles_.CurrentProfile();
    LoadDpiDefaults(store_, profile, true);
    events_.RefreshPages(kPagePerformance);
    WriteDpiStages();
    commands_.SendDpiColours(profile);
}

void DeviceSession::FactoryReset() {
    // The mouse may answer after it has reset itself, or not at all; the store is reset
    // either way.
    (void)commands_.SendFactoryReset();
    ResetStoredProfiles();
    if (LightingShown()) {
        ResetLightingMode();
    }
}

void DeviceSession::ResetStoredProfiles() {
    ProfileSetup();
    std::vector<ProfileRecord> profiles;
    store_.ListProfiles(profiles);
    for (const ProfileRecord& p : profiles) {
        profiles_.SetCurrentProfile(p.profile);
        LoadDpiDefaults(store_, p.profile, false);
    }
    const ProfileId first = profiles.empty() ? 0 : profiles.front().profile;
    store_.SetActiveProfile(first);
    profiles_.SetCurrentProfile(first);
    Update([&](DeviceState& s) { s.profile = first; });
    events_.ProfileNameShown(profiles_.ShowProfileName());
    const bool lighting = LightingShown();
    std::set<ProfileId> cleared(std::begin(kResetProfiles), std::end(kResetProfiles));
    for (const ProfileRecord& p : profiles) {
        cleared.insert(p.profile);
    }
    for (ProfileId p : cleared) {
        store_.DeleteKeyAssignments(p);
        if (lighting) {
            store_.DeleteLights(p);
        }
    }
    events_.RefreshPages(kDevicePages | (lighting ? kPageLighting : 0u));
}

void DeviceSession::ResetLightingMode() {
    const ProfileId profile = profiles_.CurrentProfile();
    Pause(100);
    (void)commands_.SendLightingControl();
    Pause(100);
    link::ReportFrame reply{};
    if (!commands_.Read(commands::kCmdReadLighting, reply)) {
        return;
    }
    const int reported = reply[link::kRepData];
    SetCurrentLightMode(reported);
    store_.SetActiveLightMode(profile, reported);
    if (reported != kFactoryLightMode) {
        Pause(50);
        (void)commands_.SendLightingControl();
        SetCurrentLightMode(kFactoryLightMode);
        store_.SetActiveLightMode(profile, kFactoryLightMode);
    }
}

}  // namespace whisker::session
