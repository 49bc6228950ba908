#pragma once

#include <functional>
#include <thread>

#include "desktop/DesktopBus.h"

// Tells when the computer has resumed from sleep: logind's PrepareForSleep(false) on the
// system bus (org.freedesktop.login1.Manager).
//
// Contract: Start subscribes on the caller's thread (the subscription is in place when it
// returns) and then hands the connection to a thread of its own, which sleeps in poll on
// the bus's descriptor and a stop descriptor: no timer, no wake-up while nothing happens.
// The handler runs on that thread, once per resume; it must return soon and may post work
// anywhere (it must not call Stop). Stop (also the destructor) wakes the thread, joins it
// and closes the connection; after it returns the handler is never called again.
// Without a system bus (a container, a test) Start says so once in the trace log and
// returns the error; the program goes on without it.
namespace whisker::desktop {

class SleepWatcher {
public:
    using ResumedHandler = std::function<void()>;

    SleepWatcher() = default;
    ~SleepWatcher();
    SleepWatcher(const SleepWatcher&) = delete;
    SleepWatcher& operator=(const SleepWatcher&) = delete;

    Status Start(ResumedHandler onResumed);
    void Stop();
    bool Watching() const { return thread_.joinable(); }

private:
    friend struct SleepSignal;
    void Run();

    BusPtr bus_;
    sd_bus_slot* match_ = nullptr;
    int stopFd_ = -1;
    ResumedHandler onResumed_;
    std::thread thread_;
};

}  // namespace whisker::desktop
