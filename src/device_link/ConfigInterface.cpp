/*
 * Decides whether a HID interface is a mouse's configuration interface by reading its report
 * descriptor, parsing its top-level collections and testing each usage pair against the
 * configuration pairs; one match is enough.
 */
#include "device_link/ConfigInterface.h"

#include "device_link/ReportDescriptor.h"

namespace whisker::link {

bool IsConfigurationCollection(uint16_t usagePage, uint16_t usage) {
    return (usagePage == 0x0001 && usage == 0x0000) || (usagePage == 0xFF01 && usage == 0x0010);
}

bool IsConfigInterface(HidTransport& transport, const std::string& path) {
    const std::vector<uint8_t> descriptor = transport.ReportDescriptor(path);
    if (descriptor.empty()) {
        return false;
    }
    for (const TopLevelCollection& c : ParseReportDescriptor(descriptor).collections) {
        if (IsConfigurationCollection(c.usage_page, c.usage)) {
            return true;
        }
    }
    return false;
}

}  // namespace whisker::link
