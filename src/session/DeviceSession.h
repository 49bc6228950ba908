#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "commands/DeviceCommands.h"
#include "descriptions/MouseDescription.h"
#include "descriptions/ProductCatalogue.h"
#include "device_link/DeviceChange.h"
#include "device_link/DeviceManager.h"
#include "device_link/Notification.h"
#include "session/DeviceJob.h"
#include "session/DeviceJobQueue.h"
#include "session/SessionEvents.h"
#include "session/ThreadBasic.h"
#include "storage/ProfileContext.h"

// The device worker and what it knows of the connected mouse. Jobs posted from any thread
// run on the worker one at a time, in order; while none is waiting and a device is
// present, the worker reads the mouse's notifications. Everything the pages show of the
// device is kept here and read as a copy (State), so the interface never sees a field
// half-written.
namespace whisker::session {

// Language texts the session shows.
inline constexpr int kTextNoDevice = 50;
inline constexpr int kTextCableConnected = 51;
inline constexpr int kTextReceiverConnected = 52;
inline constexpr int kTextNoDeviceTitle = 57;
inline constexpr int kTextDeviceOffline = 56;
inline constexpr int kTextFirmwareLabel = 551;
inline constexpr int kTextCheckUpdate = 580;
inline constexpr int kTextFirmwareProgress = 592;

struct DeviceState {
    int device_type = 0;
    ProfileId profile = 0;
    bool device_present = false;  // a device of the current type is connected
    bool device_open = false;     // its pages are shown
    int sensor_code = 0;
    int firmware_version = 0;
    std::string firmware_text;  // of command 0x20, e.g. "105"
    int report_rate_count = 4;
    int battery_status = 0;
    int battery_level = 0;
    int link_state = 0;
    int dpi_min = 50;
    int dpi_max = 26000;
    std::set<int> read_types;  // device types whose settings were read in this run
    int light_mode = 0;
    bool receiver_link = false;
    link::RememberedStage stage;
    int macro_pending = -1;  // key index whose macro goes before the next key table
};

struct SessionOptions {
    std::vector<ModeEntry> modes;  // the catalogue's USB identities
    // Where the upgrade interface is looked for; without it firmware updates find none.
    std::shared_ptr<link::HidTransport> transport;
    int tick_interval_ms = 2;
    int upgrade_answer_timeout_ms = 1000;
};

class DeviceSession : public CThreadBasic {
public:
    DeviceSession(link::DeviceManager& manager, SettingsDatabase& store, SessionEvents& events,
                  SessionOptions options);
    ~DeviceSession() override;

    // Starts and stops the worker.
    void Start();
    void Stop();

    // Any thread. The worker wakes at once.
    void PostDeviceJob(int job);
    // Waits until every posted job has run; false when `timeoutMs` passed first.
    bool WaitIdle(int timeoutMs);
    // Runs a job on the calling thread, for callers without a worker (the command line).
    void RunJob(int job);

    DeviceState State() const;
    ProfileContext& Profiles() { return profiles_; }

    // --- the interface's side ---
    // A macro was bound to the button at `keyIndex`: it goes to the mouse before the next
    // key table.
    void SetMacroPending(int keyIndex);
    void SetCurrentLightMode(int mode);
    // Makes `profile` the active one and writes all of it to the mouse.
    void SwitchProfile(ProfileId profile);
    // A click on a device of the list.
    void OpenSelectedDevice(int deviceType);
    // A plug event (any thread): queues the rescan or re-read it asks for; returns that
    // job, or link::kNoJob.
    int UpdateUSBDevice(const link::DeviceChangeEvent& event, const link::DeviceChangeMatcher& matcher);
    // The firmware image job 27 writes (until downloads exist, the caller supplies it).
    void SetFirmwareImage(std::vector<uint8_t> image);

protected:
    void Tick() override;

private:
    // Jobs.
    void Dispatch(int job);
    void DeviceReadSequence();
    void RereadAfterRemoval();
    void OpenDeviceJob();
    void WriteProfile();
    void WriteKeys();
    void WriteLighting();
    void WriteDpiStages();
    void ResetDpi();
    void FactoryReset();
    void ResetStoredProfiles();
    void ResetLightingMode();
    void FirmwareUpdate();
    void TraceNoUpdateAddress(int job);

    // Device list and profile set-up.
    bool RefreshDeviceList();
    void SelectDeviceType(int deviceType);
    void ProfileSetup();
    void RefreshDevicePages(bool again);

    // Read-back.
    bool ReadMouseState();
    bool ReadMouseStateOnReconnect();
    bool ReadDeviceInformation(bool retry, link::ReportFrame& reply);
    void ApplyDeviceInformation(const link::ReportFrame& reply, bool withBattery);
    void ReadSettings();
    void ReadFirmwareVersion();
    void ShowBattery();

    // Notifications and failures.
    void HandleNotification();
    void HandleDpiStageReport(const link::NotificationDecision& d);
    void HandleLinkUp(int deviceType);
    void HandleLinkDown(int deviceType);
    void OnCommandFailed();

    commands::DpiLimits Limits() const;
    bool LightingShown() const;
    int OnlineDeviceCount() const;
    void Pause(int ms) const;
    template <typename F>
    void Update(F&& change) {
        std::lock_guard<std::mutex> lock(state_mutex_);
        change(state_);
    }

    link::DeviceManager& manager_;
    SettingsDatabase& store_;
    SessionEvents& events_;
    SessionOptions options_;
    ProfileContext profiles_;
    commands::DeviceCommands commands_;
    DeviceJobQueue queue_;

    mutable std::mutex state_mutex_;
    DeviceState state_;
    MouseDescription description_;
    std::vector<uint8_t> firmware_image_;

    // Held while a job or a notification is handled, so that RunJob from another thread
    // never interleaves with the worker.
    std::mutex job_mutex_;
    std::mutex idle_mutex_;
    std::condition_variable idle_;
    int outstanding_ = 0;  // posted jobs not yet finished
};

}  // namespace whisker::session
