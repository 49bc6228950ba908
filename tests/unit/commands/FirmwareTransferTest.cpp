/*
 * Checks how a firmware image is sent. The image is cut into 20-byte blocks, each holding a 2-byte
 * little-endian block number, 16 image bytes and a CRC-16/MODBUS over the first 18 bytes. Up to
 * three blocks go into each 64-byte report, from byte 4, with unused bytes set to 0xFF. Start and
 * end reports frame the data reports. FirmwareUpgrade writes these reports to a scripted HID
 * device, which is used to check the progress calls, pauses, repeated writes and read timeouts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <numeric>

#include "commands/FirmwareTransfer.h"
#include "device_link/Crc16.h"

namespace whisker::commands {
namespace {

using ::testing::ElementsAre;

// Fills the image with bytes 1, 2, 3, and so on, so each image byte within the first 255 can be
// told apart in a report.
std::vector<uint8_t> Image(size_t size) {
    std::vector<uint8_t> image(size);
    std::iota(image.begin(), image.end(), uint8_t{1});
    return image;
}

// Block slot n starts at byte 4 + 20n. Its first two bytes are the block number, low byte first.
uint16_t BlockNumber(const UpgradeReport& r, size_t slot) {
    const uint8_t* b = r.data() + 4 + 20 * slot;
    return static_cast<uint16_t>(b[0] | (b[1] << 8));
}

// The CRC covers the block's first 18 bytes and is stored low byte first in bytes 18 and 19.
bool BlockCrcOk(const UpgradeReport& r, size_t slot) {
    const uint8_t* b = r.data() + 4 + 20 * slot;
    return link::Crc16Modbus(b, 18) == static_cast<uint16_t>(b[18] | (b[19] << 8));
}

// 0x4B37 is the standard check value of CRC-16/MODBUS for the ASCII digits "123456789".
TEST(FirmwareReportsTest, CrcIsModbus) {
    const char* digits = "123456789";
    EXPECT_EQ(link::Crc16Modbus(reinterpret_cast<const uint8_t*>(digits), 9), 0x4B37);
}

TEST(FirmwareReportsTest, StartAndEndReports) {
    const UpgradeReport start = UpgradeStartReport();
    EXPECT_THAT(std::vector<uint8_t>(start.begin(), start.begin() + 6),
                ElementsAre(0x05, 0x02, 0x02, 0x00, 0x01, 0xFF));
    const UpgradeReport end = UpgradeEndReport();
    EXPECT_THAT(std::vector<uint8_t>(end.begin(), end.begin() + 6),
                ElementsAre(0x05, 0x02, 0x06, 0x00, 0x02, 0xFF));
    EXPECT_TRUE(std::all_of(end.begin() + 6, end.end(), [](uint8_t b) { return b == 0xFF; }));
}

// Byte 2 counts the block bytes in the report. 96 bytes make 6 blocks, sent as 3 + 3 (0x3C each).
// 100 bytes make 7 blocks, sent as 3 + 3 + 1 (0x14). 20 bytes make 2 blocks, sent in one report
// (0x28).
TEST(FirmwareReportsTest, ImagesAreCutIntoNumberedBlocks) {
    struct Case {
        size_t size;
        std::vector<uint8_t> block_bytes;  // byte 2 of each report
    };
    for (const Case& c : {Case{96, {0x3C, 0x3C}}, Case{100, {0x3C, 0x3C, 0x14}}, Case{20, {0x28}}}) {
        const std::vector<uint8_t> image = Image(c.size);
        const std::vector<UpgradeReport> reports = UpgradeDataReports(image.data(), image.size());
        ASSERT_EQ(reports.size(), c.block_bytes.size()) << c.size;
        uint16_t expectedBlock = 0;
        for (size_t r = 0; r < reports.size(); ++r) {
            EXPECT_EQ(reports[r][0], 0x05);
            EXPECT_EQ(reports[r][2], c.block_bytes[r]);
            // Dividing by 20 turns byte 2 back into the number of blocks, so 0x3C gives 3.
            const size_t blocks = reports[r][2] / 20u;
            for (size_t b = 0; b < blocks; ++b) {
                // Block numbers run on across reports, starting at 0.
                EXPECT_EQ(BlockNumber(reports[r], b), expectedBlock++);
                EXPECT_TRUE(BlockCrcOk(reports[r], b));
            }
            // Everything after the last block, up to byte 63, must be 0xFF padding.
            for (size_t i = 4 + 20 * blocks; i < 64; ++i) {
                EXPECT_EQ(reports[r][i], 0xFF) << "size " << c.size << " report " << r << " byte " << i;
            }
        }
    }
    // 100 bytes: block 6 carries image bytes 96..99, then twelve 0xFF.
    const std::vector<uint8_t> image = Image(100);
    const UpgradeReport last = UpgradeDataReports(image.data(), image.size()).back();
    EXPECT_EQ(BlockNumber(last, 0), 6);
    EXPECT_THAT(std::vector<uint8_t>(last.begin() + 6, last.begin() + 10), ElementsAre(97, 98, 99, 100));
    EXPECT_TRUE(std::all_of(last.begin() + 10, last.begin() + 22, [](uint8_t b) { return b == 0xFF; }));
}

// A device whose writes fail a given number of times and whose reads answer or not.
class ScriptedDevice : public link::HidDevice {
public:
    // Returns -1 for the first failing_writes calls, then reports that the whole buffer was
    // written.
    int Write(const uint8_t*, size_t length) override {
        ++writes;
        if (failing_writes > 0) {
            --failing_writes;
            return -1;
        }
        return static_cast<int>(length);
    }
    // Records each timeout it is asked to wait. It returns a full 64-byte answer only when answers
    // is set, and 0 otherwise.
    int Read(uint8_t*, size_t, int timeoutMs) override {
        read_timeouts.push_back(timeoutMs);
        return answers ? 64 : 0;
    }
    int failing_writes = 0;
    bool answers = false;
    int writes = 0;
    std::vector<int> read_timeouts;
};

// A 196-byte image makes 13 blocks, sent in 5 reports (3+3+3+3+1). That gives 5 writes, four
// progress values ending at 100, and two 10 ms pauses.
TEST(FirmwareUpgradeTest, ProgressAndPauses) {
    auto device = std::make_unique<ScriptedDevice>();
    ScriptedDevice* d = device.get();
    std::vector<int> pauses;
    FirmwareUpgrade upgrade(std::move(device), UpgradeTiming{1000, [&](int ms) { pauses.push_back(ms); }});
    std::vector<int> progress;
    ASSERT_TRUE(upgrade.TransferImage(Image(196), [&](int p) { progress.push_back(p); }));
    EXPECT_EQ(progress, (std::vector<int>{32, 55, 77, 100}));
    EXPECT_EQ(pauses, (std::vector<int>{10, 10}));
    EXPECT_EQ(d->writes, 5);

    progress.clear();
    ASSERT_TRUE(upgrade.TransferImage(Image(96), [&](int p) { progress.push_back(p); }));
    EXPECT_EQ(progress, (std::vector<int>{55, 100}));
    progress.clear();
    // A 20-byte image fits in one report, and that transfer makes no progress calls.
    ASSERT_TRUE(upgrade.TransferImage(Image(20), [&](int p) { progress.push_back(p); }));
    EXPECT_TRUE(progress.empty());
}

// Both writes of the start report fail. Pauses of 3 and then 5 ms are recorded, and one read waits
// the 7 ms timeout from UpgradeTiming. Because that read answers, StartUpgrade still succeeds.
TEST(FirmwareUpgradeTest, FailedWriteIsRepeatedAndSettledByAnAnswer) {
    auto device = std::make_unique<ScriptedDevice>();
    ScriptedDevice* d = device.get();
    std::vector<int> pauses;
    FirmwareUpgrade upgrade(std::move(device), UpgradeTiming{7, [&](int ms) { pauses.push_back(ms); }});

    d->failing_writes = 2;
    d->answers = true;
    EXPECT_TRUE(upgrade.StartUpgrade());
    EXPECT_EQ(d->writes, 2);
    EXPECT_EQ(pauses, (std::vector<int>{3, 5}));
    EXPECT_EQ(d->read_timeouts, std::vector<int>{7});

    // Nothing answers: the transfer stops at the first full report.
    d->failing_writes = 100;
    d->answers = false;
    d->writes = 0;
    std::vector<int> progress;
    EXPECT_FALSE(upgrade.TransferImage(Image(200), [&](int p) { progress.push_back(p); }));
    EXPECT_EQ(d->writes, 2);
    EXPECT_TRUE(progress.empty());
}

// With no device, every step returns false.
TEST(FirmwareUpgradeTest, WithoutDeviceNothingHappens) {
    FirmwareUpgrade upgrade(nullptr, {});
    EXPECT_FALSE(upgrade.StartUpgrade());
    EXPECT_FALSE(upgrade.TransferImage(Image(96), {}));
    EXPECT_FALSE(upgrade.EndUpgrade());
}

}  // namespace
}  // namespace whisker::commands
