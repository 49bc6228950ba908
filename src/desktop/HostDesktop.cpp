/*
 * Wires a session host to the desktop. Battery notices from BatteryNoticeEvents are queued by Post
 * and sent by a dedicated thread through the notifier, and the sleep watcher calls the host back
 * on resume. The constructor starts the sending thread before the listener is registered, and the
 * destructor removes the listener before stopping that thread.
 */
#include "desktop/HostDesktop.h"

#include "host/SessionHost.h"
#include "platform/TraceLog.h"
#include "settings/Preferences.h"

namespace whisker::desktop {

HostDesktop::HostDesktop(host::SessionHost& host) : host_(host) {
    BatteryNoticeEvents::Hooks hooks;
    hooks.product_name = [&host](int deviceType) { return host.ProductName(deviceType); };
    // The preference is read at each notice, so turning it off applies without restarting.
    hooks.enabled = [] { return settings::ReadPreference(settings::PreferenceId::kBatteryNotices); };
    hooks.show = [this](const DesktopNotice& notice) {
        Post(notice);
        return Status();
    };
    noticeThread_ = std::thread([this] { SendNotices(); });
    battery_ = std::make_unique<BatteryNoticeEvents>(host.Session(), std::move(hooks));
    host_.Events().AddListener(battery_.get());
    (void)sleep_.Start([&host] { host.OnComputerResumed(); });
}

HostDesktop::~HostDesktop() {
    // The resume callback and the battery listener both reach into the host, so they are stopped
    // before the notice thread is told to end.
    sleep_.Stop();
    host_.Events().RemoveListener(battery_.get());
    {
        std::lock_guard<std::mutex> lock(noticesMutex_);
        stopping_ = true;
    }
    noticesWaiting_.notify_one();
    noticeThread_.join();
}

void HostDesktop::Post(DesktopNotice notice) {
    {
        std::lock_guard<std::mutex> lock(noticesMutex_);
        notices_.push_back(std::move(notice));
    }
    noticesWaiting_.notify_one();
}

void HostDesktop::SendNotices() {
    std::unique_lock<std::mutex> lock(noticesMutex_);
    for (;;) {
        noticesWaiting_.wait(lock, [this] { return stopping_ || !notices_.empty(); });
        // Notices still queued when stopping are dropped, not sent.
        if (stopping_) {
            return;
        }
        DesktopNotice notice = std::move(notices_.front());
        notices_.pop_front();
        // The lock is released during Show, so Post never waits for the bus call.
        lock.unlock();
        if (Status shown = notifier_.Show(notice); !shown) {
            TraceLog(1, "battery notice not shown: %s", shown.Message().c_str());
        }
        lock.lock();
    }
}

}  // namespace whisker::desktop
