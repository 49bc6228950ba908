// The mouse description reader lives in whisker_descriptions; its tests sit beside the
// store tests because the factory values only matter once written into a profile.
#include "descriptions/MouseDescription.h"

#include <gtest/gtest.h>

#include "descriptions/ConfigKeys.h"
#include "support/TestSupport.h"

namespace whisker::test {
namespace {

// The fixture description gives lighting a menu value other than 1 and mixes flag spellings. Its
// keys have a full, a short and an empty rect, a non-key element sits among them, light slots
// appear out of order, and the dpi stages have gaps. The assertions below depend on each of these
// details.
const char* const kDescription = R"(<?xml version="1.0" encoding="UTF-8"?>
<mouse>
  <image_file mouse_img="tiny.png"/>
  <menu light="2"/>
  <custom show_dpitips="1" show_savetips="0" show_lod="1" show_sensor="true" show_respondtime="1"/>
  <firmware url="https://fw.invalid/tiny"/>
  <mouse_key>
    <key name="106" key_value="0" rect="30#150#90" direction="1" func_type="1" func_value="1" func_desc="106"/>
    <key name="142" key_value="5" rect="7#8" direction="0" dashed="1" func_type="5" func_value="3" func_desc="142"/>
    <other/>
    <key name="x" key_value="6" rect="" dashed="0"/>
  </mouse_key>
  <mouse_info>
    <light_info default_light="4">
      <light_1 enable="1"/><light_3 enable="1"/><light_2 enable="1"/><light_6 enable="2"/>
    </light_info>
    <dpi_info default_dpi="2" dpi_count="4">
      <dpi_1 value="400" color="#FF8000"/>
      <dpi_2 value="800" color="#00FF00"/>
      <dpi_4 value="3200"/>
    </dpi_info>
    <report_rate default_value="1"/>
    <move_wakeup value="0"/>
    <sleep_light value="30"/>
    <lod value="2" lod="5"/>
    <button_respondtime value="4"/>
  </mouse_info>
</mouse>
)";

class MouseDescriptionTest : public ::testing::Test {
protected:
    MouseDescriptionTest() { WriteFileBytes(Path(), kDescription); }
    std::string Path() const { return folder_ / "tiny.xml"; }

    ScopedTempDir folder_;
};

TEST_F(MouseDescriptionTest, FlagsStayOnWhenTheDescriptionDoesNotGiveThem) {
    // A description with only a picture must leave every show flag on.
    WriteFileBytes(folder_ / "bare.xml", "<mouse><image_file mouse_img=\"bare.png\"/></mouse>");
    MouseDescription d;
    ASSERT_TRUE(LoadMouseDescription(folder_ / "bare.xml", d));
    for (bool flag : {d.lightingPageShown, d.dpiTipsShown, d.saveTipsShown, d.liftOffOptionShown,
                      d.sensorOptionShown, d.responseTimeOptionShown})
        EXPECT_TRUE(flag);
}

TEST_F(MouseDescriptionTest, ReadsPictureFlagsKeysAndLighting) {
    MouseDescription d;
    ASSERT_TRUE(LoadMouseDescription(Path(), d));
    EXPECT_EQ(d.picture, "tiny.png");
    EXPECT_FALSE(d.lightingPageShown) << "only 1 shows the lighting page";
    EXPECT_TRUE(d.dpiTipsShown);
    EXPECT_FALSE(d.saveTipsShown);
    EXPECT_TRUE(d.liftOffOptionShown);
    // show_sensor is "true" rather than "1" and reads as off, like show_savetips "0".
    EXPECT_FALSE(d.sensorOptionShown);
    EXPECT_TRUE(d.responseTimeOptionShown);
    EXPECT_EQ(d.firmwareUrl, "https://fw.invalid/tiny");

    // Three keys, because the <other/> element between them is skipped.
    ASSERT_EQ(d.keys.size(), 3u);
    const KeyDescription& first = d.keys[0];
    EXPECT_EQ(first.name, 106);
    EXPECT_EQ(first.key_value, 0);
    EXPECT_EQ(first.direction, 1);
    // rect "30#150#90" splits on '#': start x 30, end x 150, and both ends take y 90, giving a
    // horizontal line.
    EXPECT_EQ(first.lineStart.x, 30);
    EXPECT_EQ(first.lineStart.y, 90);
    EXPECT_EQ(first.lineEnd.x, 150);
    EXPECT_EQ(first.lineEnd.y, 90);
    EXPECT_EQ(first.solid, 1) << "dashed absent draws a solid line";
    EXPECT_EQ(first.defaultText, 106);
    // solid is the inverse of dashed: dashed "1" gives 0, while dashed "0" or absent gives 1.
    EXPECT_EQ(d.keys[1].solid, 0);
    EXPECT_EQ(d.keys[1].lineEnd.x, 8);
    EXPECT_EQ(d.keys[1].lineEnd.y, 0) << "a missing part of rect reads as 0";
    EXPECT_EQ(d.keys[2].solid, 1);
    // The name "x" is not a number and reads as 0.
    EXPECT_EQ(d.keys[2].name, 0);

    EXPECT_EQ(d.defaultLightMode, 4);
    // light_3 stands before light_2: the search for light_2 passes over it, so light_3 is
    // then missed. light_6 has enable 2, which is not 1.
    const bool expected[kLightModeSlots] = {true, true, false, false, false, false};
    for (int i = 0; i < kLightModeSlots; ++i) {
        EXPECT_EQ(d.lightModeEnabled[i], expected[i]) << "light_" << i + 1;
    }
}

TEST_F(MouseDescriptionTest, MissingFileOrWrongRootLeavesTheDescriptionAlone) {
    MouseDescription d;
    d.picture = "kept.png";
    d.keys.resize(2);
    // A missing file and a root other than mouse both return false and leave d unchanged. A mouse
    // root with only firmware returns true and changes only firmwareUrl.
    EXPECT_FALSE(LoadMouseDescription(folder_ / "absent.xml", d));
    WriteFileBytes(folder_ / "wrong.xml", "<config><image_file mouse_img=\"x\"/></config>");
    EXPECT_FALSE(LoadMouseDescription(folder_ / "wrong.xml", d));
    WriteFileBytes(folder_ / "partial.xml", "<mouse><firmware url=\"u\"/></mouse>");
    EXPECT_TRUE(LoadMouseDescription(folder_ / "partial.xml", d));
    EXPECT_EQ(d.picture, "kept.png");
    EXPECT_EQ(d.keys.size(), 2u);
    EXPECT_EQ(d.firmwareUrl, "u");
}

TEST_F(MouseDescriptionTest, FactoryValuesInOrderWithConvertedColours) {
    // With false, every factory value is collected. Stage keys use a zero-based index, so dpi_4
    // becomes stage 3. dpi_3 is absent, so stage 2 has no entries. A stage without color writes
    // "0", and #FF8000 becomes 0x0080FF = 33023.
    const FactoryValues all = ReadFactoryValues(Path(), false);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {config::kDpiIndex, "2"},
        {config::kDpiFlag, "4"},
        {config::kDpiCount, "4"},
        {config::StageKey(0, config::kStageValue), "400"},
        {config::StageKey(0, config::kStageRgb), "33023"},
        {config::StageKey(1, config::kStageValue), "800"},
        {config::StageKey(1, config::kStageRgb), "65280"},
        {config::StageKey(3, config::kStageValue), "3200"},
        {config::StageKey(3, config::kStageRgb), "0"},
        {config::kReportRate, "1"},
        {config::kSleepLight, "30"},
        {config::kLiftoffHeight, "2"},
        {config::kButtonRespondTime, "4"},
    };
    // move_wakeup stands before sleep_light in the file: searched after it, it is not seen.
    EXPECT_EQ(all.writes, expected);
    ASSERT_TRUE(all.liftOffOptionValue.has_value());
    // The lod attribute (5) becomes the option value, while its value attribute (2) is written as
    // kLiftoffHeight.
    EXPECT_EQ(*all.liftOffOptionValue, 5);

    // With true, only the first 9 entries (dpi index, flag, count and stage pairs) are written,
    // and no lift-off option is read.
    const FactoryValues dpiOnly = ReadFactoryValues(Path(), true);
    const std::vector<std::pair<std::string, std::string>> stagesOnly(expected.begin(), expected.begin() + 9);
    EXPECT_EQ(dpiOnly.writes, stagesOnly);
    EXPECT_FALSE(dpiOnly.liftOffOptionValue.has_value());

    // A missing file yields no writes and no report-rate default.
    EXPECT_TRUE(ReadFactoryValues(folder_ / "absent.xml", false).writes.empty());
    EXPECT_EQ(ReadReportRateDefault(Path()), std::optional<std::string>("1"));
    EXPECT_EQ(ReadReportRateDefault(folder_ / "absent.xml"), std::nullopt);
}

// Hex digit pairs read left to right fill the value from the low byte up, so "#FF8000" puts FF
// low, 80 in the middle and 00 high. A lone trailing digit forms its own byte ("#12345" gives 05
// on top). A single digit or more than six digits yields 0. The first character is not checked,
// and a non-hex pair such as GG reads as 0.
TEST(ColourAttribute, PairsOfHexDigitsBecomeRedInTheLowByte) {
    const struct {
        const char* text;
        int value;
    } kCases[] = {
        {"#FF8000", 0x0080FF},
        {"#ff8000", 0x0080FF},
        {"x0000FF", 0xFF0000},
        {"#12345", 0x053412},
        {"#1234", 0x003412},
        {"#123", 0x000312},
        {"#AB", 0x0000AB},
        {"#A", 0},
        {"#", 0},
        {"", 0},
        {"#1234567", 0},
        {"#GG00FF", 0xFF0000},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(ColourAttributeToValue(c.text), c.value) << c.text;
    }
}

}  // namespace
}  // namespace whisker::test
