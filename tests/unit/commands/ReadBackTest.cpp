/*
 * Checks how replies from the mouse are read back. A reply frame has its command at byte 0 and its
 * data from link::kRepData. Device information is parsed into a DeviceInfo, and the firmware
 * version is formatted as text. Each setting reply is written into the profile's config values in
 * a store opened by the fixture. The tests also check which values a reply overwrites and which it
 * leaves alone.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "commands/ReadBack.h"
#include "descriptions/ConfigKeys.h"

namespace whisker::commands {
namespace {

// Unused bytes stay zero, so a short data list reads as zeros after its end.
link::ReportFrame Reply(uint8_t command, std::initializer_list<uint8_t> data) {
    link::ReportFrame r{};
    r[0] = command;
    size_t at = link::kRepData;
    for (uint8_t b : data) {
        r[at++] = b;
    }
    return r;
}

// Data bytes 4 and 5 (0x05, 0x01) give version 0x0105, low byte first. The report-rate byte 0x20
// gives 6 rates.
TEST(ReadBackTest, DeviceInformationReply) {
    const DeviceInfo info =
        ParseDeviceInfo(Reply(0x10, {'W', 'K', 'M', '1', 0x05, 0x01, 17, 0x20, 1, 80, 1}));
    EXPECT_EQ(info.firmware_version, 0x0105);
    EXPECT_EQ(info.sensor_code, 17);
    EXPECT_EQ(info.report_rate_count, 6);
    EXPECT_EQ(info.battery_status, 1);
    EXPECT_EQ(info.battery_level, 80);
    EXPECT_EQ(info.link_state, 1);
    // Only 0x10, 0x20 and 0x40 are listed with a count of their own. 0x30 and 0x00 both give 4.
    const int expected[][2] = {{0x10, 5}, {0x20, 6}, {0x40, 7}, {0x30, 4}, {0x00, 4}};
    for (const auto& e : expected) {
        EXPECT_EQ(ReportRateCount(static_cast<uint8_t>(e[0])), e[1]) << e[0];
    }
}

// The high byte is written in hex without padding and the low byte as two hex digits, so 0x00,
// 0x0A gives "00A". The line puts a dot before the last two characters.
TEST(ReadBackTest, FirmwareVersionTextAndLine) {
    EXPECT_EQ(FirmwareVersionText(0x01, 0x05), "105");
    EXPECT_EQ(FirmwareVersionLine("Firmware", "105"), "Firmware: 1.05");
    EXPECT_EQ(FirmwareVersionText(0x12, 0x34), "1234");
    EXPECT_EQ(FirmwareVersionLine("Firmware", "1234"), "Firmware: 12.34") << "the whole high byte";
    EXPECT_EQ(FirmwareVersionText(0x00, 0x0A), "00A");
}

// Each test gets a fresh store with one profile, "P". Config reads a key into an empty string.
class ReadBackStoreTest : public test::StoreFixture {
protected:
    void SetUp() override {
        OpenStore();
        profile_ = store_.AddProfile("P", "");
        ASSERT_NE(profile_, 0);
    }
    std::string Config(const std::string& key) {
        std::string v;
        store_.GetConfigValue(profile_, key, v);
        return v;
    }
    ProfileId profile_ = 0;
};

// Each stage is two identical 16-bit codes, decoded with sensor 17's grid: 16 is 800 and 232 is
// 24000. Stage 5 is all zeros, so its stored 12345 is kept.
TEST_F(ReadBackStoreTest, StagesDecodeWithTheSensorAndEmptyStagesKeepTheirValue) {
    store_.SetConfigValue(profile_, config::StageKey(5, config::kStageValue), "12345");
    StoreDpiStagesReply(store_, profile_, Reply(0x13, {0x24, 16, 0,   16, 0,   32, 0,   32, 0, 64, 0, 64, 0,
                                                       128,  0,  128, 0,  232, 0,  232, 0,  0, 0,  0, 0}),
                        17);
    EXPECT_EQ(Config(config::kDpiIndex), "2");
    EXPECT_EQ(Config(config::kDpiCount), "4");
    EXPECT_EQ(Config(config::kDpiFlag), "4");
    EXPECT_EQ(Config(config::StageKey(0, config::kStageValue)), "800");
    EXPECT_EQ(Config(config::StageKey(1, config::kStageValue)), "1600");
    EXPECT_EQ(Config(config::StageKey(2, config::kStageValue)), "3200");
    EXPECT_EQ(Config(config::StageKey(3, config::kStageValue)), "6400");
    EXPECT_EQ(Config(config::StageKey(4, config::kStageValue)), "24000");
    EXPECT_EQ(Config(config::StageKey(5, config::kStageValue)), "12345");
}

// A count outside 1..6 (0, 7, 15) leaves both values as they were. With 0x54 the count 4 is
// stored, but the index 5 is not. With 0x34 both count 4 and index 3 are stored.
TEST_F(ReadBackStoreTest, StageByteOutsideTheSixStagesIsNotStored) {
    struct Case {
        uint8_t stage_byte;
        const char* count;
        const char* index;
    };
    for (const Case& c : {Case{0x00, "5", "1"}, Case{0x07, "5", "1"}, Case{0x0F, "5", "1"},
                          Case{0x54, "4", "1"}, Case{0x34, "4", "3"}}) {
        store_.SetConfigValue(profile_, config::kDpiCount, "5");
        store_.SetConfigValue(profile_, config::kDpiIndex, "1");
        StoreDpiStagesReply(store_, profile_, Reply(0x13, {c.stage_byte}), 17);
        EXPECT_EQ(Config(config::kDpiCount), c.count) << int{c.stage_byte};
        EXPECT_EQ(Config(config::kDpiIndex), c.index) << int{c.stage_byte};
    }
}

// The one rate byte 0x10 is stored as "16" under both report-rate keys.
TEST_F(ReadBackStoreTest, OtherSettingReplies) {
    StoreReportRateReply(store_, profile_, Reply(0x12, {0x10}));
    EXPECT_EQ(Config(config::kReportRate), "16");
    EXPECT_EQ(Config(config::kReportRateWireless), "16");

    // Colours are read 3 bytes each, low byte first, so 01 02 03 becomes 0x030201.
    StoreDpiColoursReply(store_, profile_, Reply(0x14, {0xFF, 0, 0, 0x01, 0x02, 0x03}));
    EXPECT_EQ(Config(config::StageKey(0, config::kStageRgb)), "255");
    EXPECT_EQ(Config(config::StageKey(1, config::kStageRgb)), std::to_string(0x030201));

    // Bit 0x10 is the host's own option: the mouse's reply leaves it alone.
    const std::pair<std::pair<uint8_t, uint8_t>, const char*> flags[] = {
        {{1, 0}, "24"}, {{0, 1}, "20"}, {{1, 1}, "28"}, {{2, 0}, "16"}};
    // Starting from 28 (0x1C), a reply byte of exactly 1 sets 0x08 or 0x04, and any other value
    // clears it, so {2, 0} gives 16. The reply's first byte becomes the lift-off height.
    for (const auto& [options, expected] : flags) {
        store_.SetConfigValue(profile_, config::kSensorFlag, "28");
        StoreSensorOptionsReply(store_, profile_, Reply(0x16, {2, options.first, options.second}));
        EXPECT_EQ(Config(config::kSensorFlag), expected);
        EXPECT_EQ(Config(config::kLiftoffHeight), "2");
    }

    // The four power bytes are stored in order, one key each.
    StorePowerOptionsReply(store_, profile_, Reply(0x17, {30, 1, 0, 12}));
    EXPECT_EQ(Config(config::kSleepLight), "30");
    EXPECT_EQ(Config(config::kMoveWakeup), "1");
    EXPECT_EQ(Config(config::kMoveCloseLight), "0");
    EXPECT_EQ(Config(config::kButtonRespondTime), "12");
}

// The reply byte 0x52 gives brightness 5 from its high nibble and speed 2 from its low nibble, and
// only these overwrite the stored row. The function returns the mode it read.
TEST_F(ReadBackStoreTest, LightingReplyActivatesTheModeAndKeepsColours) {
    LightSetting row;
    row.profile = profile_;
    row.mode = 3;
    row.brightness = 1;
    row.speed = 1;
    row.color_value[0] = 0x123456;
    ASSERT_NE(store_.AddLight(row), 0);
    EXPECT_EQ(StoreLightingReply(store_, profile_, Reply(0x15, {3, 0x52})), 3);
    LightSetting stored;
    ASSERT_TRUE(store_.GetLight(profile_, 3, stored));
    EXPECT_EQ(stored.brightness, 5);
    EXPECT_EQ(stored.speed, 2);
    EXPECT_EQ(stored.color_value[0], 0x123456);
    EXPECT_EQ(store_.GetActiveLightMode(profile_), 3);

    // No row for the mode: it still becomes the active mode, nothing else is stored.
    EXPECT_EQ(StoreLightingReply(store_, profile_, Reply(0x15, {5, 0x11})), 5);
    EXPECT_FALSE(store_.GetLight(profile_, 5, stored));
}

}  // namespace
}  // namespace whisker::commands
