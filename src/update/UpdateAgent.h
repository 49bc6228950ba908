#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "device_link/DeviceManager.h"
#include "session/DeviceSession.h"
#include "session/SessionEvents.h"
#include "update/UpdateFlow.h"
#include "update/UpdateSettings.h"

// The window's update client. Checks, downloads and firmware updates run one at a time
// on the agent's own thread, so a slow or stalled server never holds up a mouse job; only
// the transfer of a verified image goes to the device worker (job 27), bound to the mouse
// the firmware check saw. The session hands it its update jobs (23, 24, 26).
//
// It tells its front end through the session's events (progress of every stage, and
// UpdatePrompt when a check found a newer version the user should be asked about) and
// through its observer (status changed, a download or update finished).
namespace whisker::update {

enum class CheckState { kUnknown, kChecking, kUpToDate, kNewer, kFailed };

struct UpdateStatus {
    struct Side {
        CheckState state = CheckState::kUnknown;
        std::string server_version;  // of the last successful check
        UpdateProblem problem;       // of the last failed check
    };
    Side software;
    Side firmware;
    // What the firmware check saw: the mouse and its product's firmware address.
    session::FirmwareTarget firmware_target;
    std::string firmware_base;
    bool busy = false;  // a check, download or update runs or waits
    // The last download or firmware update that ended.
    struct Outcome {
        bool ended = false;
        UpdateKind kind = UpdateKind::kSoftware;
        UpdateProblem problem;
        std::string package_path;  // software: the verified package
    };
    Outcome last;
};

class UpdateObserver {
public:
    virtual ~UpdateObserver() = default;
    // Both are called on the agent's thread; read Status() for the details.
    virtual void UpdateStatusChanged() = 0;
    virtual void UpdateFinished(UpdateKind kind) = 0;
};

class UpdateAgent : public session::UpdateRequests {
public:
    // `events`: the session's events hub, which carries the progress and the prompts.
    UpdateAgent(session::DeviceSession& session, link::DeviceManager& manager, session::SessionEvents& events,
                UpdateSettings settings);
    // Detaches from the session, cancels a running download and waits for the thread
    // (a transfer to the mouse runs to its end first).
    ~UpdateAgent() override;
    UpdateAgent(const UpdateAgent&) = delete;
    UpdateAgent& operator=(const UpdateAgent&) = delete;

    // Any thread; null to stop telling.
    void SetObserver(UpdateObserver* observer);

    // Any thread. Each queues its task, unless the same one already waits.
    // The software check prompts when the server has a newer version.
    void CheckSoftware();
    // `asked`: the user asked, so a newer version prompts every time; the check after a
    // read of the mouse prompts once per product and version in a run.
    void CheckFirmware(bool asked);
    // The newer software version: downloaded, verified and unpacked; never run.
    void DownloadSoftware();
    // The newer firmware of the last check: downloaded, verified and transferred to the
    // mouse the check saw, over its cable.
    void UpdateFirmware();
    // Stops the download that runs and drops what waits; a transfer to the mouse is not
    // interrupted.
    void Cancel();

    UpdateStatus Status() const;
    const UpdateSettings& Settings() const { return settings_; }
    // Waits until nothing runs or waits; false when `timeoutMs` passed first.
    bool WaitIdle(int timeoutMs);

    // From the device worker: 23 checks the software, 24 the firmware (after a read only
    // when the settings allow it), 26 downloads.
    void RequestUpdateJob(session::DeviceJob job, bool afterRead) override;

private:
    enum class Task {
        kCheckSoftware,
        kCheckFirmwareAsked,
        kCheckFirmware,
        kDownloadSoftware,
        kUpdateFirmware
    };

    void Queue(Task task);
    void Run();
    void RunTask(Task task);
    void RunSoftwareCheck(bool prompt);
    void RunFirmwareCheck(bool asked);
    void RunSoftwareDownload();
    void RunFirmwareUpdate();
    void Finish(UpdateKind kind, UpdateProblem problem, std::string packagePath = {});
    void Progress(int textId, int percent);
    void Changed();
    template <typename F>
    void Change(F&& change) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change(status_);
        }
        Changed();
    }

    session::DeviceSession& session_;
    link::DeviceManager& manager_;
    session::SessionEvents& events_;
    const UpdateSettings settings_;
    HttpClient http_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Task> queue_;
    bool running_ = false;
    bool stop_ = false;
    UpdateStatus status_;
    std::set<std::string> prompted_;  // "<device type>:<version>" offered in this run
    std::atomic<bool> cancel_{false};

    std::mutex observerMutex_;
    UpdateObserver* observer_ = nullptr;

    std::thread thread_;
};

}  // namespace whisker::update
