#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

// What Whisker needs to know from a HID report descriptor: the top-level collections (to
// tell the configuration interface from the pointer and keyboard ones) and the size of each
// output report (writes are padded to it). The descriptor comes from the device, so every
// length is checked; a truncated or malformed descriptor yields what was parsed before the
// fault.
namespace whisker::link {

struct TopLevelCollection {
    uint16_t usage_page = 0;
    uint16_t usage = 0;
};

struct ReportDescriptorSummary {
    std::vector<TopLevelCollection> collections;
    // Output report sizes in bytes without the report-number byte, by report id (0 when
    // the descriptor declares no report ids).
    std::map<uint8_t, size_t> output_report_bytes;
};

ReportDescriptorSummary ParseReportDescriptor(const uint8_t* data, size_t size);
inline ReportDescriptorSummary ParseReportDescriptor(const std::vector<uint8_t>& d) {
    return ParseReportDescriptor(d.data(), d.size());
}

// An output report as it goes on the wire: `data` (report number first) padded with zeros
// to the size the descriptor gives for that report number. Reports of unknown size, and
// reports already that long, are left as they are.
std::vector<uint8_t> PadOutputReport(const uint8_t* data, size_t length,
                                     const std::map<uint8_t, size_t>& sizes);

}  // namespace whisker::link
