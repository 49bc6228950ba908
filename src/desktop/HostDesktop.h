#pragma once

#include <memory>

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
    host::SessionHost& host_;
    DesktopNotifier notifier_;
    std::unique_ptr<BatteryNoticeEvents> battery_;
    SleepWatcher sleep_;
};

}  // namespace whisker::desktop
