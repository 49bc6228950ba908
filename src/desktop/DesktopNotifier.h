#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "desktop/DesktopBus.h"

// The desktop's notifications (org.freedesktop.Notifications on the session bus) as the
// application "Whisker" sends them. One notice shows at a time: each new one replaces the
// one shown before (its id goes as replaces_id), so a user never collects a stack of them.
// Safe to call from any thread; each call is one synchronous method call on a connection
// opened at the first notice (and again after a failure).
namespace whisker::desktop {

struct DesktopNotice {
    std::string summary;
    std::string body;
    std::string icon;  // a themed icon name or an absolute file path; empty for none
    bool urgent = false;
};

class DesktopNotifier {
public:
    DesktopNotifier() = default;
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows `notice` in place of the one shown before.
    Status Show(const DesktopNotice& notice);
    // Takes the notice shown off the screen; nothing when none shows.
    Status Close();
    // The server's id of the notice shown last; 0 before the first.
    uint32_t ShownId() const;

private:
    Status Connect();

    mutable std::mutex mutex_;
    BusPtr bus_;
    uint32_t shownId_ = 0;
};

}  // namespace whisker::desktop
