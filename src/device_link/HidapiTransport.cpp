/*
 * Finds real mice through hidapi and talks to them over hidraw directly. hidapi is initialised
 * once per process; if that fails, the transport enumerates nothing. Enumeration holds a
 * process-wide mutex. Opening reads the node's report descriptor first so that writes can be
 * padded to the output report sizes it declares.
 */
#include "device_link/HidapiTransport.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include <mutex>
#include <vector>

#include "device_link/HidrawDevice.h"
#include "device_link/ReportDescriptor.h"

namespace whisker::link {

namespace {

// hidapi keeps process-wide state: initialise it once, keep it for the process.
bool InitialiseHidapi() {
    static std::once_flag once;
    static bool ok = false;
    // call_once runs hid_init exactly once even if several transports are constructed
    // concurrently. Every later transport reuses its result.
    std::call_once(once, [] { ok = hid_init() == 0; });
    return ok;
}

// hidapi does not serialise its enumeration calls.
std::mutex& HidapiMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

HidapiTransport::HidapiTransport() : available_(InitialiseHidapi()) {}

HidapiTransport::~HidapiTransport() = default;

std::vector<HidDeviceInfo> HidapiTransport::Enumerate() {
    std::vector<HidDeviceInfo> list;
    if (!available_) {
        return list;
    }
    std::lock_guard<std::mutex> lock(HidapiMutex());
    hid_device_info* all = hid_enumerate(0, 0);
    for (const hid_device_info* d = all; d != nullptr; d = d->next) {
        // A collection without a path could never be opened, so it is dropped.
        if (d->path == nullptr) {
            continue;
        }
        list.push_back(HidDeviceInfo{d->path, d->vendor_id, d->product_id, d->release_number, d->usage_page,
                                     d->usage, d->interface_number});
    }
    hid_free_enumeration(all);
    return list;
}

std::unique_ptr<HidDevice> HidapiTransport::Open(const std::string& path) {
    // hidapi's hidraw backend names each interface by its node, so the path is the node.
    return OpenHidrawDevice(path, ParseReportDescriptor(ReportDescriptor(path)).output_report_bytes);
}

std::vector<uint8_t> HidapiTransport::ReportDescriptor(const std::string& path) {
    // O_NONBLOCK keeps this short open from waiting. The size is checked against
    // HID_MAX_DESCRIPTOR_SIZE because descriptor.value is a fixed array of that length.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::vector<uint8_t> bytes;
    int size = 0;
    hidraw_report_descriptor descriptor{};
    if (ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        descriptor.size = static_cast<uint32_t>(size);
        if (ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
            bytes.assign(descriptor.value, descriptor.value + descriptor.size);
        }
    }
    ::close(fd);
    return bytes;
}

bool HidapiTransport::AccessDenied(const std::string& path) const {
    // errno is read only after access() has failed, because && short-circuits. EACCES separates
    // "present but forbidden" from a missing node (ENOENT).
    return access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

}  // namespace whisker::link
