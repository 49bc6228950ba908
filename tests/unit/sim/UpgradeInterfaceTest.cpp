/*
 * Feeds reports into UpgradeInterface: a start control report, data reports carrying up to three
 * numbered blocks each, and an end control report. A complete run leaves LastImage holding the
 * size and SHA-256 of the image padded with 0xFF to whole blocks, and TakeCompleted reports it
 * once. After a bad data report, every following report is refused until a new start.
 */
#include <gtest/gtest.h>

#include "device_link/Crc16.h"
#include "sim/UpgradeInterface.h"
#include "support/UpgradeReports.h"

namespace whisker::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Control(uint8_t a, uint8_t b) {
    return test::UpgradeControl(a, b);
}
Bytes Data(const Bytes& image, uint16_t first, int blocks) {
    return test::UpgradeData(image, first, blocks);
}

bool Send(UpgradeInterface& u, const Bytes& r) {
    return u.Receive(r.data(), r.size());
}

Bytes Image(size_t size) {
    Bytes image(size);
    for (size_t i = 0; i < size; ++i) {
        image[i] = static_cast<uint8_t>(i * 7);
    }
    return image;
}

TEST(UpgradeInterfaceTest, KeepsACompleteImage) {
    UpgradeInterface u;
    // 100 bytes in 16-byte blocks is 7 blocks: reports for blocks 0-2, 3-5 and 6, then 12 bytes of
    // 0xFF padding up to 112.
    const Bytes image = Image(100);  // two full reports and one block of four bytes
    ASSERT_TRUE(Send(u, Control(0x02, 0x01)));
    ASSERT_TRUE(Send(u, Data(image, 0, 3)));
    ASSERT_TRUE(Send(u, Data(image, 3, 3)));
    ASSERT_TRUE(Send(u, Data(image, 6, 1)));
    ASSERT_TRUE(Send(u, Control(0x06, 0x02)));
    ASSERT_TRUE(u.LastImage());
    Bytes padded = image;
    padded.resize(112, 0xFF);
    EXPECT_EQ(u.LastImage()->size, 112u);
    EXPECT_EQ(u.LastImage()->sha256_hex, Sha256Hex(padded));
    // TakeCompleted is true only once for each finished image.
    EXPECT_TRUE(u.TakeCompleted());
    EXPECT_FALSE(u.TakeCompleted());
}

TEST(UpgradeInterfaceTest, RefusesBadBlocksAndEverythingAfterThem) {
    const Bytes image = Image(96);
    struct Case {
        const char* name;
        Bytes bad;
    };
    Bytes badCrc = Data(image, 3, 3);
    // Flips one bit inside the report so its CRC no longer matches.
    badCrc[4 + 18] ^= 0x01;
    const Case cases[] = {
        {"gap", Data(image, 4, 3)},
        {"repeat", Data(image, 0, 3)},
        {"crc", badCrc},
        {"block count",
         [&] {
             Bytes r = Data(image, 3, 3);
             r[2] = 0x30;
             return r;
         }()},
    };
    // Each case sends a good start and blocks 0-2, then the bad report. That also gets the correct
    // blocks 3-5 and the end report refused, and RefusedReports counts all three.
    for (const Case& c : cases) {
        UpgradeInterface u;
        ASSERT_TRUE(Send(u, Control(0x02, 0x01)));
        ASSERT_TRUE(Send(u, Data(image, 0, 3)));
        EXPECT_FALSE(Send(u, c.bad)) << c.name;
        EXPECT_FALSE(Send(u, Data(image, 3, 3))) << c.name;
        EXPECT_FALSE(Send(u, Control(0x06, 0x02))) << c.name;
        EXPECT_FALSE(u.LastImage()) << c.name;
        EXPECT_EQ(u.RefusedReports(), 3) << c.name;
        // A new start begins afresh.
        EXPECT_TRUE(Send(u, Control(0x02, 0x01))) << c.name;
    }
}

TEST(UpgradeInterfaceTest, DataWithoutStartAndWrongReportsAreRefused) {
    UpgradeInterface u;
    EXPECT_FALSE(Send(u, Data(Image(48), 0, 3)));
    Bytes shortReport = Control(0x02, 0x01);
    // A 33-byte start report is refused on its length alone.
    shortReport.resize(33);
    EXPECT_FALSE(Send(u, shortReport));
    Bytes otherId = Control(0x02, 0x01);
    // Byte 0 is the report id; 0x04 is refused.
    otherId[0] = 0x04;
    EXPECT_FALSE(Send(u, otherId));
}

}  // namespace
}  // namespace whisker::sim
