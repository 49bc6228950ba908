/*
 * Checks the conversion tables and the DPI rules built on them. Keys become usage numbers and
 * modifier bits. Each sensor encodes a DPI value as a code on its own grid, and the tests require
 * that value and code round-trip exactly. Typed values are clamped to the sensor's range and
 * rounded down onto that grid. Slider positions map back to the same snapped values.
 */
#include <gtest/gtest.h>

#include "commands/ConversionTables.h"
#include "commands/DpiRules.h"

namespace whisker::commands {
namespace {

// The cases sit at both ends of each run the table maps. 'A'..'Z' map to 0x04..0x1D, and '1'..'9'
// then '0' map to 0x1E..0x27. The rest are single keys and the program's own key constants.
TEST(UsageOfKeyTest, MapsEachRunAndSingleKey) {
    struct Case {
        int key;
        int usage;
    };
    const Case cases[] = {
        {'A', 0x04},
        {'Z', 0x1D},
        {'1', 0x1E},
        {'9', 0x26},
        {'0', 0x27},
        {0x0D, 0x28},
        {0x20, 0x2C},
        {kKeyNonUsHash, 0x32},
        {0xBF, 0x38},
        {0x70, 0x3A},
        {0x7B, 0x45},
        {0x7C, 0x68},
        {0x87, 0x73},
        {0x13, 0x48},
        {0x26, 0x52},
        {0x6C, 0x58},
        {0x61, 0x59},
        {0x69, 0x61},
        {0x60, 0x62},
        {0x6E, 0x63},
        {0xE2, 0x64},
        {0x5D, 0x65},
        {0xA2, 0xE0},
        {0x5B, 0xE3},
        {0x5C, 0xE7},
        {0xFE, 0xAF},
        {0x8A, 0x8A},
        {kKeyOwn301, 0xEC},
        {kKeyOwn302, 0xEB},
        // Keys the mouse cannot send.
        {0x00, 0},
        {0xA6, 0},
        {0x40, 0},
        {0x88 + 4, 0},
        {-1, 0},
        {100000, 0},
    };
    // Keys outside every run get 0, and so do negative and very large keys, so callers can test
    // the result for "cannot send".
    for (const Case& c : cases) {
        EXPECT_EQ(UsageOfKey(c.key), c.usage) << "key " << c.key;
    }
}

// The eight key codes, in the listed order, map to bits 0..7, and so do the usages 0xE0..0xE7. A
// value that is neither, such as 0x04, comes back unchanged instead of 0.
TEST(ModifierBitTest, TakesKeyCodesAndUsagesAndPassesOthersThrough) {
    const int keys[] = {0xA2, 0xA0, 0xA4, 0x5B, 0xA3, 0xA1, 0xA5, 0x5C};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ModifierBit(keys[i]), 1 << i);
        EXPECT_EQ(ModifierBit(0xE0 + i), 1 << i);
    }
    EXPECT_EQ(ModifierBit(0), 0);
    EXPECT_EQ(ModifierBit(0x04), 0x04);
    // Having a modifier bit does not make a key a macro modifier: 0x5C is a modifier in
    // ModifierBit but is not one here.
    EXPECT_FALSE(IsMacroModifierKey(0x5C)) << "right Windows plays as a plain key";
    EXPECT_TRUE(IsMacroModifierKey(0x5B));
    EXPECT_FALSE(IsMacroModifierKey(0x5D));
}

// Sensor 17 shows a grid in three steps. Codes count 50 DPI up to 10000 (800/50 = 16, 10000 gives
// 200), then 100 up to 12000 (220), then 1000 up to 24000 (13000 gives 221, 24000 gives 232).
TEST(DpiCodeTest, EncodesAndDecodesEachSensorScale) {
    struct Case {
        int sensor;
        int dpi;
        int code;
    };
    const Case cases[] = {
        {17, 800, 16},    {17, 10000, 200},  {17, 10100, 201}, {17, 12000, 220}, {17, 13000, 221},
        {17, 24000, 232}, {21, 32000, 240},  {5, 6400, 128},   {5, 6500, 129},   {5, 12000, 184},
        {25, 16000, 160}, {25, 17000, 161},  {25, 30000, 174}, {37, 5000, 50},   {37, 5500, 51},
        {37, 10000, 60},  {80, 800, 15},     {80, 30000, 599}, {80, 31000, 600}, {80, 42000, 611},
        {149, 800, 15},   {150, 32000, 639}, {16, 4800, 48},   {53, 16000, 160}, {128, 1234, 1234},
        {99, 800, 15},    {4, 3900, 39},     {4, 4500, 40},    {4, 8000, 47},    {38, 200, 1},
        {38, 5000, 49},   {38, 5500, 50},    {38, 10000, 59},
    };
    // Each case is checked both ways, so each listed code must decode back to exactly the DPI it
    // came from.
    for (const Case& c : cases) {
        EXPECT_EQ(DpiToCode(c.sensor, c.dpi), c.code) << "sensor " << c.sensor << " dpi " << c.dpi;
        EXPECT_EQ(CodeToDpi(c.sensor, c.code), c.dpi) << "sensor " << c.sensor << " code " << c.code;
    }
}

TEST(DpiCodeTest, ValuesBetweenGridPointsGoDownNeverUp) {
    // Without the cap, 12300 on sensor 17 would become code 223, which the mouse runs at
    // 15000 DPI.
    EXPECT_EQ(DpiToCode(17, 12300), 220);
    EXPECT_EQ(DpiToCode(17, 12999), 220);
    // On sensor 4, 3900 is code 39 and 4500 is code 40, so 4000 and 4499 both round down to 39.
    EXPECT_EQ(DpiToCode(4, 4000), 39);
    EXPECT_EQ(DpiToCode(4, 4499), 39);
    EXPECT_EQ(DpiToCode(38, 5400), 49);
    // Sensor 99 is not in the table. There 800 gives code 15, so 0 DPI would come out below 0 if
    // it were not held at code 0.
    EXPECT_EQ(DpiToCode(99, 0), 0) << "never below the first code";
}

// Every value the page can store must come back from the mouse unchanged, and every
// code decodes into a value that encodes back to it.
TEST(DpiCodeTest, GridValuesRoundTripForEverySensor) {
    // The list includes 18 and 99, which have no code cases above, so sensors without listed codes
    // are also checked.
    const int sensors[] = {17, 21, 5, 25, 37, 38, 4, 80, 149, 150, 16, 18, 53, 128, 99};
    for (int sensor : sensors) {
        const SensorInfo& info = LookupSensor(sensor);
        // Every whole DPI in the sensor's range is checked, one at a time. The snapped value must
        // never be above what was typed, and it must survive both the code round trip and the
        // slider round trip.
        for (int d = info.dpi_min; d <= info.dpi_max; ++d) {
            const int snapped = SnapDpi(sensor, d);
            ASSERT_LE(snapped, d) << sensor;
            ASSERT_EQ(CodeToDpi(sensor, DpiToCode(sensor, snapped)), snapped)
                << "sensor " << sensor << " dpi " << d;
            ASSERT_EQ(DpiOfSliderPosition(sensor, SliderPositionOfDpi(sensor, snapped)), snapped)
                << "slider, sensor " << sensor << " dpi " << d;
        }
        EXPECT_EQ(SnapDpi(sensor, info.dpi_max), info.dpi_max) << sensor;
        EXPECT_EQ(SnapDpi(sensor, info.dpi_min), info.dpi_min) << sensor;
    }
}

// An unknown sensor gets a default row. Its slider maximum of 520 equals 26000 / 50, the range
// maximum over the step.
TEST(SensorTableTest, KnownAndUnknownRows) {
    EXPECT_EQ(LookupSensor(17).dpi_max, 24000);
    EXPECT_EQ(LookupSensor(38).dpi_min, 200);
    EXPECT_EQ(LookupSensor(149).slider_scale, 2);
    const SensorInfo& unknown = LookupSensor(99);
    EXPECT_EQ(unknown.dpi_min, 50);
    EXPECT_EQ(unknown.dpi_max, 26000);
    EXPECT_STREQ(unknown.max_text, "26000");
    EXPECT_STREQ(unknown.step_text, "50");
    EXPECT_EQ(unknown.slider_max_position, 520);
}

// SnapDpi first clamps to the sensor's range and then rounds down onto its grid. For example,
// 12345 on sensor 17 lies in the 1000-step part and becomes 12000, while 10150 lies in the
// 100-step part and becomes 10100.
TEST(DpiRulesTest, TypedValuesAreClampedAndSnapped) {
    struct Case {
        int sensor;
        int typed;
        int stored;
    };
    const Case cases[] = {
        {17, 30, 50},       {17, 99999, 24000}, {17, 12345, 12000},  {17, 825, 800},
        {17, 10150, 10100}, {37, 20, 100},      {37, 7777, 7500},    {38, 150, 200},
        {38, 7777, 7500},   {4, 4200, 3900},    {4, 6100, 6000},     {80, 30999, 30000},
        {80, 35500, 35000}, {128, 1234, 1234},  {150, 40000, 32000}, {99, 1234, 1200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SnapDpi(c.sensor, c.typed), c.stored) << "sensor " << c.sensor << " typed " << c.typed;
    }
}

// Slider positions do not match codes: on sensor 80, 800 DPI is slider position 16 but code 15.
TEST(DpiRulesTest, SliderPositionsFollowThePageScale) {
    EXPECT_EQ(SliderPositionOfDpi(17, 24000), LookupSensor(17).slider_max_position);
    EXPECT_EQ(SliderPositionOfDpi(80, 42000), LookupSensor(80).slider_max_position);
    EXPECT_EQ(SliderPositionOfDpi(80, 800), 16);
    EXPECT_EQ(SliderPositionOfDpi(99, 26000), 520);
    EXPECT_EQ(DpiOfSliderPosition(80, 601), 31000);
    // Positions past the end are held at the sensor's maximum.
    EXPECT_EQ(DpiOfSliderPosition(149, 520), 26000);
    // Position 0 gives the sensor's minimum, 50, not 0.
    EXPECT_EQ(DpiOfSliderPosition(17, 0), 50);
}

}  // namespace
}  // namespace whisker::commands
