/*
 * Runs device jobs one at a time under jobMutex_. PostJob and Execute queue a request and wake the
 * worker, whose Tick takes one job per call; RunJob runs the job inline when no worker is up.
 * RunPending resets running_, dispatches the request, and lets the command hooks keep the first
 * failure in running_.result. Each request counted in outstanding_ ends in Answer, which fires
 * JobFinished, fulfils any waiting promise and lowers the count that WaitIdle waits on. With the
 * queue empty, the worker waits on the device for a report or a wake signal.
 */
#include "session/DeviceSession.h"

#include <algorithm>
#include <chrono>

#include "platform/TraceLog.h"

namespace whisker::session {

namespace {

// Job numbers PostJob, Execute and RunJob accept; IsKnownJob scans this list in order.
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
                commands::CommandHooks{[this](uint8_t command, link::TransactFailure why, bool shown) {
                                           // A factory reset may end before the mouse answers: no failure.
                                           if (command != commands::kCmdFactoryReset &&
                                               command != commands::kCmdLightingControl) {
                                               // Failures of these two commands leave
                                               // running_.result as it is; a shown failure of any
                                               // command still reaches OnCommandFailed.
                                               RecordFailure(command, why);
                                           }
                                           if (shown) {
                                               OnCommandFailed();
                                           }
                                       },
                                       [this] { return StopRequested(); },
                                       [this](int key, int macroId, size_t records) {
                                           events_.MacroRefused(key, macroId, static_cast<int>(records));
                                       }}) {}

DeviceSession::~DeviceSession() {
    // Stopping here ends the worker and answers queued requests before the members they use are
    // destroyed.
    Stop();
}

void DeviceSession::Start() {
    listening_ = true;
    // Reopens a queue that an earlier Stop closed, so a restarted session accepts posts again.
    queue_.Open();
    StartThread(kSleepUntilWoken, true);
}

void DeviceSession::Stop() {
    // Requests posted from now on are answered at once; those queued, after the worker left.
    queue_.Close();
    StopThread(1000);
    // Runs after the worker has left and the queue is closed, so jobs it never took are answered
    // as not run and no new one can slip in.
    AnswerNotRun(queue_.TakeAll());
}

void DeviceSession::Enqueue(PendingJob pending) {
    {
        std::lock_guard<std::mutex> lock(idleMutex_);
        // Counted before posting, so WaitIdle cannot see zero between the post and the answer; the
        // refused path below still lowers the count through Answer.
        ++outstanding_;
    }
    if (!queue_.Post(pending)) {
        Answer(pending, NotRun(pending.request.job, pending.ticket));
        return;
    }
    // Sets listening_ again in case an idle wait cleared it, so MoreWork reports work once the
    // worker is woken.
    listening_ = true;
    Wake();
}

uint64_t DeviceSession::PostJob(JobRequest request) {
    if (!IsKnownJob(request.job)) {
        TraceLog(2, "device job %d does not exist; ignored", static_cast<int>(request.job));
        return 0;
    }
    // Recorded as soon as it is asked for, next to the change the caller has just stored.
    (void)NotePendingWrite(request);
    // Tickets count up from 1, so the 0 returned for a dropped job never names a queued one.
    const uint64_t ticket = nextTicket_++;
    Enqueue(PendingJob{ticket, std::move(request), nullptr});
    return ticket;
}

uint64_t DeviceSession::PostDeviceJob(int job) {
    return PostJob(JobRequest::Of(static_cast<DeviceJob>(job)));
}

JobResult DeviceSession::Execute(JobRequest request) {
    // From the worker itself, queuing and waiting would never finish, because only the worker
    // takes jobs.
    if (!IsRunning() || OnWorkerThread()) {
        return RunJob(std::move(request));
    }
    if (!IsKnownJob(request.job)) {
        TraceLog(2, "device job %d does not exist; ignored", static_cast<int>(request.job));
        return NotRun(request.job, 0);
    }
    auto promise = std::make_shared<std::promise<JobResult>>();
    std::future<JobResult> answer = promise->get_future();
    Enqueue(PendingJob{nextTicket_++, std::move(request), promise});
    // Blocks until RunPending or Stop's AnswerNotRun sets the promise.
    return answer.get();
}

JobResult DeviceSession::RunJob(JobRequest request) {
    // This condition is the opposite of Execute's, so while IsRunning holds steady the two call
    // each other at most once.
    if (IsRunning() && !OnWorkerThread()) {
        // The worker may be asleep on the device with its lock held: hand the job over.
        return Execute(std::move(request));
    }
    if (!IsKnownJob(request.job)) {
        return NotRun(request.job, 0);
    }
    {
        std::lock_guard<std::mutex> lock(idleMutex_);
        // Counted like a posted job, because RunPending always ends in Answer, which lowers the
        // count.
        ++outstanding_;
    }
    return RunPending(PendingJob{nextTicket_++, std::move(request), nullptr});
}

bool DeviceSession::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(idleMutex_);
    // Returns true at once when nothing is outstanding.
    return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return outstanding_ == 0; });
}

JobResult DeviceSession::RunPending(PendingJob pending) {
    JobResult result;
    {
        std::lock_guard<std::mutex> lock(jobMutex_);
        // Reset because RecordFailure and FailJob write only while the result still counts as
        // succeeded; a failure left by the previous job would otherwise stick.
        running_ = RunningJob{};
        running_.result.job = pending.request.job;
        running_.result.ticket = pending.ticket;
        running_.profile = profiles_.CurrentProfile();
        // Aspect 0 sends no StateChanged event; readers see running_job through State, as
        // FirmwareTransferRunning does.
        Update(0, [&](DeviceState& s) { s.running_job = pending.request.job; });
        commands_.BeginJob();
        // PostJob already recorded the owed parts; this call skips parts already owed and mainly
        // returns the newest record number.
        const int pendingUpTo = NotePendingWrite(pending.request);
        if (pendingUpTo != 0) {
            KillPoint("job-start");
        }
        Dispatch(pending.request);
        commands_.EndSnapshot();
        if (commands_.StoreFailed()) {
            // The store's failure goes first: it is why frames were held back, and the
            // user's change did not stay in the store either.
            running_.result.failure = JobFailure::kStore;
            running_.result.command = 0;
            running_.result.detail = commands_.StoreFailure();
        } else if (pendingUpTo != 0 && running_.result.Succeeded()) {
            KillPoint("job-sent");
            const DeviceJob job = pending.request.job;
            // Owed writes are forgotten only after a successful send. An empty list, used for
            // whole-profile jobs, clears every part up to pendingUpTo.
            ForgetPendingWrites(SendsWholeProfile(job) ? std::vector<int>{} : PendingPartsOf(job),
                                pendingUpTo);
        }
        Update(0, [](DeviceState& s) { s.running_job = 0; });
        // Copied out under the lock; Answer runs after it is released, so event handlers and the
        // waiting caller do not hold jobMutex_.
        result = running_.result;
    }
    Answer(pending, result);
    return result;
}

void DeviceSession::Answer(PendingJob& pending, const JobResult& result) {
    // The event comes before the count drops, so when WaitIdle returns true every counted job has
    // already had its JobFinished.
    events_.JobFinished(result);
    if (pending.result) {
        pending.result->set_value(result);
    }
    std::lock_guard<std::mutex> lock(idleMutex_);
    --outstanding_;
    idle_.notify_all();
}

JobResult DeviceSession::NotRun(DeviceJob job, uint64_t ticket) {
    JobResult result;
    result.job = job;
    result.ticket = ticket;
    result.failure = JobFailure::kNotRun;
    return result;
}

void DeviceSession::AnswerNotRun(std::vector<PendingJob> pending) {
    for (PendingJob& p : pending) {
        Answer(p, NotRun(p.request.job, p.ticket));
    }
}

void DeviceSession::RecordFailure(uint8_t command, link::TransactFailure why) {
    JobResult& r = running_.result;
    if (!r.Succeeded()) {
        return;  // the first failure is the one the user hears of
    }
    r.command = command;
    // A failure while stopping is reported as not run, not as a device fault.
    if (StopRequested()) {
        r.failure = JobFailure::kNotRun;
        return;
    }
    switch (why) {
        // A failure with no stated reason still fails the job, as no answer.
        case link::TransactFailure::kNone:
        case link::TransactFailure::kNoAnswer:
            r.failure = JobFailure::kNoAnswer;
            break;
        case link::TransactFailure::kRefused:
            r.failure = JobFailure::kRefused;
            break;
        case link::TransactFailure::kLinkDown:
            r.failure = JobFailure::kLinkDown;
            break;
        case link::TransactFailure::kNoDevice:
            r.failure = JobFailure::kNoDevice;
            break;
        // Any other link reason counts as the device being gone.
        default:
            r.failure = JobFailure::kDeviceGone;
            break;
    }
}

void DeviceSession::FailJob(JobFailure failure) {
    // Like RecordFailure, this keeps the first failure.
    if (running_.result.Succeeded()) {
        running_.result.failure = failure;
    }
}

void DeviceSession::Tick() {
    // Clearing the wake before looking at the queue means a post that arrives after Take signals
    // again, and WaitNotification returns for it.
    wake_.Consume();
    if (std::optional<PendingJob> job = queue_.Take()) {
        RunPending(std::move(*job));
        return;
    }
    if (StopRequested()) {
        return;
    }
    if (!State().device_present) {
        // With no device and an empty queue, MoreWork is false until a post sets listening_ again.
        listening_ = false;
        return;
    }
    WaitForNotification();
}

bool DeviceSession::MoreWork() const {
    return !queue_.Empty() || (listening_ && State().device_present);
}

void DeviceSession::Interrupt() {
    wake_.Signal();
}

void DeviceSession::WaitForNotification() {
    link::ReportFrame buffer{};
    int deviceType = 0;
    // Blocks until the mouse reports, a request arrives or the worker is asked to stop.
    (void)manager_.WaitNotification(buffer, deviceType, wake_);
    if (buffer[0] != 0) {
        std::lock_guard<std::mutex> lock(jobMutex_);
        // Handled under jobMutex_ with a fresh running_, so RunJob on another thread cannot
        // interleave and the hooks record into a clean result.
        running_ = RunningJob{};
        running_.profile = profiles_.CurrentProfile();
        HandleNotification(buffer, deviceType);
        return;
    }
    // A wake signal keeps listening_; returning with neither a report nor a signal is taken as
    // nothing to listen to.
    if (!wake_.IsSignalled()) {
        // Nothing to listen to (no handle): sleep until the next request.
        listening_ = false;
    }
}

int DeviceSession::NotePendingWrite(const JobRequest& request) {
    const std::vector<int> parts = PendingPartsOf(request.job);
    // Returning 0 makes RunPending skip the kill points and the forgetting of owed writes.
    if (parts.empty() || !store_.IsOpened()) {
        return 0;
    }
    int upTo = 0;
    std::vector<int> owed;
    StoreLock lock(store_);
    store_.ListPendingWrites(owed, &upTo);
    // A part already owed (the caller stored it with its change) needs no second record:
    // each one is a commit that waits for the disk.
    bool marked = false;
    for (const int part : parts) {
        if (std::find(owed.begin(), owed.end(), part) == owed.end()) {
            // A single successful mark is enough to re-list.
            marked = store_.MarkPendingWrite(part) || marked;
        }
    }
    if (marked) {
        // Listed again so upTo includes the records just added.
        store_.ListPendingWrites(owed, &upTo);
    }
    return upTo;
}

void DeviceSession::ForgetPendingWrites(const std::vector<int>& parts, int upTo) {
    if (options_.keep_mouse_state) {
        // Runs before the store forgets the writes, so a stop between the two steps leaves them
        // still owed, not lost.
        options_.keep_mouse_state();
    }
    KillPoint("job-kept");
    store_.ClearPendingWrites(parts, upTo);
    KillPoint("job-cleared");
}

DeviceState DeviceSession::State() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return state_;
}

MouseDescription DeviceSession::Description() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return description_;
}

commands::DpiLimits DeviceSession::Limits() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    // All three values are read under one lock, so they come from the same state.
    return commands::DpiLimits{state_.sensor_code, state_.dpi_min, state_.dpi_max};
}

bool DeviceSession::LightingShown() const {
    std::lock_guard<std::mutex> lock(stateMutex_);
    return description_.lightingPageShown;
}

void DeviceSession::CountMiceOnline() {
    int online = 0;
    for (const link::DeviceRecord& r : manager_.Entries()) {
        // Counts every entry with a positive device type that is online, so one mouse seen on
        // several interfaces counts once per entry.
        online += r.device_type > 0 && r.online == link::kOnline ? 1 : 0;
    }
    Update(kStateDeviceList, [&](DeviceState& s) { s.mice_online = online; });
}

void DeviceSession::Pause(int ms) const {
    manager_.Timing().Pause(ms);
}

}  // namespace whisker::session
