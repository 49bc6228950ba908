/*
 * Runs the update agent's work on one background thread. The public calls only queue a task,
 * deduplicated against the tasks still waiting, and wake the thread. Run takes tasks one at a
 * time, and each task records its state in status_ through Change, which notifies the observer
 * after the lock is released. Checks store the version and firmware address that a later download
 * or firmware update then relies on. Only the final firmware transfer is handed to the session's
 * worker.
 */
#include "update/UpdateAgent.h"

#include <algorithm>
#include <chrono>

#include "platform/TraceLog.h"
#include "update/UpdateFolder.h"
#include "update/Versions.h"

namespace whisker::update {

namespace {

// Turns a session job result into an UpdateProblem. kNone returns an empty problem, which counts
// as success. The three listed failures keep their meaning, and any other failure becomes
// kTransfer with the job's own description as detail.
UpdateProblem FromJob(const session::JobResult& result) {
    UpdateProblem problem;
    switch (result.failure) {
        case session::JobFailure::kNone:
            return problem;
        case session::JobFailure::kNeedsCable:
            problem.error = UpdateError::kNeedsCable;
            break;
        case session::JobFailure::kDeviceChanged:
            problem.error = UpdateError::kDeviceChanged;
            break;
        case session::JobFailure::kImageTooLarge:
            problem.error = UpdateError::kTooLarge;
            break;
        default:
            problem.error = UpdateError::kTransfer;
            break;
    }
    problem.detail = "firmware transfer: " + result.Describe();
    return problem;
}

}  // namespace

// thread_ is the last member declared, so the mutex, queue, settings and http_ all exist before
// Run starts. The agent is registered with the session only after the thread is running.
UpdateAgent::UpdateAgent(session::DeviceSession& session, link::DeviceManager& manager,
                         session::SessionEvents& events, UpdateSettings settings)
    : session_(session),
      manager_(manager),
      events_(events),
      settings_(std::move(settings)),
      http_(settings_.http),
      thread_([this] { Run(); }) {
    // A download killed with the last window left its partial file behind.
    RemoveAbandonedPartials(settings_.download_folder);
    session_.SetUpdateRequests(this);
}

// Detaching first stops new requests from the worker. stop_ is set under the lock so Run's wait
// predicate sees it. cancel_ asks a running check or download to give up, and join then waits for
// that task to return.
UpdateAgent::~UpdateAgent() {
    session_.SetUpdateRequests(nullptr);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
    }
    cancel_ = true;
    wake_.notify_all();
    thread_.join();
}

void UpdateAgent::SetObserver(UpdateObserver* observer) {
    std::lock_guard<std::mutex> lock(observerMutex_);
    observer_ = observer;
}

void UpdateAgent::CheckSoftware() {
    Queue(Task::kCheckSoftware);
}

void UpdateAgent::CheckFirmware(bool asked) {
    Queue(asked ? Task::kCheckFirmwareAsked : Task::kCheckFirmware);
}

void UpdateAgent::DownloadSoftware() {
    Queue(Task::kDownloadSoftware);
}

void UpdateAgent::UpdateFirmware() {
    Queue(Task::kUpdateFirmware);
}

// Unlike the destructor, this leaves stop_ alone, so later requests still queue. Waking idle_ lets
// a WaitIdle caller re-test its predicate, which stays false until the running task ends.
void UpdateAgent::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.clear();
    }
    cancel_ = true;
    idle_.notify_all();
}

// Jobs not listed here are ignored. A firmware check that follows a read is dropped unless the
// settings enable check_after_read. Every other request goes straight to the queue.
void UpdateAgent::RequestUpdateJob(session::DeviceJob job, bool afterRead) {
    switch (job) {
        case session::kJobSoftwareCheck:
            CheckSoftware();
            break;
        case session::kJobFirmwareCheck:
            if (afterRead && !settings_.check_after_read) {
                TraceLog(2, "update: no firmware check after the read in this world");
                break;
            }
            CheckFirmware(false);
            break;
        case session::kJobSoftwareDownload:
            DownloadSoftware();
            break;
        default:
            break;
    }
}

UpdateStatus UpdateAgent::Status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

// Returns true at once when the queue is empty and no task is running. Run and Cancel are what
// wake it.
bool UpdateAgent::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [this] { return queue_.empty() && !running_; });
}

// Duplicates are looked for only among waiting tasks, not the running one, so a CheckSoftware
// arriving during a software check queues a second check. After stop_, requests are dropped
// silently.
void UpdateAgent::Queue(Task task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_ || std::find(queue_.begin(), queue_.end(), task) != queue_.end()) {
            return;
        }
        queue_.push_back(task);
        status_.busy = true;
    }
    wake_.notify_all();
}

void UpdateAgent::Run() {
    for (;;) {
        Task task{};
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // The predicate guards against spurious wakeups. Once stop_ is set, tasks still in the
            // queue are abandoned.
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_) {
                return;
            }
            task = queue_.front();
            queue_.pop_front();
            running_ = true;
        }
        // Resetting cancel_ here means a Cancel aimed at the previous task does not abort this
        // one.
        cancel_ = false;
        RunTask(task);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            running_ = false;
            // busy stays true when more tasks wait, so the front end sees no idle gap between
            // them.
            status_.busy = !queue_.empty();
        }
        Changed();
        idle_.notify_all();
    }
}

void UpdateAgent::RunTask(Task task) {
    switch (task) {
        case Task::kCheckSoftware:
            RunSoftwareCheck(true);
            break;
        case Task::kCheckFirmwareAsked:
            RunFirmwareCheck(true);
            break;
        case Task::kCheckFirmware:
            RunFirmwareCheck(false);
            break;
        case Task::kDownloadSoftware:
            RunSoftwareDownload();
            break;
        case Task::kUpdateFirmware:
            RunFirmwareUpdate();
            break;
    }
}

// The callback runs while observerMutex_ is held, so SetObserver(nullptr) cannot return while a
// notification is still in flight.
void UpdateAgent::Changed() {
    std::lock_guard<std::mutex> lock(observerMutex_);
    if (observer_ != nullptr) {
        observer_->UpdateStatusChanged();
    }
}

void UpdateAgent::Progress(int textId, int percent) {
    events_.Progress(textId, percent);
}

// The Change call fires UpdateStatusChanged with last already filled in, and then UpdateFinished
// follows, so an observer reading Status() sees the outcome.
void UpdateAgent::Finish(UpdateKind kind, UpdateProblem problem, std::string packagePath) {
    Change([&](UpdateStatus& s) {
        s.last.ended = true;
        s.last.kind = kind;
        s.last.problem = std::move(problem);
        s.last.package_path = std::move(packagePath);
    });
    std::lock_guard<std::mutex> lock(observerMutex_);
    if (observer_ != nullptr) {
        observer_->UpdateFinished(kind);
    }
}

void UpdateAgent::RunSoftwareCheck(bool prompt) {
    Change([](UpdateStatus& s) { s.software.state = CheckState::kChecking; });
    const VersionCheck check = CheckSoftwareVersion(http_, settings_, &cancel_);
    Change([&](UpdateStatus& s) {
        if (check.outcome == VersionCheck::Outcome::kFailed) {
            s.software.state = CheckState::kFailed;
            s.software.problem = check.problem;
            return;
        }
        s.software.state =
            check.outcome == VersionCheck::Outcome::kNewer ? CheckState::kNewer : CheckState::kUpToDate;
        s.software.server_version = check.server_version;
        // A successful check clears any problem left by an earlier failed one.
        s.software.problem = {};
    });
    if (prompt && check.outcome == VersionCheck::Outcome::kNewer) {
        events_.UpdatePrompt(static_cast<int>(UpdateKind::kSoftware));
    }
}

// When no device is present, target stays default-constructed but is still stored in status.
// firmware_base_override, when set, replaces the product's firmware address from the session
// description.
void UpdateAgent::RunFirmwareCheck(bool asked) {
    const session::DeviceState state = session_.State();
    const std::optional<link::DeviceRecord> device = manager_.CurrentDevice();
    session::FirmwareTarget target;
    if (device) {
        target = session::FirmwareTarget{device->device_type, device->vid, device->pid, device->mode};
    }
    std::string base = settings_.firmware_base_override;
    if (base.empty()) {
        base = session_.Description().firmwareUrl;
    }
    Change([&](UpdateStatus& s) {
        s.firmware.state = CheckState::kChecking;
        s.firmware_target = target;
        s.firmware_base = base;
    });
    VersionCheck check;
    // Without a device, or without a known firmware text, the server is never asked and check
    // carries only the kNoDevice problem.
    if (!device || !state.device_present || state.firmware_text.empty()) {
        check.problem = UpdateProblem{UpdateError::kNoDevice, "no mouse with a known firmware version"};
    } else {
        check = CheckFirmwareVersion(http_, base, state.firmware_text, &cancel_);
    }
    bool offer = false;
    Change([&](UpdateStatus& s) {
        if (check.outcome == VersionCheck::Outcome::kFailed) {
            s.firmware.state = CheckState::kFailed;
            s.firmware.problem = check.problem;
            s.firmware.server_version.clear();
            return;
        }
        s.firmware.problem = {};
        s.firmware.server_version = check.server_version;
        s.firmware.state = CheckState::kUpToDate;
        if (check.outcome == VersionCheck::Outcome::kNewer) {
            s.firmware.state = CheckState::kNewer;
            // For example, device type 1001 with server version "106" gives "1001:106". prompted_
            // is changed inside Change, so it is guarded by mutex_.
            const std::string key = std::to_string(target.device_type) + ":" + check.server_version;
            // insert runs before the asked test, so a check the user asked for also marks the key,
            // and the next automatic check for that version stays quiet.
            offer = prompted_.insert(key).second || asked;
        }
    });
    if (offer) {
        events_.UpdatePrompt(static_cast<int>(UpdateKind::kFirmware));
    }
}

// A download without a prior newer result runs a software check first, without prompting, and then
// re-reads the status that check wrote.
void UpdateAgent::RunSoftwareDownload() {
    if (Status().software.state != CheckState::kNewer) {
        RunSoftwareCheck(false);
    }
    const UpdateStatus status = Status();
    if (status.software.state != CheckState::kNewer) {
        UpdateProblem problem = status.software.problem;
        // A failed check keeps its own problem. An up-to-date result has an Ok problem, which is
        // replaced with kNothingNewer.
        if (problem.Ok()) {
            problem = UpdateProblem{UpdateError::kNothingNewer, "no newer software version"};
        }
        Finish(UpdateKind::kSoftware, problem);
        return;
    }
    const FetchedSoftware fetched = FetchSoftware(
        http_, settings_, status.software.server_version,
        [this](int text, int percent) { Progress(text, percent); }, &cancel_);
    if (fetched.problem.Ok()) {
        Progress(kTextFinished, 100);
    }
    Finish(UpdateKind::kSoftware, fetched.problem, fetched.package_path);
}

// No new check is run here: the version, target and base all come from the last firmware check
// stored in status.
void UpdateAgent::RunFirmwareUpdate() {
    const UpdateStatus status = Status();
    if (status.firmware.state != CheckState::kNewer) {
        Finish(UpdateKind::kFirmware,
               UpdateProblem{UpdateError::kNothingNewer, "no newer firmware was found"});
        return;
    }
    const session::FirmwareTarget& target = status.firmware_target;
    // The mouse must still be the one the check saw, over its cable; the worker checks
    // again right before the transfer.
    const std::optional<link::DeviceRecord> device = manager_.CurrentDevice();
    if (!device) {
        Finish(UpdateKind::kFirmware, UpdateProblem{UpdateError::kNoDevice, "no mouse is connected"});
        return;
    }
    if (device->mode != kModeUsbCable) {
        Finish(UpdateKind::kFirmware,
               UpdateProblem{UpdateError::kNeedsCable, "the mouse is on its receiver"});
        return;
    }
    // The whole target is compared, including vid, pid and mode, so plugging in a different mouse
    // of the same type is still refused.
    if (session::FirmwareTarget{device->device_type, device->vid, device->pid, device->mode} != target) {
        Finish(UpdateKind::kFirmware,
               UpdateProblem{UpdateError::kDeviceChanged, "the mouse changed since the firmware check"});
        return;
    }
    FetchedFirmware fetched = FetchFirmware(
        http_, settings_, status.firmware_base, status.firmware.server_version, target,
        [this](int text, int percent) { Progress(text, percent); }, &cancel_);
    if (!fetched.problem.Ok()) {
        Finish(UpdateKind::kFirmware, fetched.problem);
        return;
    }
    TraceLog(2, "update: firmware %s verified for device type %d, transferring",
             status.firmware.server_version.c_str(), target.device_type);
    // cancel_ is not passed to Execute, so Cancel and the destructor cannot stop a transfer once
    // it has started.
    const session::JobResult result =
        session_.Execute(session::JobRequest::FirmwareUpdate(std::move(fetched.image), target));
    UpdateProblem problem = FromJob(result);
    if (problem.Ok()) {
        Progress(kTextFinished, 100);
        // The mouse now runs another version: the next read checks again.
        Change([](UpdateStatus& s) {
            // Resetting to kUnknown means UpdateFirmware will refuse until a new check finds
            // something newer.
            s.firmware.state = CheckState::kUnknown;
            s.firmware.server_version.clear();
        });
    }
    Finish(UpdateKind::kFirmware, problem);
}

}  // namespace whisker::update
