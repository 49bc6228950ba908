/*
 * Turns a plug event into a job for the device worker. DeviceInterfaceName renders the event as
 * one upper-case identity text, and DeviceChangeMatcher searches that text for each catalogue
 * mode's VID/PID pattern in catalogue order. An arrival also needs the injected node test to
 * accept the node, while a removal needs a device present and the interface suffix &MI_02 after
 * the identity.
 */
#include "device_link/DeviceChange.h"

#include <cctype>
#include <cstdio>

#include "platform/TraceLog.h"

namespace whisker::link {

namespace {

std::string IdentityPattern(int vid, int pid) {
    char text[32];
    // Masking to 16 bits keeps each id at four hex digits, and upper-case hex matches the
    // upper-cased name the pattern is searched in.
    std::snprintf(text, sizeof text, "VID_%04X&PID_%04X", static_cast<unsigned>(vid & 0xFFFF),
                  static_cast<unsigned>(pid & 0xFFFF));
    return text;
}

}  // namespace

std::string DeviceInterfaceName(const DeviceChangeEvent& event) {
    std::string name = "HID#" + IdentityPattern(event.vid, event.pid);
    if (event.interface_number >= 0) {
        char mi[16];
        std::snprintf(mi, sizeof mi, "&MI_%02X", static_cast<unsigned>(event.interface_number & 0xFF));
        name += mi;
    }
    name += "#" + event.node;
    // The whole text is upper-cased, node included, so the upper-case patterns can match;
    // /dev/hidraw3 becomes /DEV/HIDRAW3.
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

DeviceChangeMatcher::DeviceChangeMatcher(std::vector<ModeEntry> modes,
                                         std::function<bool(const std::string& node)> isConfigInterface)
    : modes_(std::move(modes)), isConfigInterface_(std::move(isConfigInterface)) {}

const ModeEntry* DeviceChangeMatcher::FirstMatch(const std::string& name, const char* suffix) const {
    for (const ModeEntry& m : modes_) {
        // A substring test: with suffix "&MI_02" the pattern hits only when the interface number
        // is 2, since an event with interface_number -1 has no MI part at all; with an empty
        // suffix any interface of the product matches.
        if (name.find(IdentityPattern(m.vid, m.pid) + suffix) != std::string::npos) {
            return &m;
        }
    }
    return nullptr;
}

int DeviceChangeMatcher::UpdateUSBDevice(const DeviceChangeEvent& event, bool devicePresent) const {
    const std::string name = DeviceInterfaceName(event);
    TraceLog(2, "UpdateUSBDevice path: %s", name.c_str());
    if (event.kind == DeviceChangeEvent::Kind::kArrival) {
        if (FirstMatch(name, "") == nullptr) {
            return kNoJob;
        }
        // The pointer collection of the same product arrives too; only the configuration
        // interface is worth a rescan.
        return isConfigInterface_ && isConfigInterface_(event.node) ? kJobRescanAndRead : kNoJob;
    }
    if (!devicePresent) {
        return kNoJob;
    }
    return FirstMatch(name, "&MI_02") != nullptr ? kJobRereadAfterRemoval : kNoJob;
}

}  // namespace whisker::link
