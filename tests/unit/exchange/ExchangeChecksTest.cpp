// Imports with their values checked against the settings model: a file with one value out
// of its rule is refused with the attribute and the value named, and nothing changes; what
// an export writes always passes. Exchange files are read only from regular files within
// their cap.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "ExchangeFixture.h"
#include "StoreFixture.h"
#include "descriptions/ConfigKeys.h"
#include "exchange/ExchangeFile.h"
#include "exchange/MacroExchange.h"
#include "exchange/ProfileExchange.h"

namespace whisker::test {
namespace {

using ::testing::HasSubstr;

// `text` with the value of `attribute` in the first `<element ` changed to `value`.
std::string WithAttribute(std::string text, const std::string& element, const std::string& attribute,
                          const std::string& value) {
    // This finds the first `<element `, then the first ` attribute="` after it. The value begins
    // attribute.size() + 3 characters later, past the space, the equals sign and the opening
    // quote; for "value" that is 8 characters after the space. The value is replaced up to the
    // next quote.
    const std::size_t at = text.find("<" + element + " ");
    const std::size_t start = text.find(" " + attribute + "=\"", at);
    EXPECT_NE(at, std::string::npos) << element;
    EXPECT_NE(start, std::string::npos) << attribute;
    const std::size_t valueStart = start + attribute.size() + 3;
    return text.replace(valueStart, text.find('"', valueStart) - valueStart, value);
}

class ExchangeChecksTest : public ExchangeFixture {
protected:
    void SetUp() override {
        ExchangeFixture::SetUp();
        // Profile 1 with a button row and a lighting row, every value within its rule.
        KeyAssignment key;
        key.profile = 1;
        key.key_code = 3;
        key.macro_type = 2;
        key.macro_value = 4;
        key.macro_value2 = 1;
        key.macro_desc = "Ctrl + A";
        store_.SetKeyAssignment(key);
        LightSetting light;
        light.profile = 1;
        light.mode = 3;
        light.name = "Breathing";
        light.brightness = 4;
        light.speed = 2;
        light.color_value[0] = 0xFF8000;
        store_.AddLight(light);
        // facts_ is what the checked path validates against. Passing &facts_ to ImportProfile
        // selects that path; passing nullptr or nothing selects the unchecked one.
        facts_.report_rate_count = 4;
    }

    // A macro played while the button is held, with recorded delays.
    int AddHeldMacro(const std::string& name) {
        Macro macro;
        macro.name = name;
        macro.play_type = 2;
        macro.play_times = 1;
        macro.delay_type = 2;
        macro.delay_time = 30;
        return store_.AddMacroWithSettings(macro);
    }

    // Profile 1 exported with button 4 playing a held macro "Reload" that presses and
    // releases the key of `usage`: the file's text, and the macro's id in `macroId`.
    std::string ExportWithBoundMacro(int usage, int* macroId = nullptr) {
        // The macro holds a press event (type 2) and a release event (type 3) of the same usage,
        // so it leaves no key held.
        const int id = AddHeldMacro("Reload");
        store_.AddMacroEvents(
            {MacroEvent{0, id, 2, 0, usage, 0, "R"}, MacroEvent{0, id, 3, 1, usage, 30, "R"}});
        KeyAssignment key;
        key.profile = 1;
        key.key_code = 4;
        key.macro_type = 4;  // plays the macro
        key.macro_value = id;
        key.macro_desc = "Reload";
        store_.SetKeyAssignment(key);
        // The exported text must contain the macro's Macros section, which the tests below edit.
        EXPECT_TRUE(ExportProfile(store_, 1, true, FilePath("good.xml")));
        if (macroId != nullptr)
            *macroId = id;
        return ReadFileBytes(FilePath("good.xml"));
    }

    settings::DeviceFacts facts_;
};

TEST_F(ExchangeChecksTest, WhatAnExportWritesPassesItsChecks) {
    ASSERT_TRUE(ExportProfile(store_, 1, true, FilePath("profile.xml")));
    // The export is imported into profile 2 with facts_, so every value is checked. An empty
    // problem means nothing was refused.
    const ProfileImportResult profile = ImportProfile(store_, 2, Mouse(), FilePath("profile.xml"), &facts_);
    EXPECT_EQ(profile.problem, "");
    EXPECT_TRUE(profile.imported);

    // The second macro has a 120 ms wait event between its press and its release.
    const int id = AddHeldMacro("Combo");
    MacroEvent down{0, id, 2, 0, 'A', 0, "A"};
    MacroEvent wait{0, id, 1, 1, 120, 0, "120 ms"};
    MacroEvent up{0, id, 3, 2, 'A', 120, "A"};
    store_.AddMacroEvents({down, wait, up});
    ASSERT_TRUE(ExportMacro(store_, id, FilePath("macro.xml")));
    std::string problem;
    EXPECT_EQ(ImportMacro(store_, FilePath("macro.xml"), &problem).size(), 1u);
    EXPECT_EQ(problem, "");
    ASSERT_TRUE(ExportMacroLibrary(store_, FilePath("library.xml")));
    // The library export holds Combo and the copy that ImportMacro has just added, hence two
    // macros on re-import.
    EXPECT_EQ(ImportMacroLibrary(store_, FilePath("library.xml"), &problem).size(), 2u);
    EXPECT_EQ(problem, "");
}

TEST_F(ExchangeChecksTest, AProfileValueOutsideItsRuleRefusesTheWholeFile) {
    ASSERT_TRUE(ExportProfile(store_, 1, true, FilePath("good.xml")));
    const std::string good = ReadFileBytes(FilePath("good.xml"));
    const struct {
        const char* element;
        const char* attribute;
        const char* value;
        const char* named;  // what the problem must name
    } cases[] = {
        {"DPI2", "value", "abc", "DPI2 value: 'abc' is not a whole number"},
        {"DPI2", "value", "-400", "DPI2 value: '-400'"},
        {"DPI2", "value", "99999999999", "DPI2 value: '99999999999'"},
        {"DPI2", "value", "", "DPI2 value: ''"},
        {"DPI3", "color", "16777216", "DPI3 color: '16777216'"},
        {"Mouse_DPI", config::kDpiCount, "7", "dpi_count: '7'"},
        {"Mouse_DPI", config::kDpiIndex, "6", "dpi_index: '6'"},  // beyond the file's six stages
        {config::kReportRate, "value", "-1", "report_rate value: '-1' is not one of"},
        {config::kReportRate, "value", "3", "report_rate value: '3'"},
        {config::kButtonRespondTime, "value", "251", "button_respondtime value: '251'"},
        {config::kMoveWakeup, "value", "2", "move_wakeup value: '2'"},
        {config::kLiftoffHeight, "value", "1x", "liftoff_height value: '1x'"},
        {config::kSleepLight, "value", "256", "sleep_light value: '256'"},
        {"item", "key_code", "21", "key_code: '21'"},
        {"item", "macro_value", "-4", "macro_value: '-4'"},
        {"Lightitems", "lightmode", "6", "lightmode: '6'"},
        {"item light_mode=\"3\"", "brightness", "5", "brightness: '5'"},
        {"item light_mode=\"3\"", "color_value1", "-1", "color_value1: '-1'"},
    };
    // The store is taken before any attempt, and each refused import must leave it identical.
    const std::vector<std::string> before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.attribute + "=" + c.value);
        // The lighting row is the second `item` of the file: find it by its mode.
        const std::string element = c.element;
        std::string text = good;
        // WithAttribute edits the first match, which would be the button row. The text is
        // therefore split at the lighting row, and only the part from there on is edited.
        if (element.rfind("item light_mode", 0) == 0) {
            const std::size_t at = text.find("<" + element);
            ASSERT_NE(at, std::string::npos);
            text = text.substr(0, at) + WithAttribute(text.substr(at), "item", c.attribute, c.value);
        } else {
            text = WithAttribute(text, element, c.attribute, c.value);
        }
        // Each case starts again from the good text, so only one value is out of its rule at a
        // time.
        WriteFileBytes(FilePath("bad.xml"), text);
        const ProfileImportResult r = ImportProfile(store_, 2, Mouse(), FilePath("bad.xml"), &facts_);
        EXPECT_FALSE(r.imported);
        // The problem names the element or attribute and quotes the bad value.
        EXPECT_THAT(r.problem, HasSubstr(c.named));
        EXPECT_EQ(Snapshot(), before);
    }
    // Unchecked, the profile dialog's way, the same file goes in as it is.
    WriteFileBytes(FilePath("bad.xml"), WithAttribute(good, "DPI2", "value", "abc"));
    // With no facts, the unchecked path accepts the same file that the checked path refused.
    EXPECT_TRUE(ImportProfile(store_, 2, Mouse(), FilePath("bad.xml")).imported);
}

TEST_F(ExchangeChecksTest, AMacroInsideAProfileFileIsCheckedAsInALibrary) {
    // Button 4 is bound to the macro, so the file has a Macros section whose macro_item the loop
    // edits.
    const std::string good = ExportWithBoundMacro(21);
    ASSERT_NE(good.find("<Macros>"), std::string::npos);

    const std::vector<std::string> before = Snapshot();
    for (const auto& [attribute, value] :
         {std::pair<const char*, const char*>{"play_times", "-5"}, {"delay_time", "abc"}}) {
        SCOPED_TRACE(attribute);
        // Only the first macro_item is changed, and the problem must name the attribute and quote
        // its value, as in the profile checks.
        WriteFileBytes(FilePath("bad.xml"), WithAttribute(good, "macro_item", attribute, value));
        const ProfileImportResult r = ImportProfile(store_, 2, Mouse(), FilePath("bad.xml"), &facts_);
        EXPECT_FALSE(r.imported);
        EXPECT_THAT(r.problem, HasSubstr(std::string(attribute) + ": '" + value + "'"));
        EXPECT_EQ(Snapshot(), before);
    }
}

// `text` without the element that starts with `start` and ends with `end` (its line end too).
std::string Without(std::string text, const std::string& start, const std::string& end) {
    // The text is erased from the first start through the end of the first end that follows it.
    // Without(good, " key_code=", "\"3\"") removes ` key_code="3"` from button 3's row, which
    // leaves that row without a key_code.
    const std::size_t at = text.find(start);
    const std::size_t to = text.find(end, at);
    EXPECT_NE(at, std::string::npos) << start;
    EXPECT_NE(to, std::string::npos) << end;
    return text.erase(at, to + end.size() - at);
}

// What no import takes, the command line's (values checked) or the window's (values kept
// in range afterwards): the file is refused with the row named, and nothing changes.
TEST_F(ExchangeChecksTest, RowsNoImportTakesRefuseTheWholeFileOnEveryPath) {
    int id = 0;
    // The macro's id is needed for the macro_id named in the length message.
    const std::string good = ExportWithBoundMacro('R', &id);
    // The first row is button 3's key combination, the second button 4's macro.
    ASSERT_LT(good.find("key_code=\"3\""), good.find("key_code=\"4\""));
    // This cuts the macro's whole element, from `<macro_item ` through `</macro_item>\r\n`. The 15
    // is the 13 characters of the closing tag plus CR and LF.
    const std::string item = good.substr(good.find("<macro_item "),
                                         good.find("</macro_item>\r\n") + 15 - good.find("<macro_item "));
    std::string tooLong = "<record_item>";
    // 101 rounds of one press and one release give 202 events, beyond the 101 the mouse holds,
    // which matches the count in the expected message.
    for (int i = 0; i < 101; ++i) {
        tooLong += R"(<item desc="A" index="0" type="2" value="65" timestamp="0"/>)"
                   R"(<item desc="A" index="0" type="3" value="65" timestamp="0"/>)";
    }
    // Everything from the first macro_item up to `</Macros>` is replaced with the given items, and
    // the rest of the file is kept.
    const auto withMacros = [&](const std::string& items) {
        std::string text = good;
        const std::size_t at = text.find("<macro_item ");
        return text.replace(at, text.find("</Macros>") - at, items);
    };
    const struct {
        const char* what;
        std::string text;
        std::string named;
    } cases[] = {
        {"the primary button", WithAttribute(good, "item", "key_code", "0"),
         "keyitems item 1: key_code 0 is the primary button"},
        {"a row without its button", Without(good, " key_code=", "\"3\""), "keyitems item 1 has no key_code"},
        {"no function", WithAttribute(good, "item", "macro_type", "12"), "macro_type: '12'"},
        {"a key usage beyond a byte", WithAttribute(good, "item", "macro_value", "260"),
         "macro_value: '260' is not from 0 to 255"},
        {"a media key the mouse has not",
         WithAttribute(WithAttribute(good, "item", "macro_type", "3"), "item", "macro_value", "99"),
         "keyitems item 1 (key_code 3): macro_value: '99' is not from 1 to 8"},
        {"no keyitems", Without(good, "<keyitems>", "</keyitems>\r\n"), "the keyitems section is missing"},
        {"no Mouse_DPI", Without(good, "<Mouse_DPI ", "</Mouse_DPI>\r\n"),
         "the Mouse_DPI section is missing"},
        {"no Mouse", Without(good, "<Mouse>", "</Mouse>\r\n"), "the Mouse section is missing"},
        {"a macro no button plays", withMacros(item + WithAttribute(item, "macro_item", "macro_id", "77")),
         "macro 'Reload' (macro_id 77) is played by no button"},
        {"a macro twice", withMacros(item + item), "is there twice"},
        {"a macro longer than the mouse holds",
         withMacros(item.substr(0, item.find("<record_item>")) + tooLong + "</record_item></macro_item>"),
         "macro 'Reload' (macro_id " + std::to_string(id) +
             "): 202 key and button events; the mouse holds at most 101"},
    };
    const std::vector<std::string> before = Snapshot();
    for (const auto& c : cases) {
        // Each case runs once checked against facts_ and once with nullptr, the unchecked path.
        // Both runs must refuse the file and leave the store as it was.
        const settings::DeviceFacts* paths[] = {&facts_, nullptr};
        for (const settings::DeviceFacts* checked : paths) {
            SCOPED_TRACE(std::string(c.what) + (checked != nullptr ? ", values checked" : ", unchecked"));
            WriteFileBytes(FilePath("bad.xml"), c.text);
            const ProfileImportResult r = ImportProfile(store_, 2, Mouse(), FilePath("bad.xml"), checked);
            EXPECT_FALSE(r.imported);
            EXPECT_THAT(r.problem, HasSubstr(c.named));
            EXPECT_EQ(Snapshot(), before);
        }
    }
    // The file as exported goes in on both paths, its macro with it.
    EXPECT_TRUE(ImportProfile(store_, 2, Mouse(), FilePath("good.xml"), &facts_).imported);
    EXPECT_TRUE(ImportProfile(store_, 3, Mouse(), FilePath("good.xml")).imported);
}

TEST_F(ExchangeChecksTest, AProfileFileWhoseNameWouldForgeOutputIsRefused) {
    // The export accepts a file name that contains a newline. Only the import refuses it, naming
    // control characters before the store changes.
    ASSERT_TRUE(ExportProfile(store_, 1, true, FilePath("x\n* 2  fake.xml")));
    const std::vector<std::string> before = Snapshot();
    const ProfileImportResult r = ImportProfile(store_, 2, Mouse(), FilePath("x\n* 2  fake.xml"), &facts_);
    EXPECT_FALSE(r.imported);
    EXPECT_THAT(r.problem, HasSubstr("control characters"));
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(ExchangeChecksTest, AMacroValueOutsideItsRuleRefusesTheWholeFile) {
    // This builds a single-macro file whose first event presses 'A' (type 2, value 65), followed
    // by item, with info supplying the macroinfo attributes.
    const auto single = [](const std::string& info, const std::string& item) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<macro><macroinfo " + info +
               "/><macroitems><item desc=\"A\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"0\"/>" + item +
               "</macroitems></macro>";
    };
    // These attributes are all within their rules, so each case below fails only on what it
    // changes.
    const std::string okInfo =
        R"(macro_name="M" macro_type="0" play_times="1" delay_type="1" delay_time="0")";
    std::string tooLong;  // with the first event of `single`, 102 key events
    // These are 101 releases of 'A'.
    for (int i = 0; i < 101; ++i) {
        tooLong += R"(<item desc="A" index="1" type="3" value="65" timestamp="0"/>)";
    }
    const struct {
        const char* what;
        std::string text;
        bool library;
        const char* named;
    } cases[] = {
        {"play times", single(R"(macro_name="M" macro_type="0" play_times="99999999999" delay_type="1")", ""),
         false, "play_times: '99999999999'"},
        {"play type", single(R"(macro_name="M" macro_type="-1" play_times="1" delay_type="1")", ""), false,
         "macro_type: '-1'"},
        {"delay", single(okInfo, R"(<item desc="" index="1" type="1" value="abc" timestamp="0"/>)"), false,
         "value: 'abc'"},
        {"event type", single(okInfo, R"(<item desc="" index="1" type="9" value="1" timestamp="0"/>)"), false,
         "type: '9'"},
        {"name with a line break", single("macro_name=\"x&#10;* 2  fake\" macro_type=\"0\"", ""), false,
         "macro_name"},
        {"second macro of a library",
         "<macro><macro_item macro_name=\"A\" macro_type=\"0\" play_times=\"1\" delay_type=\"1\" "
         "delay_time=\"0\"/><macro_item macro_name=\"B\" macro_type=\"0\" play_times=\"1\" delay_type=\"1\" "
         "delay_time=\"0\"><record_item><item desc=\"\" index=\"0\" type=\"2\" value=\"-400\" "
         "timestamp=\"0\"/></record_item></macro_item></macro>",
         true, "value: '-400'"},
        // Every value within its rule, but more than the mouse holds or can play.
        {"more events than the mouse holds", single(okInfo, tooLong), false,
         "macro 'M': 102 key and button events; the mouse holds at most 101"},
        {"a key the mouse cannot send",
         "<macro><macro_item macro_name=\"A\"/><macro_item macro_name=\"B\"><record_item><item index=\"0\" "
         "type=\"2\" value=\"7\"/></record_item></macro_item></macro>",
         true, "macro 'B': event 1 is key code 7, which the mouse cannot send"},
        {"a key left held", single(okInfo, ""), false,
         "macro 'M': event 1 presses 'A' and no later event releases it: the mouse would keep it held"},
        {"a button left held",
         "<macro><macro_item macro_name=\"B\"><record_item><item index=\"0\" type=\"4\" value=\"2\"/>"
         "</record_item></macro_item></macro>",
         true, "macro 'B': event 1 presses mouse button 2 and no later event releases it"},
    };
    const std::vector<std::string> before = Snapshot();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(FilePath("bad.xml"), c.text);
        std::string problem;
        // When library is set, the library import reads the macro_item rows; otherwise the
        // single-macro import is used.
        const std::vector<Macro> added = c.library ? ImportMacroLibrary(store_, FilePath("bad.xml"), &problem)
                                                   : ImportMacro(store_, FilePath("bad.xml"), &problem);
        // A refused file adds no macro at all, even when the first macro of a library is valid.
        EXPECT_TRUE(added.empty());
        EXPECT_THAT(problem, HasSubstr(c.named));
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(ExchangeChecksTest, OnlyRegularFilesWithinTheCapAreRead) {
    ASSERT_TRUE(ExportProfile(store_, 1, true, FilePath("good.xml")));
    const std::string good = ReadFileBytes(FilePath("good.xml"));
    // A valid file made larger than the cap by a comment after its root.
    WriteFileBytes(FilePath("large.xml"),
                   good + "<!--" + std::string(exchange::kMaxExchangeFileBytes, ' ') + "-->\r\n");
    ASSERT_EQ(mkfifo(FilePath("fifo.xml").c_str(), 0600), 0);  // read, it would wait for a writer
    // A directory named like an exchange file.
    std::filesystem::create_directory(FilePath("folder.xml"));
    const std::vector<std::string> before = Snapshot();
    // /dev/zero is a character device with no end and /dev/null an empty one, so neither is a
    // regular file. Both are refused along with the FIFO and the directory.
    for (const std::string& path : {FilePath("large.xml"), FilePath("fifo.xml"), FilePath("folder.xml"),
                                    std::string("/dev/zero"), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // The profile import and the macro library import must both refuse each path.
        EXPECT_FALSE(ImportProfile(store_, 2, Mouse(), path, &facts_).imported);
        EXPECT_TRUE(ImportMacroLibrary(store_, path).empty());
        EXPECT_EQ(Snapshot(), before);
    }
    // Within the cap the same content is taken.
    WriteFileBytes(FilePath("large.xml"), good + "<!--" + std::string(1000, ' ') + "-->\r\n");
    // With 1000 spaces the file stays within the cap and is accepted, so the size alone caused the
    // refusal above.
    EXPECT_TRUE(ImportProfile(store_, 2, Mouse(), FilePath("large.xml"), &facts_).imported);
}

}  // namespace
}  // namespace whisker::test
