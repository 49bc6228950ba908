#include "device_link/HidapiTransport.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

#include "device_link/ReportDescriptor.h"

namespace whisker::link {

namespace {

// hidapi keeps process-wide state: initialise it once, keep it for the process.
bool InitialiseHidapi() {
    static std::once_flag once;
    static bool ok = false;
    std::call_once(once, [] { ok = hid_init() == 0; });
    return ok;
}

// hidapi serialises nothing between its enumeration and opening calls.
std::mutex& HidapiMutex() {
    static std::mutex m;
    return m;
}

class HidapiDevice : public HidDevice {
public:
    HidapiDevice(hid_device* device, std::map<uint8_t, size_t> outputSizes)
        : device_(device), output_sizes_(std::move(outputSizes)) {}
    ~HidapiDevice() override { hid_close(device_); }
    HidapiDevice(const HidapiDevice&) = delete;
    HidapiDevice& operator=(const HidapiDevice&) = delete;

    int Write(const uint8_t* data, size_t length) override {
        if (data == nullptr || length == 0) {
            return -1;
        }
        // Firmware expects whole reports, as other systems deliver them.
        const std::vector<uint8_t> report = PadOutputReport(data, length, output_sizes_);
        return hid_write(device_, report.data(), report.size());
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        return hid_read_timeout(device_, buffer, length, timeoutMs);
    }

private:
    hid_device* device_;
    std::map<uint8_t, size_t> output_sizes_;
};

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
    if (!available_) {
        return nullptr;
    }
    const auto outputs = ParseReportDescriptor(ReportDescriptor(path)).output_report_bytes;
    std::lock_guard<std::mutex> lock(HidapiMutex());
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) {
        return nullptr;
    }
    return std::make_unique<HidapiDevice>(device, outputs);
}

std::vector<uint8_t> HidapiTransport::ReportDescriptor(const std::string& path) {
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

}  // namespace whisker::link
