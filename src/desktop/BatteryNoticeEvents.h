#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "desktop/BatteryNotices.h"
#include "desktop/DesktopNotifier.h"
#include "session/SessionEvents.h"

namespace whisker::session {
class DeviceSession;
}

// The battery notices of a host that watches its mice (the window's): listens to the
// session's events, reads the battery of the current mouse when it changed, and shows what
// BatteryNotices calls for through the desktop's notifications, while the preference
// "battery-notices" is on. Runs on the device worker, like every session event.
namespace whisker::desktop {

class BatteryNoticeEvents : public session::SessionEvents {
public:
    struct Hooks {
        // The product's name for a device type.
        std::function<std::string(int deviceType)> product_name;
        // Whether the user wants the notices; asked at each one.
        std::function<bool()> enabled;
        // Where a notice goes: the desktop's notifications, a test's recording.
        std::function<Status(const DesktopNotice&)> show;
    };
    BatteryNoticeEvents(session::DeviceSession& session, Hooks hooks)
        : session_(session), hooks_(std::move(hooks)) {}

    void StateChanged(unsigned aspects) override;
    void JobFinished(const session::JobResult&) override {}
    void Progress(int, int) override {}
    void DpiIndicator(int) override {}
    void MacroRefused(int, int, int) override {}
    void DeviceUnavailable(int) override {}
    void ClosePopups() override {}
    void StopMacroRecording() override {}
    void UpdatePrompt(int) override {}
    void UpdateDialogClosed() override {}

private:
    void Tell(BatteryNotice notice, int deviceType, int level);

    session::DeviceSession& session_;
    Hooks hooks_;
    std::mutex mutex_;
    BatteryNotices notices_;
};

// The notice's texts from the language pack.
DesktopNotice NoticeText(BatteryNotice notice, const std::string& product, int level);

}  // namespace whisker::desktop
