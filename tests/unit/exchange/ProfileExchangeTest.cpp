#include "exchange/ProfileExchange.h"

#include <gtest/gtest.h>

#include "ExchangeFixture.h"
#include "StoreFixture.h"
#include "exchange/MacroExchange.h"

namespace whisker::test {
namespace {

class ProfileExchangeTest : public ExchangeFixture {
protected:
    // Profile 1 with assignments, three lighting modes and changed settings; profile 2
    // with the same modes holding other values.
    void FillProfiles() {
        const char* descs[] = {"Ctrl+C", "宏 配置", "🎮 fire", "مفتاح <&\"'>"};
        for (int k = 0; k < 4; ++k) {
            KeyAssignment a;
            a.profile = 1;
            a.key_code = k + 1;
            a.macro_type = k + 2;
            a.macro_value = 100 + k;
            a.macro_value2 = k;
            a.macro_value3 = -k;
            a.macro_desc = descs[k];
            store_.SetKeyAssignment(a);
        }
        for (ProfileId profile : {1, 2}) {
            for (int mode = 0; mode < 3; ++mode) {
                LightSetting l;
                l.profile = profile;
                l.mode = mode;
                l.name = "Mode " + std::to_string(mode) + " of " + std::to_string(profile);
                const int base = profile == 1 ? 10 * (mode + 1) : 0;
                l.brightness = base + 1;
                l.speed = base + 2;
                l.direction = base + 3;
                l.colorful = base + 4;
                l.colorindex = base + 5;
                for (int i = 0; i < kLightColourCount; ++i) {
                    l.color_value[i] = profile == 1 ? 0xFF0000 + mode * 16 + i : 0;
                }
                l.config_func = 7;
                l.reserved = 8;
                store_.AddLight(l);
            }
        }
        store_.SetActiveLightMode(1, 2);
        store_.SetActiveLightMode(2, 0);
        store_.SetConfigValue(1, "dpi_group3_value", "4100");
        store_.SetConfigValue(1, "dpi_group5_rgb", "123456");
        store_.SetConfigValue(1, "sensor_flag", "17");
        store_.SetConfigValue(1, "e-sports_flag", "1");
        store_.SetConfigValue(1, "report_rate_wireless", "8");  // does not travel
    }

    static std::vector<std::string> Keys(SettingsDatabase& store, ProfileId profile) {
        std::vector<KeyAssignment> list;
        store.ListKeyAssignments(profile, list);
        std::vector<std::string> out;
        for (const KeyAssignment& a : list) {
            out.push_back(std::to_string(a.key_code) + "|" + std::to_string(a.macro_type) + "|" +
                          std::to_string(a.macro_value) + "|" + std::to_string(a.macro_value2) + "|" +
                          std::to_string(a.macro_value3) + "|" + a.macro_desc);
        }
        return out;
    }

    static std::vector<std::string> Lights(SettingsDatabase& store, ProfileId profile) {
        std::vector<LightSetting> list;
        store.ListLights(profile, list);
        std::vector<std::string> out;
        for (const LightSetting& l : list) {
            std::string row = std::to_string(l.mode) + "|" + std::to_string(l.brightness) + "|" +
                              std::to_string(l.speed) + "|" + std::to_string(l.direction) + "|" +
                              std::to_string(l.colorful) + "|" + std::to_string(l.colorindex);
            for (int c : l.color_value) {
                row += "|" + std::to_string(c);
            }
            out.push_back(row);
        }
        return out;
    }

    static const std::vector<std::string>& TravellingKeys() {
        static const std::vector<std::string> keys = [] {
            std::vector<std::string> k = {"dpi_flag", "dpi_index", "dpi_count"};
            for (int stage = 0; stage < 6; ++stage) {
                k.push_back("dpi_group" + std::to_string(stage) + "_value");
                k.push_back("dpi_group" + std::to_string(stage) + "_rgb");
            }
            for (const char* key :
                 {"button_respondtime", "report_rate", "sensor_flag", "liftoff_height", "scroll_flag",
                  "e-sports_flag", "sleep_light", "move_wakeup", "move_closelight"}) {
                k.push_back(key);
            }
            return k;
        }();
        return keys;
    }
};

TEST_F(ProfileExchangeTest, ExportThenImportRestoresEveryExportedField) {
    FillProfiles();
    store_.RenameProfile(1, "配置 1");
    const std::string path = FilePath("🎮 Gaming ملف.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    ExpectExchangeLayout(path);
    const std::string text = ReadFileBytes(path);
    EXPECT_NE(text.find("<profileinfo name=\"Profile 1\">"), std::string::npos) << "the name as shown";
    EXPECT_EQ(text.find("report_rate_wireless"), std::string::npos);
    EXPECT_EQ(text.find("mouse_speed"), std::string::npos);

    const ProfileImportResult result = ImportProfile(store_, 2, true, path);
    EXPECT_TRUE(result.imported);
    EXPECT_EQ(result.storedName, "🎮 Gaming ملف");
    EXPECT_EQ(store_.ReadProfileName(2), "🎮 Gaming ملف");

    EXPECT_EQ(Keys(store_, 2), Keys(store_, 1));
    EXPECT_EQ(Keys(store_, 2).size(), 4u);
    EXPECT_EQ(Lights(store_, 2), Lights(store_, 1));
    EXPECT_EQ(store_.GetActiveLightMode(2), 2);
    for (const std::string& key : TravellingKeys()) {
        EXPECT_EQ(Config(2, key), Config(1, key)) << key;
    }
    EXPECT_EQ(Config(2, "report_rate_wireless"), "1");
    LightSetting kept;
    ASSERT_TRUE(store_.GetLight(2, 1, kept));
    EXPECT_EQ(kept.name, "Mode 1 of 2") << "import keeps the lighting rows' names";
    EXPECT_EQ(kept.config_func, 7);
}

TEST_F(ProfileExchangeTest, WithoutALightingPageNoLightingTravels) {
    FillProfiles();
    const std::string path = FilePath("plain.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, false, path));
    EXPECT_EQ(ReadFileBytes(path).find("Lightitems"), std::string::npos);
    const std::vector<std::string> before = Lights(store_, 2);
    EXPECT_TRUE(ImportProfile(store_, 2, true, path).imported);
    EXPECT_EQ(Lights(store_, 2), before);
    EXPECT_EQ(store_.GetActiveLightMode(2), 0);

    // A file with lighting imported by a product without a lighting page: not read.
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    EXPECT_TRUE(ImportProfile(store_, 2, false, path).imported);
    EXPECT_EQ(Lights(store_, 2), before);
}

// What a hand-edited or foreign file does: zero values clear a button, absent elements
// keep their key, absent attributes write empty text, out-of-order settings are missed,
// modes the profile lacks are ignored.
TEST_F(ProfileExchangeTest, ImportFollowsTheFileAsItIs) {
    FillProfiles();
    const std::string path = FilePath("game.xml");
    WriteFileBytes(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="ignored">
<keyitems><item key_code="3" macro_type="1" macro_value="0" macro_value2="0"/><item key_code="9" macro_type="2" macro_value="5"/></keyitems>
<Lightitems lightmode="1"><item light_mode="1" brightness="9"/><item light_mode="6" brightness="9"/></Lightitems>
<Mouse_DPI dpi_index="3"><DPI2 value="999" color="77"/></Mouse_DPI>
<Mouse><sensor_flag value="3"/><report_rate value="4"/><sleep_light/></Mouse>
</profileinfo></profile>)");
    ASSERT_TRUE(ImportProfile(store_, 2, true, path).imported);
    EXPECT_EQ(store_.ReadProfileName(2), "game");
    EXPECT_EQ(Keys(store_, 2), std::vector<std::string>{"9|2|5|0|0|"});
    EXPECT_EQ(store_.GetActiveLightMode(2), 1);
    LightSetting light;
    ASSERT_TRUE(store_.GetLight(2, 1, light));
    EXPECT_EQ(light.brightness, 9);
    EXPECT_EQ(light.speed, 0) << "an absent attribute reads as 0";
    EXPECT_EQ(store_.CountLights(2), 3);
    EXPECT_EQ(Config(2, "dpi_index"), "3");
    EXPECT_EQ(Config(2, "dpi_count"), "") << "absent attribute, present element: empty text";
    EXPECT_EQ(Config(2, "dpi_group1_value"), "999");
    EXPECT_EQ(Config(2, "dpi_group1_rgb"), "77");
    EXPECT_EQ(Config(2, "dpi_group0_value"), "400") << "DPI1 absent: unchanged";
    EXPECT_EQ(Config(2, "report_rate"), "4");
    EXPECT_EQ(Config(2, "sensor_flag"), "53") << "sensor_flag stands before report_rate and is missed";
    EXPECT_EQ(Config(2, "sleep_light"), "");
}

TEST_F(ProfileExchangeTest, BrokenOrForeignFilesChangeNothing) {
    FillProfiles();
    const std::string good = FilePath("good.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, good));
    const std::string whole = ReadFileBytes(good);
    const struct {
        const char* name;
        std::string bytes;
    } kCases[] = {
        {"truncated", whole.substr(0, whole.size() / 2)},
        {"malformed", "<profile><profileinfo name=\"x\"><keyitems></profileinfo></profile>"},
        {"wrong root", "<macro><profileinfo/></macro>"},
        {"no profileinfo", "<profile><keyitems/></profile>"},
        {"not xml", std::string("\x00\x01garbage", 9)},
        {"empty", ""},
    };
    const std::vector<std::string> before = Snapshot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = FilePath(std::string(c.name) + ".xml");
        WriteFileBytes(path, c.bytes);
        EXPECT_FALSE(ImportProfile(store_, 2, true, path).imported);
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_FALSE(ImportProfile(store_, 2, true, FilePath("absent.xml")).imported);
    EXPECT_TRUE(ImportMacro(store_, good).empty()) << "a profile file is not a macro file";
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ProfileExchangeTest, Utf16FileImports) {
    FillProfiles();
    const std::string path = FilePath("wide.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    std::string text = ReadFileBytes(path);
    text.replace(text.find("UTF-8"), 5, "UTF-16");
    const std::string wide = FilePath("宽.xml");
    WriteFileBytes(wide, ToUtf16LeWithMark(text));
    ASSERT_TRUE(ImportProfile(store_, 3, true, wide).imported);
    EXPECT_EQ(store_.ReadProfileName(3), "宽");
    EXPECT_EQ(Keys(store_, 3), Keys(store_, 1));
    EXPECT_EQ(Config(3, "dpi_group3_value"), "4100");
}

TEST_F(ProfileExchangeTest, ExportedFilesAreWellFormedForXmllint) {
    FillProfiles();
    store_.AddMacroEvents({});
    const int macro = store_.AddMacro("<script>&\"'</script> 配置 🎮");
    MacroEvent e;
    e.macro_id = macro;
    e.desc = "a&b<c>\"d'";
    store_.AddMacroEvent(e);
    store_.RenameProfile(1, "O'Brien & <Sons> \"配置\"");
    ASSERT_TRUE(ExportProfile(store_, 1, true, FilePath("p.xml")));
    ASSERT_TRUE(ExportMacro(store_, macro, FilePath("m.xml")));
    ASSERT_TRUE(ExportMacroLibrary(store_, FilePath("l.xml")));
    if (!HaveXmllint()) {
        GTEST_SKIP() << "xmllint is not installed (package libxml2-utils)";
    }
    for (const char* name : {"p.xml", "m.xml", "l.xml"}) {
        EXPECT_TRUE(XmllintAccepts(FilePath(name))) << name;
    }
}

}  // namespace
}  // namespace whisker::test
