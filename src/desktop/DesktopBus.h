#pragma once

#include <memory>
#include <string>

#include "platform/Error.h"

struct sd_bus;
struct sd_bus_slot;
struct sd_bus_message;

// A connection to one of the desktop's D-Bus buses (sd-bus of libsystemd). The bus is
// found as every D-Bus client finds it: DBUS_SYSTEM_BUS_ADDRESS or the system's socket,
// DBUS_SESSION_BUS_ADDRESS or the user's runtime folder.
namespace whisker::desktop {

enum class BusKind { kSystem, kSession };

struct BusCloser {
    void operator()(sd_bus* bus) const;
};
using BusPtr = std::unique_ptr<sd_bus, BusCloser>;

// "the system bus" or "the session bus", for messages.
const char* BusName(BusKind kind);

// Opens a private connection of this process to the bus.
Result<BusPtr> OpenBus(BusKind kind);

// An error of sd-bus (a negative errno, with the D-Bus error's name and message when
// there is one) with what was being done in front.
Error BusError(const std::string& context, int result, const std::string& busMessage = {});

}  // namespace whisker::desktop
