#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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
#include "device_link/WakeSignal.h"
#include "session/DeviceJob.h"
#include "session/DeviceJobQueue.h"
#include "session/SessionEvents.h"
#include "session/ThreadBasic.h"
#include "storage/ProfileContext.h"

// The device worker and what it knows of the connected mouse. Requests posted from any
// thread run on the worker one at a time, in order, and each ends with a result. While
// none is waiting and a device is present, the worker sleeps until the mouse sends a
// report or a request arrives; with no device it sleeps until a request arrives.
// What the worker knows of the device is kept here as facts (what is connected and how,
// versions, battery, the active profile, what was read) and read as a copy (State), so a
// front end never sees a field half-written. The front ends derive what they show from
// these facts: which screen, which tab, which words.
namespace whisker::session {

// One entry of the device list as the frame shows it.
struct ListedDevice {
    int device_type = 0;
    int mode = 0;
    int online = 0;
    uint32_t release = 0;
    int battery_status = 0;
    int battery_level = 0;
};

// How the session reaches its current mouse. A receiver whose mouse is switched off still
// counts as the way there until the link reports it gone.
enum class ConnectedBy {
    kNothing,   // no mouse of the current product can be reached
    kCable,     // over its cable
    kReceiver,  // over its receiver
};

// The DPI slider of the performance page for the current sensor.
struct DpiSlider {
    std::string step_text;
    std::string max_text;
    int max_position = 0;
    int scale = 0;
};

struct DeviceState {
    int device_type = 0;
    ProfileId profile = 0;
    std::string profile_name;
    bool device_present = false;  // a device of the current type is connected
    bool device_open = false;     // the session has opened it and works with it
    ConnectedBy connected_by = ConnectedBy::kNothing;
    std::vector<ListedDevice> devices;
    // Identified mice that answered the last scan or link report (every product and
    // interface counted).
    int mice_online = 0;
    // Why a mouse that is plugged in is not listed: its configuration interface may not be
    // opened by this user (what to do, in English); empty when nothing was refused.
    std::string access_problem;
    int sensor_code = 0;
    int firmware_version = 0;
    std::string firmware_text;  // of command 0x20, e.g. "105"; empty until it was read
    int report_rate_count = 4;
    int battery_status = 0;
    int battery_level = 0;
    int link_state = 0;
    int dpi_min = 50;
    int dpi_max = 26000;
    DpiSlider slider;
    int stage_dpi = 0;         // DPI of the current stage as last reported
    std::set<int> read_types;  // device types whose settings were read in this run
    int light_mode = 0;
    bool receiver_link = false;
    link::RememberedStage stage;
    int running_job = 0;  // the job on the worker now, 0 when idle
};

struct SessionOptions {
    std::vector<ModeEntry> modes;  // the catalogue's USB identities
    // Where the upgrade interface is looked for; without it firmware updates find none.
    std::shared_ptr<link::HidTransport> transport;
    int upgrade_answer_timeout_ms = 1000;
    // Asked when a mouse connects (the read that opens the session, and a mouse plugged in
    // while it runs): true writes the active profile to it (the whole-profile write) in
    // place of reading its settings into the store. Without it the settings are read.
    std::function<bool()> apply_on_connect;
    // Called once the mouse acknowledged writes, before the store forgets that they were
    // owed: what the mouse took must be kept by then (the simulator writes its state file;
    // a real mouse keeps what it acknowledged).
    std::function<void()> keep_mouse_state;
};

// Takes the update jobs off the worker: the software check (23), the firmware check (24,
// also at the end of every read of the mouse) and the software download (26). Called on
// the worker: it returns at once and does the network work on a thread of its own, so
// no mouse job ever waits for a server.
class UpdateRequests {
public:
    virtual ~UpdateRequests() = default;
    // `afterRead`: the firmware check at the end of a read of the mouse, not a job posted.
    virtual void RequestUpdateJob(DeviceJob job, bool afterRead) = 0;
};

class DeviceSession : public CThreadBasic {
public:
    DeviceSession(link::DeviceManager& manager, SettingsDatabase& store, SessionEvents& events,
                  SessionOptions options);
    ~DeviceSession() override;

    // Starts and stops the worker. Stopping lets the running job end at its next report
    // (a firmware transfer runs to its end) and answers queued requests as not run.
    void Start();
    void Stop();

    // Any thread. Queues a request and wakes the worker at once; the result comes as
    // JobFinished with the returned ticket. Unknown job numbers are traced and dropped (0).
    uint64_t PostJob(JobRequest request);
    uint64_t PostDeviceJob(int job);
    // Runs a request and returns its result: on the worker when it runs (the caller waits;
    // never call it from the worker or from an event), else on the calling thread.
    JobResult Execute(JobRequest request);
    // Runs a request on the calling thread, for callers without a worker; while the worker
    // runs, it goes to the worker as Execute does.
    JobResult RunJob(JobRequest request);
    JobResult RunJob(int job) { return RunJob(JobRequest::Of(static_cast<DeviceJob>(job))); }
    // Waits until every posted request has run; false when `timeoutMs` passed first.
    bool WaitIdle(int timeoutMs);

    DeviceState State() const;
    // The active profile as the worker last set it. Profile switches go through
    // JobRequest::SwitchProfile.
    ProfileId CurrentProfile() const { return State().profile; }
    // Description of the product whose database is open.
    MouseDescription Description() const;
    bool FirmwareTransferRunning() const { return State().running_job == kJobFirmwareUpdate; }

    // Any thread. Where the update jobs go; null (the start) leaves them traced only. Once
    // this returned, the previous one is not called any more.
    void SetUpdateRequests(UpdateRequests* requests);

    // A plug event (any thread): queues the rescan or re-read it asks for; returns that
    // job, or link::kNoJob.
    int UpdateUSBDevice(const link::DeviceChangeEvent& event, const link::DeviceChangeMatcher& matcher);

protected:
    void Tick() override;
    bool MoreWork() const override;
    void Interrupt() override;

private:
    // The request being run and what became of it.
    struct RunningJob {
        JobResult result;
        ProfileId profile = 0;  // fixed when the job starts: every frame comes from it
    };

    // Queues a request and wakes the worker; a closed queue answers it as not run.
    void Enqueue(PendingJob pending);
    JobResult RunPending(PendingJob pending);
    // Every request ends here, once: the event, the waiting caller, the idle count.
    void Answer(PendingJob& pending, const JobResult& result);
    void Dispatch(const JobRequest& request);
    void RecordFailure(uint8_t command, link::TransactFailure why);
    void FailJob(JobFailure failure);
    static JobResult NotRun(DeviceJob job, uint64_t ticket);
    void AnswerNotRun(std::vector<PendingJob> pending);

    // Jobs.
    void DeviceReadSequence();
    void RereadAfterRemoval();
    void OpenDeviceJob(int deviceType);
    void WriteProfile();
    void WriteKeys(int macroKey);
    // Every macro the profile's buttons play, then the key table (the mouse holds one macro
    // per button, from whatever profile wrote it last).
    void WriteKeysWithMacros();
    // The profile's active effect (-1: none stored).
    int StoredLightMode(ProfileId profile);
    // One part of the profile as PendingPartsOf names it.
    void WritePart(int part);
    // `asked`: the user asked for this effect, so a missing row fails the job.
    void WriteLighting(int lightMode, bool asked);
    void WriteDpiStages();
    void ResetDpi();
    void FactoryReset();
    void ResetStoredProfiles();
    void ResetLightingMode();
    void FirmwareUpdate(const JobRequest& request);
    JobFailure RefuseFirmwareImage(const JobRequest& request);
    void TransferFirmware(const std::vector<uint8_t>& image);
    // Hands an update job (software check, firmware check, software download) to the
    // update requests, or traces that there are none.
    void RequestUpdate(DeviceJob job, bool afterRead = false);
    // The firmware check at the end of a read of the mouse, when an update client is there.
    void CheckFirmwareAfterRead();

    // Device list and profile set-up.
    bool RefreshDeviceList();
    void SelectDeviceType(int deviceType);
    bool OpenSelectedDevice(int deviceType);
    void ProfileSetup();
    void MakeProfileActive(ProfileId profile);
    void RefreshDevicePages(bool again);
    // Records how many identified mice answer now, as the device manager knows it.
    void CountMiceOnline();
    void SetListedDevice(int deviceType, int mode, int online);

    // Writes the mouse owes. Records that the parts of the request's job are owed (before
    // anything is sent); returns the newest record, 0 when the job owes none.
    int NotePendingWrite(const JobRequest& request);
    // Sends what the store records as owed, before anything is read from the mouse, and
    // tells the user. True when nothing was owed or all of it went through.
    bool SendPendingWrites();
    // Tells the user that the owed `parts` went to the mouse, or that they did not.
    void TellPendingWrites(const std::vector<int>& parts, bool sent);
    // The mouse acknowledged `parts` (empty: all of them) stored up to record `upTo`.
    void ForgetPendingWrites(const std::vector<int>& parts, int upTo);

    // Read-back.
    // `readSettings` false: the mouse's settings are not read into the store (the store's
    // profile goes to the mouse instead).
    bool ReadMouseState(bool readSettings = true);
    bool ApplyOnConnect() const;
    bool ReadMouseStateOnReconnect();
    bool ReadDeviceInformation(bool retry, link::ReportFrame& reply);
    void ApplyDeviceInformation(const link::ReportFrame& reply, bool withBattery);
    void ReadSettings();
    void ReadFirmwareVersion();
    void ShowBattery();

    // Notifications and failures.
    void WaitForNotification();
    void HandleNotification(const link::ReportFrame& buffer, int deviceType);
    void HandleDpiStageReport(const link::NotificationDecision& d);
    void HandleLinkUp(int deviceType);
    void HandleLinkDown(int deviceType);
    void OnCommandFailed();

    ProfileId JobProfile() const { return running_.profile; }
    commands::DpiLimits Limits() const;
    bool LightingShown() const;
    void Pause(int ms) const;
    template <typename F>
    void Update(unsigned aspects, F&& change) {
        {
            std::lock_guard<std::mutex> lock(stateMutex_);
            change(state_);
        }
        if (aspects != 0) {
            events_.StateChanged(aspects);
        }
    }

    link::DeviceManager& manager_;
    SettingsDatabase& store_;
    SessionEvents& events_;
    SessionOptions options_;
    ProfileContext profiles_;
    commands::DeviceCommands commands_;
    DeviceJobQueue queue_;
    link::WakeSignal wake_;
    std::atomic<uint64_t> nextTicket_{1};
    // False after an idle wait found nothing to listen to; a request sets it again.
    std::atomic<bool> listening_{true};

    mutable std::mutex stateMutex_;
    DeviceState state_;
    MouseDescription description_;

    // Held while a job or a notification is handled, so that RunJob from another thread
    // never interleaves with the worker. Only the thread holding it touches running_.
    std::mutex jobMutex_;
    RunningJob running_;
    std::mutex idleMutex_;
    std::condition_variable idle_;
    std::mutex updateMutex_;
    UpdateRequests* updateRequests_ = nullptr;
    int outstanding_ = 0;  // posted requests not yet answered
};

}  // namespace whisker::session
