#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A worker thread that calls one virtual tick, then sleeps for its interval, until it is
// stopped. A derived class must stop the thread in its own destructor: the tick is a
// virtual call into it.
namespace whisker::session {

class CThreadBasic {
public:
    CThreadBasic() = default;
    virtual ~CThreadBasic();
    CThreadBasic(const CThreadBasic&) = delete;
    CThreadBasic& operator=(const CThreadBasic&) = delete;

    // Starts the thread: with `loop` the tick runs every `intervalMs`, otherwise once.
    // False when it is already running.
    bool StartThread(int intervalMs, bool loop);
    // Asks the thread to leave and waits for it. A tick that is still running after
    // `waitMs` is traced and then still waited for: the object must outlive its thread.
    void StopThread(int waitMs = 1000);
    bool IsRunning() const;
    // Milliseconds of the steady clock when the thread started.
    uint32_t StartTick() const;

protected:
    virtual void Tick() = 0;
    // Cuts the current sleep short, so that new work starts at once.
    void Wake();

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::thread thread_;
    bool running_ = false;
    bool finished_ = true;
    bool woken_ = false;
    int interval_ms_ = 2;
    bool loop_ = true;
    uint32_t start_tick_ = 0;
};

}  // namespace whisker::session
