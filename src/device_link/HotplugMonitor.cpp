/*
 * Watches udev for hidraw nodes appearing and disappearing, and reports each one through the
 * callback with its vendor id, product id and USB interface number. Start enables the netlink
 * monitor, records the identities of nodes already present, and then starts a thread that polls
 * the monitor socket together with an eventfd. Stop signals the eventfd and joins the thread. A
 * removed node can no longer be asked who it was, so removals take their identity from
 * knownNodes_, and a removal of a node never recorded is dropped. The callback runs on the monitor
 * thread.
 */
#include "device_link/HotplugMonitor.h"

#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace whisker::link {

// HID_ID has the form "bus:vendor:product" in hex, so "0003:00001234:00005678" gives (0x1234,
// 0x5678). Ids above 0xFFFF are rejected.
std::optional<std::pair<uint16_t, uint16_t>> ParseHidId(const char* text) {
    unsigned bus = 0;
    unsigned vid = 0;
    unsigned pid = 0;
    if (text == nullptr || std::sscanf(text, "%x:%x:%x", &bus, &vid, &pid) != 3 || vid > 0xFFFF ||
        pid > 0xFFFF) {
        return std::nullopt;
    }
    return std::make_pair(static_cast<uint16_t>(vid), static_cast<uint16_t>(pid));
}

namespace {

udev_device* AsDevice(void* p) {
    return static_cast<udev_device*>(p);
}

// The interface number of the USB interface above a hidraw node, -1 when it has none.
int InterfaceNumber(udev_device* hidraw) {
    udev_device* usbInterface = udev_device_get_parent_with_subsystem_devtype(hidraw, "usb", "usb_interface");
    const char* number =
        usbInterface ? udev_device_get_sysattr_value(usbInterface, "bInterfaceNumber") : nullptr;
    // sysfs gives bInterfaceNumber in hex, hence base 16: "02" becomes 2.
    return number != nullptr ? static_cast<int>(std::strtol(number, nullptr, 16)) : -1;
}

}  // namespace

HotplugMonitor::~HotplugMonitor() {
    Stop();
}

bool HotplugMonitor::Start(Callback callback) {
    // A second Start while the thread runs changes nothing and fails.
    if (thread_.joinable()) {
        return false;
    }
    udev* u = udev_new();
    if (u == nullptr) {
        return false;
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(u, "udev");
    if (monitor == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        if (monitor != nullptr) {
            udev_monitor_unref(monitor);
        }
        udev_unref(u);
        return false;
    }
    // Stop writes to this eventfd to wake the thread's poll.
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        udev_monitor_unref(monitor);
        udev_unref(u);
        return false;
    }
    udev_ = u;
    callback_ = std::move(callback);
    // Receiving is enabled before this scan, so a node added during the scan still arrives as an
    // event. The scan runs before the thread exists, so knownNodes_ is never touched by two
    // threads at once.
    ScanExisting(u);
    // The thread owns the monitor and releases it when it ends.
    thread_ = std::thread([this, monitor] { Run(monitor, stopFd_); });
    return true;
}

void HotplugMonitor::Stop() {
    if (!thread_.joinable()) {
        return;
    }
    const uint64_t one = 1;
    if (write(stopFd_, &one, sizeof one) < 0) {
        // The thread also ends at its next event; nothing better to do here.
    }
    // The thread is joined before the eventfd is closed, so it never polls a closed descriptor.
    thread_.join();
    close(stopFd_);
    stopFd_ = -1;
    udev_unref(static_cast<udev*>(udev_));
    udev_ = nullptr;
}

void HotplugMonitor::ScanExisting(void* u) {
    udev_enumerate* e = udev_enumerate_new(static_cast<udev*>(u));
    if (e == nullptr) {
        return;
    }
    udev_enumerate_add_match_subsystem(e, "hidraw");
    udev_enumerate_scan_devices(e);
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(e)) {
        udev_device* d = udev_device_new_from_syspath(static_cast<udev*>(u), udev_list_entry_get_name(entry));
        if (d == nullptr) {
            continue;
        }
        // The identity comes from the HID_ID property of the parent hid device, not from the
        // hidraw node.
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(d, "hid", nullptr);
        const auto ids = ParseHidId(hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr);
        const char* node = udev_device_get_devnode(d);
        if (ids && node != nullptr) {
            knownNodes_[node] = Identity{ids->first, ids->second, InterfaceNumber(d)};
        }
        udev_device_unref(d);
    }
    udev_enumerate_unref(e);
}

void HotplugMonitor::Dispatch(void* device) {
    udev_device* d = AsDevice(device);
    const char* action = udev_device_get_action(d);
    const char* node = udev_device_get_devnode(d);
    if (action == nullptr || node == nullptr) {
        return;
    }
    DeviceChangeEvent event;
    event.node = node;
    if (std::strcmp(action, "add") == 0) {
        udev_device* hid = udev_device_get_parent_with_subsystem_devtype(d, "hid", nullptr);
        const auto ids = ParseHidId(hid ? udev_device_get_property_value(hid, "HID_ID") : nullptr);
        // An arrival without a readable HID_ID is neither reported nor remembered, so its later
        // removal is ignored too.
        if (!ids) {
            return;
        }
        knownNodes_[event.node] = Identity{ids->first, ids->second, InterfaceNumber(d)};
        event.kind = DeviceChangeEvent::Kind::kArrival;
    } else if (std::strcmp(action, "remove") == 0) {
        if (knownNodes_.count(event.node) == 0) {
            return;  // never seen: nothing known about it
        }
        event.kind = DeviceChangeEvent::Kind::kRemoval;
    } else {
        return;
    }
    // For an arrival, the entry was just written. For a removal, the stored identity is copied
    // before the entry is erased.
    const Identity& id = knownNodes_[event.node];
    event.vid = id.vid;
    event.pid = id.pid;
    event.interface_number = id.interface_number;
    if (event.kind == DeviceChangeEvent::Kind::kRemoval) {
        knownNodes_.erase(event.node);
    }
    if (callback_) {
        callback_(event);
    }
}

void HotplugMonitor::Run(void* udevMonitor, int stopFd) {
    udev_monitor* monitor = static_cast<udev_monitor*>(udevMonitor);
    pollfd fds[2] = {{udev_monitor_get_fd(monitor), POLLIN, 0}, {stopFd, POLLIN, 0}};
    for (;;) {
        // A signal interruption retries the poll. Any other poll error ends the thread.
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // Stop is checked before device events, so events still queued when Stop is called are
        // discarded.
        if ((fds[1].revents & POLLIN) != 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            if (udev_device* d = udev_monitor_receive_device(monitor)) {
                Dispatch(d);
                udev_device_unref(d);
            }
        }
    }
    udev_monitor_unref(monitor);
}

}  // namespace whisker::link
