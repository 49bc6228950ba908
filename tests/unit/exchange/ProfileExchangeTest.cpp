/*
 * Tests profile export and import through a real store. FillProfiles gives profile 1 button
 * assignments, lighting modes and settings, and gives profile 2 the same modes with other values.
 * An export of profile 1 is imported into another profile, and Keys, Lights and Config compare the
 * two; Keys and Lights write rows as text without the profile number, so rows from different
 * profiles compare directly. Hand-written files pin down how an import treats absent, extra and
 * out-of-order parts, and broken files must leave the Snapshot unchanged. ProfileMacrosTest adds
 * the macros a profile's buttons play, which travel in the file and come back as new macros.
 */
#include "exchange/ProfileExchange.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "ExchangeFixture.h"
#include "StoreFixture.h"
#include "descriptions/ConfigKeys.h"
#include "exchange/MacroExchange.h"

namespace whisker::test {
namespace {

class ProfileExchangeTest : public ExchangeFixture {
protected:
    // Profile 1 with assignments, three lighting modes and changed settings; profile 2
    // with the same modes holding other values.
    void FillProfiles() {
        // The texts include every character XML must escape as well as non-ASCII text, so the
        // export's escaping and encoding are both exercised.
        const char* descs[] = {"Ctrl+C", "宏 配置", "🎮 fire", "مفتاح <&\"'>"};
        // A key combination, a media key, a macro the library does not have, DPI down.
        const int values[] = {100, 5, 102, 2};
        for (int k = 0; k < 4; ++k) {
            KeyAssignment a;
            a.profile = 1;
            a.key_code = k + 1;
            a.macro_type = k + 2;
            a.macro_value = values[k];
            // Key codes run 1 to 4, and for key k the extra values are k and -k, so a negative
            // value must also survive the round trip.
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
                // Profile 1's values depend on the mode (mode 2: brightness 31, speed 32 up to
                // colorindex 35), while profile 2 holds 1 to 5 in every mode, so a copied mode
                // differs from the one it replaces.
                const int base = profile == 1 ? 10 * (mode + 1) : 0;
                l.brightness = base + 1;
                l.speed = base + 2;
                l.direction = base + 3;
                l.colorful = base + 4;
                l.colorindex = base + 5;
                for (int i = 0; i < kLightColourCount; ++i) {
                    // Colour i of mode m in profile 1 is 0xFF0000 + 16m + i, e.g. mode 1 colour 2
                    // is 0xFF0012; profile 2's colours are all zero.
                    l.color_value[i] = profile == 1 ? 0xFF0000 + mode * 16 + i : 0;
                }
                // config_func and reserved are the same in both profiles and are left out of
                // Lights.
                l.config_func = 7;
                l.reserved = 8;
                store_.AddLight(l);
            }
        }
        // Different active modes, 2 and 0, let the tests see the active mode travel.
        store_.SetActiveLightMode(1, 2);
        store_.SetActiveLightMode(2, 0);
        // These settings change on profile 1 only, so a copy into profile 2 is visible.
        store_.SetConfigValue(1, config::StageKey(3, config::kStageValue), "4100");
        store_.SetConfigValue(1, config::StageKey(5, config::kStageRgb), "123456");
        store_.SetConfigValue(1, config::kSensorFlag, "17");
        store_.SetConfigValue(1, config::kEsportsFlag, "1");
        store_.SetConfigValue(1, config::kReportRateWireless, "8");  // does not travel
    }

    // Writes each assignment as key|type|value|value2|value3|text, without the profile, in the
    // order ListKeyAssignments returns them.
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

    // Writes one row per mode: the mode, five values, then every colour; the row's name stays out,
    // and the first test shows the import keeps the target's name.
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

    // The settings an export carries: the three DPI keys, value and colour for stages 0 to 5, and
    // nine more, 24 in all; the static initialiser builds the list on the first call.
    static const std::vector<std::string>& TravellingKeys() {
        static const std::vector<std::string> keys = [] {
            std::vector<std::string> k = {config::kDpiFlag, config::kDpiIndex, config::kDpiCount};
            for (int stage = 0; stage < 6; ++stage) {
                k.push_back(config::StageKey(stage, config::kStageValue));
                k.push_back(config::StageKey(stage, config::kStageRgb));
            }
            for (const char* key : {config::kButtonRespondTime, config::kReportRate, config::kSensorFlag,
                                    config::kLiftoffHeight, config::kScrollFlag, config::kEsportsFlag,
                                    config::kSleepLight, config::kMoveWakeup, config::kMoveCloseLight}) {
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
    // true asks for the lighting section; the lighting test passes false.
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    ExpectExchangeLayout(path);
    const std::string text = ReadFileBytes(path);
    // profileinfo carries "Profile 1" even though profile 1 was renamed just above.
    EXPECT_NE(text.find("<profileinfo name=\"Profile 1\">"), std::string::npos) << "the name as shown";
    // Neither the wireless report rate nor the mouse speed key appears anywhere in the file.
    EXPECT_EQ(text.find(config::kReportRateWireless), std::string::npos);
    EXPECT_EQ(text.find(config::kMouseSpeed), std::string::npos);

    const ProfileImportResult result = ImportProfile(store_, 2, Mouse(), path);
    EXPECT_TRUE(result.imported);
    // The stored name comes from the file's name without its extension, not from profileinfo.
    EXPECT_EQ(result.storedName, "🎮 Gaming ملف");
    EXPECT_EQ(store_.ReadProfileName(2), "🎮 Gaming ملف");

    EXPECT_EQ(Keys(store_, 2), Keys(store_, 1));
    // All four assignments arrive, including the macro binding whose macro the library lacks; its
    // value 102 is copied as it is.
    EXPECT_EQ(Keys(store_, 2).size(), 4u);
    EXPECT_EQ(Lights(store_, 2), Lights(store_, 1));
    // Profile 1's active mode, 2, replaces profile 2's 0.
    EXPECT_EQ(store_.GetActiveLightMode(2), 2);
    for (const std::string& key : TravellingKeys()) {
        // Every travelling key must match, and the streamed key name shows which one failed.
        EXPECT_EQ(Config(2, key), Config(1, key)) << key;
    }
    // The key that does not travel keeps the target's own value.
    EXPECT_EQ(Config(2, config::kReportRateWireless), "1");
    LightSetting kept;
    ASSERT_TRUE(store_.GetLight(2, 1, kept));
    EXPECT_EQ(kept.name, "Mode 1 of 2") << "import keeps the lighting rows' names";
    EXPECT_EQ(kept.config_func, 7);
}

TEST_F(ProfileExchangeTest, WithoutALightingPageNoLightingTravels) {
    FillProfiles();
    const std::string path = FilePath("plain.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, false, path));
    // Without the lighting page the export writes no Lightitems element at all.
    EXPECT_EQ(ReadFileBytes(path).find("Lightitems"), std::string::npos);
    const std::vector<std::string> before = Lights(store_, 2);
    EXPECT_TRUE(ImportProfile(store_, 2, Mouse(), path).imported);
    EXPECT_EQ(Lights(store_, 2), before);
    // Profile 2 keeps its active mode 0, while profile 1's is 2.
    EXPECT_EQ(store_.GetActiveLightMode(2), 0);

    // A file with lighting imported by a product without a lighting page: not read.
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    // Mouse(false) makes the import skip the file's lighting, so profile 2's rows stay as they
    // were.
    EXPECT_TRUE(ImportProfile(store_, 2, Mouse(false), path).imported);
    EXPECT_EQ(Lights(store_, 2), before);
}

// What a hand-edited or foreign file does: zero values clear a button, a button the mouse
// does not have is left out, absent elements keep their key, absent attributes write empty
// text, out-of-order settings are missed, modes the profile lacks are ignored.
TEST_F(ProfileExchangeTest, ImportFollowsTheFileAsItIs) {
    // Profile 2 starts with no assignments and with modes holding 1 to 5; the hand-written file
    // then edits it.
    FillProfiles();
    const std::string path = FilePath("game.xml");
    WriteFileBytes(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="ignored">
<keyitems><item key_code="3" macro_type="1" macro_value="0" macro_value2="0"/><item key_code="4" macro_type="2" macro_value="5"/><item key_code="9" macro_type="2" macro_value="5"/></keyitems>
<Lightitems lightmode="1"><item light_mode="1" brightness="9"/><item light_mode="6" brightness="9"/></Lightitems>
<Mouse_DPI dpi_index="3"><DPI2 value="999" color="77"/></Mouse_DPI>
<Mouse><sensor_flag value="3"/><report_rate value="4"/><sleep_light/></Mouse>
</profileinfo></profile>)");
    const ProfileImportResult result = ImportProfile(store_, 2, Mouse(), path);
    ASSERT_TRUE(result.imported);
    // profileinfo's name "ignored" is not used; the profile is named after the file, game.xml.
    EXPECT_EQ(store_.ReadProfileName(2), "game");
    // Key 3 had zero values and left no row; key 4's absent value2, value3 and text come back as
    // 0, 0 and empty.
    EXPECT_EQ(Keys(store_, 2), std::vector<std::string>{"4|2|5|0|0|"});
    // Buttons outside 0 to 5 are reported in leftOutButtons instead of being stored.
    EXPECT_EQ(result.leftOutButtons, std::vector<int>{9}) << "the mouse has no button 9";
    // The lightmode attribute on Lightitems sets the active mode.
    EXPECT_EQ(store_.GetActiveLightMode(2), 1);
    LightSetting light;
    ASSERT_TRUE(store_.GetLight(2, 1, light));
    EXPECT_EQ(light.brightness, 9);
    EXPECT_EQ(light.speed, 0) << "an absent attribute reads as 0";
    // The item for mode 6 names a mode profile 2 lacks; it adds no row, so the count stays 3.
    EXPECT_EQ(store_.CountLights(2), 3);
    EXPECT_EQ(Config(2, config::kDpiIndex), "3");
    EXPECT_EQ(Config(2, config::kDpiCount), "") << "absent attribute, present element: empty text";
    // DPI2 fills stage index 1: the element's number is one above the stage index.
    EXPECT_EQ(Config(2, config::StageKey(1, config::kStageValue)), "999");
    EXPECT_EQ(Config(2, config::StageKey(1, config::kStageRgb)), "77");
    EXPECT_EQ(Config(2, config::StageKey(0, config::kStageValue)), "400") << "DPI1 absent: unchanged";
    EXPECT_EQ(Config(2, config::kReportRate), "4");
    EXPECT_EQ(Config(2, config::kSensorFlag), "53") << "sensor_flag stands before report_rate and is missed";
    // An element with no value attribute writes empty text, as dpi_count does above.
    EXPECT_EQ(Config(2, config::kSleepLight), "");
}

// dpi_flag holds the stage count: an export writes the count there whatever an older store
// kept, and an import stores the count in both keys whatever an older file holds.
TEST_F(ProfileExchangeTest, TheStageCountFillsDpiFlagBothWays) {
    // Profile 1's stored flag of 6 disagrees with its stage count of 2.
    store_.SetConfigValue(1, config::kDpiCount, "2");
    store_.SetConfigValue(1, config::kDpiFlag, "6");
    const std::string path = FilePath("stages.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    std::string text = ReadFileBytes(path);
    // dpi_flag is written as 2, the count, not the stored 6; dpi_index 2 is profile 1's stored
    // index.
    EXPECT_NE(text.find("<Mouse_DPI dpi_flag=\"2\" dpi_index=\"2\" dpi_count=\"2\">"), std::string::npos);

    // 12 and 13 are the lengths of the replaced attribute texts; the edited file disagrees again,
    // with flag 6 against count 3.
    text.replace(text.find("dpi_flag=\"2\""), 12, "dpi_flag=\"6\"");
    text.replace(text.find("dpi_count=\"2\""), 13, "dpi_count=\"3\"");
    WriteFileBytes(path, text);
    ASSERT_TRUE(ImportProfile(store_, 2, Mouse(), path).imported);
    EXPECT_EQ(Config(2, config::kDpiCount), "3");
    // Both keys take the count, 3, and the file's flag of 6 is not stored.
    EXPECT_EQ(Config(2, config::kDpiFlag), "3");
}

TEST_F(ProfileExchangeTest, BrokenOrForeignFilesChangeNothing) {
    FillProfiles();
    const std::string good = FilePath("good.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, good));
    const std::string whole = ReadFileBytes(good);
    // The truncated case keeps half of the good file; the not-xml bytes take an explicit length of
    // 9 because the leading NUL would otherwise end the text at its first byte.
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
    // Taken after the good export, so every case is checked against the filled profiles.
    const std::vector<std::string> before = Snapshot();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string path = FilePath(std::string(c.name) + ".xml");
        WriteFileBytes(path, c.bytes);
        // Each case targets profile 2, must report no import and must change no row in any table.
        EXPECT_FALSE(ImportProfile(store_, 2, Mouse(), path).imported);
        EXPECT_EQ(Snapshot(), before);
    }
    EXPECT_FALSE(ImportProfile(store_, 2, Mouse(), FilePath("absent.xml")).imported);
    // The good profile export, offered to the macro importer, yields no macros.
    EXPECT_TRUE(ImportMacro(store_, good).empty()) << "a profile file is not a macro file";
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ProfileExchangeTest, Utf16FileImports) {
    FillProfiles();
    const std::string path = FilePath("wide.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    std::string text = ReadFileBytes(path);
    text.replace(text.find("UTF-8"), 5, "UTF-16");
    // The file name itself is non-ASCII, so the stored profile name "宽" shows that the name is
    // read back from such a path.
    const std::string wide = FilePath("宽.xml");
    WriteFileBytes(wide, ToUtf16LeWithMark(text));
    ASSERT_TRUE(ImportProfile(store_, 3, Mouse(), wide).imported);
    EXPECT_EQ(store_.ReadProfileName(3), "宽");
    EXPECT_EQ(Keys(store_, 3), Keys(store_, 1));
    // The stage 3 value 4100 set in FillProfiles comes through the UTF-16 reading.
    EXPECT_EQ(Config(3, config::StageKey(3, config::kStageValue)), "4100");
}

// The macros a profile's buttons play travel in the file, after everything older readers
// look for, and come back as new macros that the buttons then play.
class ProfileMacrosTest : public ProfileExchangeTest {
protected:
    // Concatenates times copies of text; used to build multi-byte names of an exact byte length.
    static std::string Repeat(const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) {
            out += text;
        }
        return out;
    }

    // Each pair is (event type, value); the events get indexes in list order, texts "event i" and
    // delays 100 + i, and every setting except the play type is fixed.
    int AddMacro(const std::string& name, int playType, std::vector<std::pair<int, int>> events) {
        Macro m;
        m.name = name;
        m.play_type = playType;
        m.play_times = 3;
        m.delay_type = 2;
        m.delay_time = 15;
        const int id = store_.AddMacroWithSettings(m);
        for (size_t i = 0; i < events.size(); ++i) {
            MacroEvent e;
            e.macro_id = id;
            e.type = events[i].first;
            e.value = events[i].second;
            e.record_index = static_cast<int>(i);
            e.desc = "event " + std::to_string(i);
            e.delay_time = 100 + static_cast<int>(i);
            store_.AddMacroEvent(e);
        }
        return id;
    }

    // Binds with macro type 4, the type the tests below treat as a macro binding: macro_value
    // holds the macro id and macro_desc the name shown.
    void Bind(ProfileId profile, int key, int macroId, const std::string& name) {
        KeyAssignment a;
        a.profile = profile;
        a.key_code = key;
        a.macro_type = 4;
        a.macro_value = macroId;
        a.macro_desc = name;
        store_.SetKeyAssignment(a);
    }

    // A macro as a row of settings and its events, without ids.
    std::string MacroRows(int macroId) {
        Macro m;
        if (!store_.GetMacro(macroId, m)) {
            return "none";
        }
        std::string rows = std::to_string(m.play_type) + "|" + std::to_string(m.play_times) + "|" +
                           std::to_string(m.delay_type) + "|" + std::to_string(m.delay_time);
        std::vector<MacroEvent> events;
        store_.ListMacroEvents(macroId, events);
        for (const MacroEvent& e : events) {
            rows += ";" + std::to_string(e.type) + "|" + std::to_string(e.record_index) + "|" + e.desc + "|" +
                    std::to_string(e.value) + "|" + std::to_string(e.delay_time);
        }
        return rows;
    }

    // In button order.
    std::vector<KeyAssignment> Bindings(ProfileId profile) {
        std::vector<KeyAssignment> keys;
        store_.ListKeyAssignments(profile, keys);
        // Sorting by key code lets two profiles' bindings be paired by position, whatever order
        // ListKeyAssignments returns.
        std::sort(keys.begin(), keys.end(),
                  [](const KeyAssignment& a, const KeyAssignment& b) { return a.key_code < b.key_code; });
        return keys;
    }
};

TEST_F(ProfileMacrosTest, BoundMacrosTravelAndAreCreatedOnImport) {
    // Event values use character codes such as 'R'; Reload ends up bound to keys 3 and 5, Burst to
    // key 4, and Unbound to no key.
    const int reload = AddMacro("Reload", 1, {{2, 'R'}, {1, 30}, {3, 'R'}});
    const int burst = AddMacro("Burst", 0, {{4, 1}, {5, 1}});
    const int unbound = AddMacro("Unbound", 0, {{2, 'U'}});
    Bind(1, 3, reload, "Reload");
    Bind(1, 4, burst, "Burst");
    Bind(1, 5, reload, "Reload");  // one macro on two buttons travels once
    KeyAssignment key;
    key.profile = 1;
    key.key_code = 2;
    key.macro_type = 2;
    key.macro_value = 7;
    key.macro_desc = "Ctrl+C";
    // Key 2 holds a binding that is not a macro, which must come back unchanged.
    store_.SetKeyAssignment(key);
    const std::string path = FilePath("macros.xml");
    ASSERT_TRUE(ExportProfile(store_, 1, true, path));
    const std::string text = ReadFileBytes(path);
    ASSERT_NE(text.find("<Macros>"), std::string::npos);
    EXPECT_GT(text.find("<Macros>"), text.find("</Mouse>")) << "after everything older readers look for";
    // A macro bound to no button stays out of the file.
    EXPECT_EQ(text.find("Unbound"), std::string::npos);

    // On this machine the names are taken: the copies get a suffix and the buttons play them.
    ASSERT_TRUE(ImportProfile(store_, 2, Mouse(), path).imported);
    std::vector<Macro> library;
    store_.ListMacros(library);
    // Three originals plus one copy each of Reload and Burst; Reload's two bindings share one
    // macro, so it is created once.
    ASSERT_EQ(library.size(), 5u);
    EXPECT_EQ(library[3].name, "Reload (2)");
    EXPECT_EQ(library[4].name, "Burst (2)");
    EXPECT_EQ(MacroRows(library[3].macro_id), MacroRows(reload));
    EXPECT_EQ(MacroRows(library[4].macro_id), MacroRows(burst));
    const std::vector<KeyAssignment> before = Bindings(1);
    const std::vector<KeyAssignment> after = Bindings(2);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(after[i].key_code);
        EXPECT_EQ(after[i].key_code, before[i].key_code);
        EXPECT_EQ(after[i].macro_type, before[i].macro_type);
        if (before[i].macro_type == 4) {
            const bool isReload = before[i].macro_value == reload;
            // Macro bindings point at the new copies and show their suffixed names; all other
            // bindings are copied as they are.
            EXPECT_EQ(after[i].macro_value, library[isReload ? 3 : 4].macro_id);
            EXPECT_EQ(after[i].macro_desc, isReload ? "Reload (2)" : "Burst (2)");
        } else {
            EXPECT_EQ(after[i].macro_value, before[i].macro_value);
            EXPECT_EQ(after[i].macro_desc, before[i].macro_desc);
        }
    }

    // On a machine without them they keep their names.
    for (const int id : {reload, burst, unbound, library[3].macro_id, library[4].macro_id}) {
        // Removing all five macros and their events empties the library, as on a machine that
        // never had these names.
        store_.DeleteMacro(id);
        store_.DeleteMacroEvents(id);
    }
    ASSERT_TRUE(ImportProfile(store_, 3, Mouse(), path).imported);
    store_.ListMacros(library);
    ASSERT_EQ(library.size(), 2u);
    EXPECT_EQ(library[0].name, "Reload");
    // Profile 3's sorted bindings are keys 2, 3, 4 and 5, so index 1 is key 3, which plays Reload.
    EXPECT_EQ(Bindings(3)[1].macro_value, library[0].macro_id);
}

TEST_F(ProfileMacrosTest, SuffixedNamesStayWithinTheNameLimit) {
    // The expected copy names cut the original to 60 bytes before " (2)" when the whole would pass
    // 64: the 64-byte and 63-byte names both end at 60 + 4 = 64 bytes, while "Reload" keeps its
    // full length.
    const struct {
        const char* what;
        std::string name;
        std::string copy;
    } kCases[] = {
        {"short", "Reload", "Reload (2)"},
        {"64 bytes", std::string(64, 'x'), std::string(60, 'x') + " (2)"},
        {"63 bytes", std::string(63, 'y'), std::string(60, 'y') + " (2)"},
        // 32 two-byte characters: the cut never splits one.
        {"64 bytes of UTF-8", Repeat("\xC3\xA9", 32), Repeat("\xC3\xA9", 30) + " (2)"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case adds a fresh macro and rebinds key 3 of profile 1, so the export carries only
        // it; the original stays in the store, which forces the suffix.
        const int id = AddMacro(c.name, 0, {{2, 'A'}});
        Bind(1, 3, id, c.name);
        const std::string path = FilePath("limit.xml");
        ASSERT_TRUE(ExportProfile(store_, 1, true, path));
        ASSERT_TRUE(ImportProfile(store_, 2, Mouse(), path).imported);
        Macro copy;
        // Profile 2 holds only the imported binding of key 3, so the first sorted binding is that
        // one.
        ASSERT_TRUE(store_.GetMacro(Bindings(2)[0].macro_value, copy));
        EXPECT_EQ(copy.name, c.copy);
        EXPECT_LE(copy.name.size(), 64u);
    }
}

TEST_F(ProfileExchangeTest, ExportedFilesAreWellFormedForXmllint) {
    FillProfiles();
    store_.AddMacroEvents({});
    // The macro name, its event text and the profile name hold all five characters XML must
    // escape, plus non-ASCII text.
    const int macro = store_.AddMacro("<script>&\"'</script> 配置 🎮");
    MacroEvent e;
    e.macro_id = macro;
    e.desc = "a&b<c>\"d'";
    store_.AddMacroEvent(e);
    store_.RenameProfile(1, "O'Brien & <Sons> \"配置\"");
    // The exports are asserted before the xmllint check, so they still run and are checked where
    // the tool is missing and the test is skipped.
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
