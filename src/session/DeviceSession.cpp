#include "session/DeviceSession.h"

#include <chrono>

#include "platform/TraceLog.h"

namespace whisker::session {

namespace {

constexpr int kKnownJobs[] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 18, 20, 23, 24, 26, 27};

}  // namespace

bool IsKnownJob(int job) {
    for (int known : kKnownJobs) {
        if (known == job) {
            return true;
        }
    }
    return false;
}

DeviceSession::DeviceSession(link::DeviceManager& manager, SettingsDatabase& store, SessionEvents& events,
                             SessionOptions options)
    : manager_(manager),
      store_(store),
      events_(events),
      options_(std::move(options)),
      profiles_(store),
      commands_(manager, store,
                commands::CommandHooks{[this] { OnCommandFailed(); },
                                       [this](int key, int macroId, size_t records) {
                                           events_.MacroRefused(key, macroId, static_cast<int>(records));
                                       }}) {}

DeviceSession::~DeviceSession() {
    Stop();
}

void DeviceSession::Start() {
    StartThread(options_.tick_interval_ms, true);
}

void DeviceSession::Stop() {
    StopThread(1000);
}

void DeviceSession::PostDeviceJob(int job) {
    if (!IsKnownJob(job)) {
        TraceLog(2, "device job %d does not exist; ignored", job);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(idle_mutex_);
        ++outstanding_;
    }
    queue_.Post(job);
    Wake();
}

bool DeviceSession::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(idle_mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return outstanding_ == 0; });
}

void DeviceSession::Tick() {
    if (const std::optional<int> job = queue_.Take()) {
        {
            std::lock_guard<std::mutex> lock(job_mutex_);
            Dispatch(*job);
        }
        std::lock_guard<std::mutex> lock(idle_mutex_);
        --outstanding_;
        idle_.notify_all();
        return;
    }
    bool present = false;
    {
        std::lock_guard<std::mutex> lock(state_mutex_);
        present = state_.device_present;
    }
    if (present) {
        std::lock_guard<std::mutex> lock(job_mutex_);
        HandleNotification();
    }
}

void DeviceSession::RunJob(int job) {
    if (IsKnownJob(job)) {
        std::lock_guard<std::mutex> lock(job_mutex_);
        Dispatch(job);
    }
}

DeviceState DeviceSession::State() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return state_;
}

void DeviceSession::SetMacroPending(int keyIndex) {
    Update([&](DeviceState& s) { s.macro_pending = keyIndex; });
}

void DeviceSession::SetCurrentLightMode(int mode) {
    Update([&](DeviceState& s) { s.light_mode = mode; });
}

void DeviceSession::SetFirmwareImage(std::vector<uint8_t> image) {
    std::lock_guard<std::mutex> lock(state_mutex_);
    firmware_image_ = std::move(image);
}

void DeviceSession::SwitchProfile(ProfileId profile) {
    store_.SetActiveProfile(profile);
    profiles_.SetCurrentProfile(profile);
    Update([&](DeviceState& s) { s.profile = profile; });
    events_.ProfileNameShown(profiles_.ShowProfileName());
    PostDeviceJob(kJobWriteProfile);
}

commands::DpiLimits DeviceSession::Limits() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return commands::DpiLimits{state_.sensor_code, state_.dpi_min, state_.dpi_max};
}

bool DeviceSession::LightingShown() const {
    std::lock_guard<std::mutex> lock(state_mutex_);
    return description_.lightingPageShown;
}

int DeviceSession::OnlineDeviceCount() const {
    int online = 0;
    for (const link::DeviceRecord& r : manager_.Entries()) {
        online += r.device_type > 0 && r.online == link::kOnline ? 1 : 0;
    }
    return online;
}

void DeviceSession::Pause(int ms) const {
    manager_.Timing().Pause(ms);
}

}  // namespace whisker::session
