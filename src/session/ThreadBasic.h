#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A worker thread that calls one virtual tick again and again until it is stopped.
// Between ticks it sleeps: for its interval, or, with an interval below zero, until it is
// woken or the derived class says more work is waiting. A derived class must stop the
// thread in its own destructor: the tick is a virtual call into it.
namespace whisker::session {

inline constexpr int kSleepUntilWoken = -1;

class CThreadBasic {
public:
    CThreadBasic() = default;
    virtual ~CThreadBasic();
    CThreadBasic(const CThreadBasic&) = delete;
    CThreadBasic& operator=(const CThreadBasic&) = delete;

    // Starts the thread: with `loop` the tick runs again after each sleep, otherwise once.
    // False when it is already running.
    bool StartThread(int intervalMs, bool loop);
    // Asks the thread to leave, wakes it and waits for it. A tick is never cut off: one
    // still running after `traceAfterMs` is traced and then waited for, because the
    // object must outlive its thread.
    void StopThread(int traceAfterMs = 1000);
    bool IsRunning() const;
    // Whether the calling thread is this worker.
    bool OnWorkerThread() const;
    // True once StopThread has been called, until the thread starts again; a long tick
    // checks it at its safe points.
    bool StopRequested() const;
    // Milliseconds of the steady clock when the thread started.
    uint32_t StartTick() const;

protected:
    virtual void Tick() = 0;
    // Whether the thread should tick again at once instead of sleeping. Called with the
    // thread's own lock held: it may take the derived class's locks, never call back in.
    virtual bool MoreWork() const { return false; }
    // Called by Wake and StopThread from the calling thread: a derived class whose tick
    // blocks on something else (a device read) breaks that wait here.
    virtual void Interrupt() {}
    // Cuts the current sleep short, so that new work starts at once.
    void Wake();

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::thread thread_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool finished_ = true;
    bool woken_ = false;
    int intervalMs_ = 2;
    bool loop_ = true;
    uint32_t startTick_ = 0;
};

}  // namespace whisker::session
