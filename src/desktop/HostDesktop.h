#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "desktop/BatteryNoticeEvents.h"
#include "desktop/DesktopNotifier.h"
#include "desktop/SleepWatcher.h"

namespace whisker::host {
class SessionHost;
}

// What a host that watches its mice (the window's) does with the desktop's buses: it
// hears the computer resume (SessionHost::OnComputerResumed, from the sleep watcher's
// thread) and tells the battery notices through the desktop's notifications. Each part
// works without the other; without a bus the program runs as before.
namespace whisker::desktop {

class HostDesktop {
public:
    explicit HostDesktop(host::SessionHost& host);
    ~HostDesktop();  // stops listening before the host goes
    HostDesktop(const HostDesktop&) = delete;
    HostDesktop& operator=(const HostDesktop&) = delete;

    // Whether the resume watch runs (false without a system bus).
    bool WatchesSleep() const { return sleep_.Watching(); }
    DesktopNotifier& Notifier() { return notifier_; }

private:
    // The notices go out on a thread of their own: the device worker never waits for the
    // desktop's notification server.
    void Post(DesktopNotice notice);
    void SendNotices();

    host::SessionHost& host_;
    DesktopNotifier notifier_;
    std::mutex noticesMutex_;
    std::condition_variable noticesWaiting_;
    std::deque<DesktopNotice> notices_;
    bool stopping_ = false;
    std::thread noticeThread_;
    std::unique_ptr<BatteryNoticeEvents> battery_;
    SleepWatcher sleep_;
};

}  // namespace whisker::desktop
