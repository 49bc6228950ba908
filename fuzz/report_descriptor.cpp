// Feeds arbitrary bytes to the report-descriptor parser as a device would hand them over.
// A descriptor is read front to back, so a cut descriptor must give the start of what the
// whole one gives: the same first top-level collections, and output sizes that only grow
// as more of the descriptor is read. The output sizes then pad a report made of the same
// bytes.

#include "device_link/ReportDescriptor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

using whisker::link::ParseReportDescriptor;
using whisker::link::ReportDescriptorSummary;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// The output of one report is capped at 2^20 bits.
constexpr std::size_t kLargestReportBytes = (std::size_t{1} << 20) / 8;

void RequireBounded(const ReportDescriptorSummary& summary, std::size_t size) {
    // Every collection item takes at least one byte.
    Require(summary.collections.size() <= size);
    for (const auto& [id, bytes] : summary.output_report_bytes) {
        (void)id;
        Require(bytes <= kLargestReportBytes);
    }
}

void RequireStartOf(const ReportDescriptorSummary& part, const ReportDescriptorSummary& whole) {
    Require(part.collections.size() <= whole.collections.size());
    for (std::size_t i = 0; i < part.collections.size(); ++i) {
        Require(part.collections[i].usage_page == whole.collections[i].usage_page);
        Require(part.collections[i].usage == whole.collections[i].usage);
    }
    for (const auto& [id, bytes] : part.output_report_bytes) {
        const auto it = whole.output_report_bytes.find(id);
        Require(it != whole.output_report_bytes.end() && it->second >= bytes);
    }
}

void CheckPadding(const std::uint8_t* data, std::size_t size,
                  const std::map<std::uint8_t, std::size_t>& sizes) {
    const std::vector<std::uint8_t> padded = whisker::link::PadOutputReport(data, size, sizes);
    Require(padded.size() >= size);
    for (std::size_t i = 0; i < size; ++i) {
        Require(padded[i] == data[i]);
    }
    for (std::size_t i = size; i < padded.size(); ++i) {
        Require(padded[i] == 0);
    }
    if (size == 0) {
        Require(padded.empty());
        return;
    }
    const auto it = sizes.find(data[0]);
    const std::size_t expected = it == sizes.end() ? size : std::max(size, it->second + 1);
    Require(padded.size() == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ReportDescriptorSummary whole = ParseReportDescriptor(data, size);
    RequireBounded(whole, size);

    // Where the descriptor is cut depends on the input, so that every cut gets tried.
    if (size > 0) {
        const std::size_t cut = (static_cast<std::size_t>(data[size - 1]) * 257 + data[0]) % size;
        const ReportDescriptorSummary part = ParseReportDescriptor(data, cut);
        RequireBounded(part, cut);
        RequireStartOf(part, whole);
        // The vector form reads the same bytes.
        const std::vector<std::uint8_t> copy(data, data + cut);
        const ReportDescriptorSummary again = ParseReportDescriptor(copy);
        Require(again.collections.size() == part.collections.size());
        Require(again.output_report_bytes == part.output_report_bytes);
    }

    CheckPadding(data, size, whole.output_report_bytes);
    CheckPadding(data, size > 65 ? 65 : size, whole.output_report_bytes);
    return 0;
}
