/*
 * Checks ParseReportDescriptor's summary of a HID report descriptor: its top-level collections by
 * usage page and usage, and the byte size of each output report keyed by report number. Also
 * covered are IsConfigurationCollection, which accepts two collection forms, and PadOutputReport,
 * which zero-fills a short write to the known size of its report.
 */
#include <gtest/gtest.h>

#include "device_link/ConfigInterface.h"
#include "device_link/ReportDescriptor.h"

namespace whisker::link {
namespace {

// A boot mouse: one application collection with a physical collection inside.
const std::vector<uint8_t> kPointer = {
    0x05, 0x01, 0x09, 0x02, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x03, 0x15,
    0x00, 0x25, 0x01, 0x95, 0x03, 0x75, 0x01, 0x81, 0x02, 0x95, 0x01, 0x75, 0x05, 0x81, 0x01, 0x05, 0x01,
    0x09, 0x30, 0x09, 0x31, 0x15, 0x81, 0x25, 0x7F, 0x75, 0x08, 0x95, 0x02, 0x81, 0x06, 0xC0, 0xC0};

// Vendor page 0xFF01 usage 0x10, unnumbered 64-byte input and output reports.
const std::vector<uint8_t> kVendorConfig = {0x06, 0x01, 0xFF, 0x09, 0x10, 0xA1, 0x01, 0x15, 0x00,
                                            0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x40, 0x09, 0x01,
                                            0x81, 0x02, 0x95, 0x40, 0x09, 0x01, 0x91, 0x02, 0xC0};

// Keyboard (report 1) and the generic-desktop configuration form (report 6) on one interface;
// a long item in between must be stepped over.
const std::vector<uint8_t> kShared = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x85, 0x01, 0x75, 0x01, 0x95, 0x08,
                                      0x91, 0x02, 0xC0, 0xFE, 0x02, 0x10, 0xAA, 0xBB, 0x05, 0x01, 0x09, 0x00,
                                      0xA1, 0x01, 0x85, 0x06, 0x75, 0x08, 0x95, 0x20, 0x91, 0x02, 0xC0};

TEST(ReportDescriptorTest, FindsTopLevelCollectionsAndOutputSizes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::vector<std::pair<uint16_t, uint16_t>> collections;
        std::map<uint8_t, size_t> outputs;
        bool config;
    };
    // Collections nested inside a top-level one are not listed. An unnumbered report is keyed 0,
    // and report 1's eight one-bit fields round to one byte. A cut descriptor keeps what was
    // parsed before the cut: the second collection is listed, but its output size is never
    // reached. Empty or dangling input gives an empty summary.
    const Case cases[] = {
        {"pointer", kPointer, {{0x0001, 0x0002}}, {}, false},
        {"vendor config", kVendorConfig, {{0xFF01, 0x0010}}, {{0, 64}}, true},
        {"shared interface", kShared, {{0x0001, 0x0006}, {0x0001, 0x0000}}, {{1, 1}, {6, 32}}, true},
        // Cut inside the second collection's items: what came before still counts.
        {"truncated",
         std::vector<uint8_t>(kShared.begin(), kShared.begin() + 27),
         {{0x0001, 0x0006}, {0x0001, 0x0000}},
         {{1, 1}},
         true},
        // A four-byte usage carries its own page.
        {"extended usage", {0x0B, 0x10, 0x00, 0x01, 0xFF, 0xA1, 0x01, 0xC0}, {{0xFF01, 0x0010}}, {}, true},
        {"empty", {}, {}, {}, false},
        {"dangling prefix", {0x06, 0x01}, {}, {}, false},
    };
    for (const Case& c : cases) {
        const ReportDescriptorSummary s = ParseReportDescriptor(c.bytes);
        std::vector<std::pair<uint16_t, uint16_t>> got;
        bool config = false;
        for (const auto& tlc : s.collections) {
            got.emplace_back(tlc.usage_page, tlc.usage);
            // The descriptor counts as a configuration interface if any one of its top-level
            // collections qualifies.
            config = config || IsConfigurationCollection(tlc.usage_page, tlc.usage);
        }
        EXPECT_EQ(got, c.collections) << c.name;
        EXPECT_EQ(s.output_report_bytes, c.outputs) << c.name;
        EXPECT_EQ(config, c.config) << c.name;
    }
}

TEST(ConfigurationRuleTest, AcceptsExactlyTheTwoForms) {
    // Only generic-desktop usage 0 and vendor page 0xFF01 usage 0x10 qualify; the same page with
    // another usage does not.
    EXPECT_TRUE(IsConfigurationCollection(0x0001, 0x0000));
    EXPECT_TRUE(IsConfigurationCollection(0xFF01, 0x0010));
    EXPECT_FALSE(IsConfigurationCollection(0x0001, 0x0002));  // the pointer
    EXPECT_FALSE(IsConfigurationCollection(0xFF01, 0x0000));
    EXPECT_FALSE(IsConfigurationCollection(0xFFEF, 0x0000));  // the upgrade interface
}

TEST(ReportDescriptorTest, ShortWritesArePaddedToTheirReportSize) {
    // Report 0 carries 64 data bytes and report 5 carries 63.
    const std::map<uint8_t, size_t> sizes = {{0, 64}, {5, 63}};
    const uint8_t command[33] = {0x00, 0x10};
    // The first byte is the report number, so a 33-byte report-0 write grows to 1 + 64 = 65 bytes,
    // with zeros after the command.
    const std::vector<uint8_t> padded = PadOutputReport(command, sizeof command, sizes);
    ASSERT_EQ(padded.size(), 65u);
    EXPECT_EQ(padded[1], 0x10);
    EXPECT_EQ(padded[64], 0x00);
    const uint8_t upgrade[64] = {0x05, 0x02};
    // Report 5 with 63 data bytes is 64 bytes in all, so nothing is added.
    EXPECT_EQ(PadOutputReport(upgrade, sizeof upgrade, sizes).size(), 64u) << "already whole";
    const uint8_t unknown[3] = {0x07, 1, 2};
    // Report 7 has no known size, so the write goes out unchanged.
    EXPECT_EQ(PadOutputReport(unknown, sizeof unknown, sizes).size(), 3u) << "size unknown";
}

}  // namespace
}  // namespace whisker::link
