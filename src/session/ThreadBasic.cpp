/*
 * Runs the worker loop: StartThread sets the flags under mutex_ and launches Run, which ticks and
 * then sleeps on wake_. The sleep ends when the interval passes, Wake sets woken_, MoreWork
 * reports work, or a stop clears running_. StopThread clears running_, notifies, calls Interrupt,
 * then waits on done_ for finished_ only to trace a slow tick before joining.
 */
#include "session/ThreadBasic.h"

#include <chrono>

#include "platform/TraceLog.h"

namespace whisker::session {

namespace {

uint32_t SteadyMilliseconds() {
    using namespace std::chrono;
    // The count is cut to 32 bits and wraps after about 49.7 days; unsigned differences still come
    // out right.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

CThreadBasic::~CThreadBasic() {
    StopThread();
}

bool CThreadBasic::StartThread(int intervalMs, bool loop) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A thread that has ended Run is still joinable, so a restart needs StopThread first.
    if (thread_.joinable()) {
        return false;
    }
    intervalMs_ = intervalMs;
    loop_ = loop;
    startTick_ = SteadyMilliseconds();
    running_ = true;
    stopRequested_ = false;
    finished_ = false;
    woken_ = false;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void CThreadBasic::StopThread(int traceAfterMs) {
    // The thread is moved out under the lock and joined after unlocking, because Run needs mutex_
    // to set finished_.
    std::thread leaving;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!thread_.joinable()) {
            return;
        }
        running_ = false;
        stopRequested_ = true;
        wake_.notify_all();
    }
    Interrupt();
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait only decides whether to trace; the join waits for the thread anyway.
        if (!done_.wait_for(lock, std::chrono::milliseconds(traceAfterMs), [this] { return finished_; })) {
            TraceLog(2, "worker still busy after %d ms; waiting for its job to end", traceAfterMs);
        }
        leaving.swap(thread_);
    }
    leaving.join();
}

bool CThreadBasic::IsRunning() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool CThreadBasic::OnWorkerThread() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

bool CThreadBasic::StopRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopRequested_;
}

uint32_t CThreadBasic::StartTick() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return startTick_;
}

void CThreadBasic::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
        wake_.notify_all();
    }
    Interrupt();
}

void CThreadBasic::Run() {
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // When StopThread comes before the first check, no tick runs.
            if (!running_) {
                break;
            }
        }
        Tick();
        std::unique_lock<std::mutex> lock(mutex_);
        // With loop false Run ends after one tick, but running_ stays true until StopThread.
        if (!loop_) {
            break;
        }
        const auto ready = [this] { return !running_ || woken_ || MoreWork(); };
        if (intervalMs_ < 0) {
            wake_.wait(lock, ready);
        } else {
            // An interval of 0 ticks again at once.
            wake_.wait_for(lock, std::chrono::milliseconds(intervalMs_), ready);
        }
        // A Wake during a tick is seen by the predicate at once; clearing woken_ makes one Wake
        // give one extra tick.
        woken_ = false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    done_.notify_all();
}

}  // namespace whisker::session
