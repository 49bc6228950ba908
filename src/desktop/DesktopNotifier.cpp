/*
 * Sends notices by calling Notify on the session bus's notification service and remembers the
 * returned id. The next Notify uses that id to replace the notice, and Close uses it to withdraw
 * it. Show and Close hold mutex_ for the whole bus call. Connect runs under that lock and opens
 * the bus lazily, and a failed Notify drops the connection so the next Show reconnects.
 */
#include "desktop/DesktopNotifier.h"

#include <systemd/sd-bus.h>

namespace whisker::desktop {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kAppName = "Whisker";
constexpr int32_t kServerDefaultTimeout = -1;
constexpr uint8_t kUrgencyNormal = 1;
constexpr uint8_t kUrgencyCritical = 2;

// Frees whatever sd_bus_call_method stored in the error, on every return path. Text prefers the
// message to the error name.
struct BusErrorHolder {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    ~BusErrorHolder() { sd_bus_error_free(&error); }
    std::string Text() const {
        return error.message != nullptr ? error.message : (error.name != nullptr ? error.name : "");
    }
};

}  // namespace

Status DesktopNotifier::Connect() {
    if (bus_) {
        return {};
    }
    Result<BusPtr> bus = OpenBus(BusKind::kSession);
    if (!bus) {
        return bus.Failure();
    }
    bus_ = std::move(*bus);
    return {};
}

Status DesktopNotifier::Show(const DesktopNotice& notice) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (Status connected = Connect(); !connected) {
        return connected.Prefix("desktop notification");
    }
    BusErrorHolder error;
    sd_bus_message* reply = nullptr;
    // Arguments follow "susssasa{sv}i": app name, the id to replace (0 asks for a new notice),
    // icon, summary and body. Then come an empty action array, a hints dictionary whose one entry
    // is urgency as a byte, and the server's default timeout.
    const int r = sd_bus_call_method(
        bus_.get(), kService, kPath, kInterface, "Notify", &error.error, &reply, "susssasa{sv}i", kAppName,
        shownId_, notice.icon.c_str(), notice.summary.c_str(), notice.body.c_str(), 0, 1, "urgency", "y",
        notice.urgent ? kUrgencyCritical : kUrgencyNormal, kServerDefaultTimeout);
    if (r < 0) {
        bus_.reset();  // a server or bus that went away: connect again next time
        return BusError("desktop notification", r, error.Text());
    }
    uint32_t id = 0;
    // The reply carries the new notice's id. The reply is released whether or not reading it
    // succeeded.
    const int read = sd_bus_message_read(reply, "u", &id);
    sd_bus_message_unref(reply);
    if (read < 0) {
        return BusError("desktop notification: the server's answer", read);
    }
    shownId_ = id;
    return {};
}

Status DesktopNotifier::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Close never connects; without a connection or a shown notice there is nothing to close.
    if (shownId_ == 0 || !bus_) {
        return {};
    }
    BusErrorHolder error;
    const int r = sd_bus_call_method(bus_.get(), kService, kPath, kInterface, "CloseNotification",
                                     &error.error, nullptr, "u", shownId_);
    // The id is forgotten even when the call failed, so the next Show does not ask to replace it.
    shownId_ = 0;
    if (r < 0) {
        return BusError("closing the desktop notification", r, error.Text());
    }
    return {};
}

uint32_t DesktopNotifier::ShownId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shownId_;
}

}  // namespace whisker::desktop
