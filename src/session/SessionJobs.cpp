#include <algorithm>
#include <iterator>
#include <set>

#include "commands/ReadBack.h"
#include "commands/SettingsFrames.h"
#include "descriptions/ConfigKeys.h"
#include "platform/TraceLog.h"
#include "session/DeviceSession.h"
#include "storage/LightingDefaults.h"
#include "storage/ProductSelection.h"
#include "storage/SQLiteAutoTransaction.h"

// The jobs of the device worker.
namespace whisker::session {

namespace {

// Profiles a factory reset clears, whether or not the store lists them.
constexpr ProfileId kResetProfiles[] = {1, 2, 3, 4, 5};
constexpr int kFactoryLightMode = 4;

}  // namespace

void DeviceSession::Dispatch(const JobRequest& request) {
    switch (request.job) {
        case kJobInitialRead:
            DeviceReadSequence();
            return;
        case kJobDeviceArrived:
            Pause(1);
            DeviceReadSequence();
            return;
        case kJobDeviceRemoved:
            RereadAfterRemoval();
            return;
        case kJobOpenDevice:
            OpenDeviceJob(request.device_type);
            return;
        case kJobFactoryReset:
            FactoryReset();
            return;
        case kJobFirmwareUpdate:
            FirmwareUpdate(request);
            return;
        case kJobFirmwareCheck:
            ReadFirmwareVersion();
            if (request.check_online) {
                RequestUpdate(request.job);
            }
            return;
        case kJobSoftwareCheck:
        case kJobSoftwareDownload:
            RequestUpdate(request.job);
            return;
        default:
            break;
    }
    // The writes: each goes to the mouse that is connected now, with the values of the
    // profile the job started with.
    if (request.job == kJobWriteProfile && request.profile != 0 && request.profile != JobProfile()) {
        // A switch: from here on the job and the session use the new profile, whether
        // or not a mouse takes it now.
        MakeProfileActive(request.profile);
        running_.profile = request.profile;
    }
    if (!State().device_present) {
        FailJob(JobFailure::kNoDevice);
        return;
    }
    if (request.job == kJobWriteProfile) {
        WriteProfile();
        return;
    }
    commands_.BeginSnapshot(JobProfile());
    switch (request.job) {
        case kJobWriteKeys:
            WriteKeys(request.macro_key);
            break;
        case kJobWriteLighting:
            WriteLighting(request.light_mode, true);
            break;
        case kJobWriteDpiStages:
            WriteDpiStages();
            break;
        case kJobWriteDpiColours:
            commands_.SendDpiColours(JobProfile());
            break;
        case kJobWriteReportRate:
            commands_.SendReportRate(JobProfile());
            break;
        case kJobWriteSensorOptions:
            commands_.SendSensorOptions(JobProfile());
            break;
        case kJobWritePowerOptions:
            commands_.SendPowerOptions(JobProfile());
            break;
        case kJobResetDpi:
            ResetDpi();
            break;
        default:
            break;
    }
}

void DeviceSession::SetUpdateRequests(UpdateRequests* requests) {
    std::lock_guard<std::mutex> lock(updateMutex_);
    updateRequests_ = requests;
}

void DeviceSession::CheckFirmwareAfterRead() {
    {
        std::lock_guard<std::mutex> lock(updateMutex_);
        if (updateRequests_ == nullptr) {
            return;
        }
    }
    // The check compares with the version of the mouse that was just read.
    ReadFirmwareVersion();
    RequestUpdate(kJobFirmwareCheck, true);
}

void DeviceSession::RequestUpdate(DeviceJob job, bool afterRead) {
    std::lock_guard<std::mutex> lock(updateMutex_);
    if (updateRequests_ == nullptr) {
        TraceLog(2, "device job %d: no update client", static_cast<int>(job));
        return;
    }
    updateRequests_->RequestUpdateJob(job, afterRead);
}

void DeviceSession::RefreshDevicePages(bool again) {
    // The performance page shows the stored stage; a DPI button report is compared with it.
    const ProfileId profile = profiles_.CurrentProfile();
    std::string count;
    std::string index;
    store_.GetConfigValue(profile, config::kDpiCount, count);
    store_.GetConfigValue(profile, config::kDpiIndex, index);
    unsigned pages = kStateDevicePages | kStateDpiStage | (LightingShown() ? kStateLighting : 0u);
    if (again) {
        pages |= kStateVersions;
    }
    Update(pages, [&](DeviceState& s) {
        s.stage = link::RememberedStage{ParseDecimal(count), ParseDecimal(index)};
    });
}

void DeviceSession::DeviceReadSequence() {
    if (!RefreshDeviceList()) {
        FailJob(JobFailure::kNoDevice);
        return;
    }
    ProfileSetup();
    RefreshDevicePages(false);
    // A mouse that connects may hold anything (another computer's settings, a reset): with
    // the preference on it gets the active profile once, and the store is not overwritten.
    // A store made just now holds factory values only: then the mouse's own settings are
    // read into it, not overwritten with those.
    const bool freshStore = profiles_.TakeProfilesCreated();
    const bool apply = ApplyOnConnect() && !freshStore;
    if (ReadMouseState(!apply)) {
        if (apply) {
            TraceLog(2, "writing profile %d to the mouse that connected", static_cast<int>(JobProfile()));
            std::vector<int> owed;
            int upTo = 0;
            store_.ListPendingWrites(owed, &upTo);
            WriteProfile();
            if (upTo != 0 && running_.result.Succeeded() && !commands_.StoreFailed()) {
                ForgetPendingWrites({}, upTo);  // the whole profile includes what was owed
                TellPendingWrites(owed, true);
            }
        }
        RefreshDevicePages(true);
        CheckFirmwareAfterRead();
    } else {
        TraceLog(2, "获取鼠标数据异常, 当前模式: %d", manager_.CurrentMode());
        FailJob(JobFailure::kNoAnswer);
    }
}

void DeviceSession::RereadAfterRemoval() {
    Pause(500);
    if (!RefreshDeviceList()) {
        FailJob(JobFailure::kNoDevice);
        return;
    }
    if (ReadMouseState()) {
        RefreshDevicePages(true);
    } else {
        TraceLog(2, "获取鼠标数据异常");
    }
}

void DeviceSession::OpenDeviceJob(int deviceType) {
    const int before = State().device_type;
    if (deviceType != 0 && !OpenSelectedDevice(deviceType)) {
        FailJob(JobFailure::kNoDevice);
        return;
    }
    // Over the cable the pages show what the store holds; a receiver's mouse (or another
    // product) is read first.
    const bool changed = deviceType != 0 && deviceType != before;
    if (deviceType != 0 && manager_.CurrentMode() != kModeReceiver && !changed) {
        return;
    }
    ProfileSetup();
    RefreshDevicePages(false);
    if (ReadMouseState()) {
        RefreshDevicePages(true);
        CheckFirmwareAfterRead();
    } else {
        TraceLog(2, "获取鼠标数据异常");
        FailJob(JobFailure::kNoAnswer);
    }
}

void DeviceSession::WriteKeys(int macroKey) {
    commands_.SendKeyTable(JobProfile(), macroKey);
}

void DeviceSession::WriteLighting(int lightMode, bool asked) {
    int mode = lightMode;
    if (mode < 0) {
        std::lock_guard<std::mutex> lock(stateMutex_);
        mode = state_.light_mode;
    }
    Update(0, [&](DeviceState& s) { s.light_mode = mode; });
    if (!commands_.SendLighting(JobProfile(), mode)) {
        TraceLog(2, "lighting of mode %d not written", mode);
        if (asked && running_.result.Succeeded()) {
            FailJob(JobFailure::kIncomplete);
            running_.result.command = commands::kCmdLighting;  // what was not written
        }
    }
}

void DeviceSession::WriteDpiStages() {
    commands_.SendDpiStages(JobProfile(), Limits());
}

void DeviceSession::WriteProfile() {
    const ProfileId profile = JobProfile();
    const bool lighting = LightingShown();
    if (lighting) {
        // A profile that never had lighting gets the factory effects first, as the lighting
        // page gives it: the mouse must not keep the previous profile's effect.
        SeedProfileLights(store_, profile, Description());
    }
    commands_.BeginSnapshot(profile);
    Update(kStateKeys | kStatePerformance | (lighting ? kStateLighting : 0u), [](DeviceState&) {});
    WriteKeysWithMacros();
    if (lighting) {
        // Every part is a write of this job: an effect that cannot be sent fails it.
        WriteLighting(StoredLightMode(profile), true);
    }
    WriteDpiStages();
    commands_.SendDpiColours(profile);
    commands_.SendReportRate(profile);
    commands_.SendSensorOptions(profile);
    commands_.SendPowerOptions(profile);
}

void DeviceSession::WriteKeysWithMacros() {
    std::vector<KeyAssignment> keys;
    store_.ListKeyAssignments(JobProfile(), keys);
    for (const KeyAssignment& k : keys) {
        if (k.fn_layer == 0 && k.macro_type == kMacroFunction) {
            (void)commands_.SendMacro(k.key_code, k.macro_value);
        }
    }
    WriteKeys(-1);
}

int DeviceSession::StoredLightMode(ProfileId profile) {
    int mode = -1;
    std::vector<LightSetting> lights;
    store_.ListLights(profile, lights);
    for (const LightSetting& l : lights) {
        if (l.status == 1) {
            mode = l.mode;
        }
    }
    return mode;
}

void DeviceSession::WritePart(int part) {
    const ProfileId profile = JobProfile();
    switch (part) {
        case kJobWriteProfile:
            WriteProfile();
            return;
        case kJobWriteKeys:
            WriteKeysWithMacros();
            return;
        case kJobWriteLighting:
            if (LightingShown()) {
                WriteLighting(StoredLightMode(profile), true);
            }
            return;
        case kJobWriteDpiStages:
            WriteDpiStages();
            return;
        case kJobWriteDpiColours:
            commands_.SendDpiColours(profile);
            return;
        case kJobWriteReportRate:
            commands_.SendReportRate(profile);
            return;
        case kJobWriteSensorOptions:
            commands_.SendSensorOptions(profile);
            return;
        case kJobWritePowerOptions:
            commands_.SendPowerOptions(profile);
            return;
        default:
            return;
    }
}

bool DeviceSession::SendPendingWrites() {
    std::vector<int> parts;
    int upTo = 0;
    if (!store_.IsOpened() || !store_.ListPendingWrites(parts, &upTo) || parts.empty()) {
        return true;
    }
    const bool whole = std::find(parts.begin(), parts.end(), kJobWriteProfile) != parts.end();
    if (whole) {
        parts = {kJobWriteProfile};
    }
    const bool failedBefore = !running_.result.Succeeded();
    commands_.BeginSnapshot(JobProfile());
    for (const int part : parts) {
        WritePart(part);
    }
    if (failedBefore || !running_.result.Succeeded() || commands_.StoreFailed()) {
        TellPendingWrites(parts, false);
        return false;
    }
    ForgetPendingWrites(whole ? std::vector<int>{} : parts, upTo);
    TellPendingWrites(parts, true);
    return true;
}

void DeviceSession::TellPendingWrites(const std::vector<int>& parts, bool sent) {
    const std::vector<int> whole{kJobWriteProfile};
    const bool all = std::find(parts.begin(), parts.end(), kJobWriteProfile) != parts.end();
    const std::string what = DescribePendingParts(all ? whole : parts);
    if (sent) {
        events_.StoreNotice("sent the changes stored earlier that the mouse had not received: " + what,
                            false);
        return;
    }
    TraceLog(2, "owed writes not sent: %s", what.c_str());
    events_.StoreNotice("the changes stored earlier did not reach the mouse (" + what +
                            "); they are sent again the next time it is opened",
                        false);
}

void DeviceSession::ResetDpi() {
    const ProfileId profile = JobProfile();
    LoadDpiDefaults(store_, profile, true);
    commands_.BeginSnapshot(profile);
    Update(kStatePerformance, [](DeviceState&) {});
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
    // Every profile gets the one factory state the mouse returns to.
    const FactoryValues factory = ReadFactoryValues(SelectedDescriptionPath(), false);
    const bool lighting = LightingShown();
    {
        // Every profile or none: a reset cut short never leaves some profiles reset.
        StoreLock lock(store_);
        SQLiteAutoTransaction transaction(&store_);
        std::vector<ProfileRecord> profiles;
        store_.ListProfiles(profiles);
        std::set<ProfileId> cleared(std::begin(kResetProfiles), std::end(kResetProfiles));
        for (const ProfileRecord& p : profiles) {
            ResetProfileToFactory(store_, p.profile, factory, lighting);
            cleared.erase(p.profile);
        }
        const ProfileId first = profiles.empty() ? 0 : profiles.front().profile;
        MakeProfileActive(first);
        running_.profile = first;
        for (ProfileId p : cleared) {
            store_.DeleteKeyAssignments(p);
            if (lighting) {
                store_.DeleteLights(p);
            }
        }
        transaction.End();
    }
    Update(kStateDevicePages | (lighting ? kStateLighting : 0u), [](DeviceState&) {});
}

void DeviceSession::ResetLightingMode() {
    const ProfileId profile = JobProfile();
    Pause(100);
    (void)commands_.SendLightingControl();
    Pause(100);
    link::ReportFrame reply{};
    if (!commands_.Read(commands::kCmdReadLighting, reply)) {
        return;
    }
    const int reported = reply[link::kRepData];
    Update(0, [&](DeviceState& s) { s.light_mode = reported; });
    store_.SetActiveLightMode(profile, reported);
    if (reported != kFactoryLightMode) {
        Pause(50);
        (void)commands_.SendLightingControl();
        Update(0, [](DeviceState& s) { s.light_mode = kFactoryLightMode; });
        store_.SetActiveLightMode(profile, kFactoryLightMode);
    }
}

}  // namespace whisker::session
