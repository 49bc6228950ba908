/*
 * Opens sd-bus connections and turns their negative errno results into Error values with context;
 * the closer flushes pending messages before dropping the connection.
 */
#include "desktop/DesktopBus.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace whisker::desktop {

void BusCloser::operator()(sd_bus* bus) const {
    sd_bus_flush_close_unref(bus);
}

const char* BusName(BusKind kind) {
    return kind == BusKind::kSystem ? "the system bus" : "the session bus";
}

Result<BusPtr> OpenBus(BusKind kind) {
    sd_bus* bus = nullptr;
    const int r = kind == BusKind::kSystem ? sd_bus_open_system(&bus) : sd_bus_open_user(&bus);
    if (r < 0) {
        return BusError(std::string("connecting to ") + BusName(kind), r);
    }
    return BusPtr(bus);
}

Error BusError(const std::string& context, int result, const std::string& busMessage) {
    // sd-bus results are negative errno values, hence the negation. A D-Bus error message, when
    // given, is used instead of the errno text. Every error is kUnavailable.
    std::string message = busMessage.empty() ? std::strerror(-result) : busMessage;
    return Error(ErrorCode::kUnavailable, message).Prefix(context);
}

}  // namespace whisker::desktop
