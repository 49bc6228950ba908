#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "CliFixture.h"
#include "descriptions/ConfigKeys.h"

// Profiles and macros through their exchange files and the command line's own forms.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;

class CliExchangeTest : public CliFixture {
protected:
    void Set(std::vector<std::string> args) {
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << args[0] << " " << args[1] << ": " << r.err;
    }

    // Everything the store holds of the active profile, as the command line shows it.
    nlohmann::json Profile() {
        nlohmann::json all;
        all["keys"] = Stored();
        all["buttons"] = Run({"--json", "button", "list"}).Json();
        all["lighting"] = Run({"--json", "lighting", "show"}).Json();
        return all;
    }
};

// A profile with every kind of binding and every lighting mode changed goes to a file and
// into a profile on which nothing was ever set (no lighting rows yet): every row comes
// back, and the macro a button plays comes with it.
TEST_F(CliExchangeTest, AProfileRoundTripsWithEveryBindingAndLightingMode) {
    Set({"macro", "create", "Reload", "--events", "r down, 30ms, r up"});
    const std::vector<std::vector<std::vector<std::string>>> bindings = {
        {{"1", "key", "ctrl+shift+a"},
         {"2", "media", "play-pause"},
         {"3", "macro", "Reload"},
         {"4", "fire", "3", "50"},
         {"5", "dpi", "up"}},
        {{"1", "system", "calculator"}, {"2", "back"}, {"3", "disable"}, {"4", "macro", "Reload"}},
    };
    const std::vector<std::vector<std::string>> lighting = {
        {"flow", "--brightness", "1", "--speed", "0"},
        {"steady", "--brightness", "2", "--color", "#102030"},
        {"neon", "--brightness", "0", "--speed", "3"},
        {"wave", "--brightness", "3", "--speed", "4"},
        {"off"},
        {"breathing", "--brightness", "3", "--speed", "1", "--color", "#010203", "--color", "#A0B0C0"},
    };
    for (const auto& mode : lighting) {
        std::vector<std::string> args = {"lighting", "set"};
        args.insert(args.end(), mode.begin(), mode.end());
        Set(args);
    }
    Set({"set", "dpi", "500,1500,2500"});
    Set({"set", "sensor-options", "1"});
    Set({"set", "sleep", "1min"});
    for (size_t round = 0; round < bindings.size(); ++round) {
        SCOPED_TRACE(round);
        Set({"button", "reset-all"});
        for (const auto& binding : bindings[round]) {
            std::vector<std::string> args = {"button", "set"};
            args.insert(args.end(), binding.begin(), binding.end());
            Set(args);
        }
        const nlohmann::json exported = Profile();
        const std::string file = dir / ("round" + std::to_string(round) + ".xml");
        Set({"profile", "export", "1", file});
        const std::string target = std::to_string(3 + round);
        Set({"profile", "import", target, file});
        Set({"profile", "switch", target});
        nlohmann::json imported = Profile();
        // The macro came as a new one: the library had its name already.
        const std::string copy = "Reload (" + std::to_string(round + 2) + ")";
        for (nlohmann::json& button : imported["buttons"]) {
            if (button["function"] == "macro " + copy) {
                button["function"] = "macro Reload";
            }
        }
        EXPECT_EQ(imported, exported);
        EXPECT_EQ(Run({"--json", "macro", "show", copy}).Json()["events"],
                  Run({"--json", "macro", "show", "Reload"}).Json()["events"]);
        // What went to the mouse is the imported profile, the macro's events included.
        EXPECT_FALSE(Dump()["macros"].empty());
        Set({"profile", "switch", "1"});
    }
}

// The events form: what `macro create --events` takes, `macro show` prints again, and the
// mouse receives once a button plays the macro.
TEST_F(CliExchangeTest, MacroEventsFormRoundTripsAndReachesTheMouse) {
    struct Case {
        const char* given;
        const char* shown;    // as `macro show` prints it
        const char* records;  // as the mouse holds them: type, delay (2 bytes), key or button
    };
    const Case cases[] = {
        {"r down, 30ms, r up", "r down, 30ms, r up", "30 1E 00 15 B0 01 00 15"},
        {"Ctrl down, C down, c up, CTRL up", "ctrl down, c down, c up, ctrl up",
         "20 01 00 01 30 01 00 06 B0 01 00 06 A0 01 00 01"},
        {" mouse-left down ,20 ms, mouse-left up, mouse-forward down, mouse-forward up",
         "mouse-left down, 20ms, mouse-left up, mouse-forward down, mouse-forward up",
         "10 14 00 01 90 01 00 01 10 01 00 10 90 01 00 10"},
        {"f5 down, f5 up, left down, left up, rshift down, rshift up",
         "f5 down, f5 up, left down, left up, rshift down, rshift up",
         "30 01 00 3E B0 01 00 3E 30 01 00 50 B0 01 00 50 20 01 00 20 A0 01 00 20"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const std::string name = "M" + std::to_string(++n);
        Set({"macro", "create", name, "--events", c.given});
        EXPECT_EQ(Run({"macro", "show", name}).out,
                  name + " (id " + std::to_string(n) + ")\n  " + c.shown + "\n");
        EXPECT_EQ(Run({"--json", "macro", "show", name}).Json()["form"], c.shown);
        Set({"button", "set", "3", "macro", name});
        EXPECT_EQ(Dump()["macros"]["3"], c.records);
    }
}

TEST_F(CliExchangeTest, BadMacroEventsAreRefused) {
    Set({"macro", "create", "Reload", "--events", "r down, r up"});
    Set({"macro", "create", "Other"});
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        // The mouse would keep the key or button pressed after the macro.
        {{"create", "X", "--events", "r down, 30ms"},
         "step 1 ('r down') is not released: 'r' would stay held after the macro; end with 'r up'"},
        {{"create", "X", "--events", "r up, mouse-left down, r down, r up"}, "'mouse-left' would stay held"},
        {{"create", "X", "--events", "r down, r up, r down"}, "step 3 ('r down') is not released"},
        {{"create", "X", "--events", "r dwn"}, "step 1 ('r dwn'): write KEY down"},
        {{"create", "X", "--events", "r down,, r up"}, "an empty step"},
        {{"create", "X", "--events", "hyper down"}, "no key 'hyper'"},
        {{"create", "X", "--events", "ctrl+c down"}, "no key 'ctrl+c'"},
        {{"create", "X", "--events", "mouse-side down"}, "no key 'mouse-side'"},
        {{"create", "X", "--events", "r down, 0ms"}, "a delay takes 1 to 65535 ms"},
        {{"create", "X", "--events", "r down, 65536ms"}, "a delay takes 1 to 65535 ms"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"macro"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        EXPECT_EQ(r.code, 1) << c.args.back();
        EXPECT_THAT(r.err, HasSubstr(c.message)) << c.args.back();
    }
    // Longer than one macro of the mouse holds.
    std::string many;
    for (int i = 0; i < 51; ++i) {
        many += std::string(many.empty() ? "" : ", ") + "a down, a up";
    }
    const Result r = Run({"macro", "create", "Long", "--events", many});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("102 key and button events; the mouse holds at most 101"));
    EXPECT_EQ(Run({"--json", "macro", "list"}).Json().size(), 2u);
    EXPECT_EQ(Run({"macro", "rename", "Reload", "Reload"}).code, 0) << "its own name is no clash";
}

// A new or renamed macro with a name the library has takes " (2)", " (3)", ... as an
// imported one does and the macro page's do, and the command line says so.
TEST_F(CliExchangeTest, ACreatedMacroWithATakenNameIsNumberedAndSaysSo) {
    Set({"macro", "create", "Reload", "--events", "r down, r up"});
    const Result second = Run({"macro", "create", "Reload"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out, "macro 2: Reload (2)\n");
    EXPECT_THAT(second.err,
                HasSubstr("there is a macro named 'Reload' already; this one is named 'Reload (2)'"));
    const nlohmann::json third = Run({"--json", "macro", "create", "Reload"}).Json();
    EXPECT_EQ(third["name"], "Reload (3)");
    // A rename to a taken name alike; a macro's own name is no clash.
    Set({"macro", "create", "Other"});
    const Result renamed = Run({"macro", "rename", "Other", "Reload"});
    EXPECT_EQ(renamed.code, 0) << renamed.err;
    EXPECT_EQ(renamed.out, "macro 4: Reload (4)\n");
    EXPECT_THAT(renamed.err, HasSubstr("this one is named 'Reload (4)'"));
    EXPECT_EQ(Run({"macro", "rename", "Reload (2)", "Reload (2)"}).out, "macro 2: Reload (2)\n");
    EXPECT_EQ(Run({"--json", "macro", "show", "Reload"}).Json()["id"], 1) << "a name finds its one macro";
}

// A macro file whose events the mouse cannot play is refused whole, with the reason.
TEST_F(CliExchangeTest, MacroImportOfEventsTheMouseCannotPlayFails) {
    const auto file = [](const std::string& items) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
               "<macro_item macro_name=\"Good\" macro_type=\"0\" play_times=\"1\" delay_type=\"1\" "
               "delay_time=\"0\"><record_item><item desc=\"x\" index=\"0\" type=\"2\" value=\"65\" "
               "timestamp=\"1\"/><item desc=\"x\" index=\"1\" type=\"3\" value=\"65\" "
               "timestamp=\"1\"/></record_item></macro_item>\r\n"
               "<macro_item macro_name=\"Bad\" macro_type=\"0\" play_times=\"1\" delay_type=\"1\" "
               "delay_time=\"0\"><record_item>" +
               items + "</record_item></macro_item>\r\n</macro>\r\n";
    };
    const struct {
        const char* what;
        std::string items;
        const char* message;
    } kCases[] = {
        {"key without usage", R"(<item type="2" value="7"/>)",
         "event 1 is key code 7, which the mouse cannot send"},
        {"unknown button", R"(<item type="1" value="5"/><item type="4" value="3"/>)",
         "event 2 is mouse button 3, which the mouse does not have"},
        // The mouse would keep the key pressed after the macro.
        {"key left held", R"(<item desc="&#8595;  A" type="2" value="65"/>)",
         "event 1 presses 'A' and no later event releases it: the mouse would keep it held after the macro"},
        // A type outside the file format's values is refused by the value rules already.
        {"unknown type", R"(<item type="9" value="65"/>)", "type: '9' is not from 1 to 5"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(dir / "lib.xml", file(c.items));
        const Result r = Run({"macro", "import", "--library", dir / "lib.xml"});
        EXPECT_NE(r.code, 0);
        EXPECT_THAT(r.err, HasSubstr(c.message));
        if (std::string(c.message).rfind("event", 0) == 0) {
            EXPECT_THAT(r.err, HasSubstr("macro 'Bad'")) << "the macro the mouse cannot play is named";
        }
        EXPECT_THAT(r.err, HasSubstr("nothing was"));
        EXPECT_TRUE(Run({"--json", "macro", "list"}).Json().empty());
    }
    WriteFileBytes(dir / "lib.xml", file(R"(<item type="3" value="65"/>)"));
    EXPECT_EQ(Run({"macro", "import", "--library", dir / "lib.xml"}).code, 0);
    EXPECT_EQ(Run({"--json", "macro", "list"}).Json().size(), 2u);
}

// Imported macros take names of their own, whatever the file says: the library's names
// stay unique and never empty, as `macro create` and `macro rename` keep them.
TEST_F(CliExchangeTest, ImportedMacrosTakeNamesOfTheirOwn) {
    Set({"macro", "create", "Reload", "--events", "r down, 30ms, r up"});
    Set({"macro", "export", dir / "reload.xml", "--macro", "Reload"});
    std::string unnamed = ReadFileBytes(dir / "reload.xml");
    unnamed.replace(unnamed.find("macro_name=\"Reload\""), 19, "macro_name=\"\"");
    WriteFileBytes(dir / "unnamed.xml", unnamed);
    const std::pair<const char*, const char*> imports[] = {
        {"reload.xml", "macro 2: Reload (2)\n"},
        {"reload.xml", "macro 3: Reload (3)\n"},
        {"unnamed.xml", "macro 4: Custom\n"},
        {"unnamed.xml", "macro 5: Custom (2)\n"},
    };
    for (const auto& [file, shown] : imports) {
        const Result r = Run({"macro", "import", dir / file});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, shown);
    }
    EXPECT_EQ(Run({"--json", "macro", "show", "Reload"}).Json()["id"], 1) << "a name finds its one macro";

    // A profile file of a mouse with a button this one lacks: that binding is left out, and
    // said so, and the macro only it plays stays out too.
    Set({"macro", "create", "Other", "--events", "o down, o up"});
    Set({"button", "set", "5", "macro", "Other"});
    Set({"button", "set", "4", "macro", "Reload"});
    Set({"profile", "export", "1", dir / "six.xml"});
    const Result r = Run({"--product", kCliM2, "profile", "import", "1", dir / "six.xml"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("this mouse has no button 5; the file's binding for it was left out"));
    const nlohmann::json buttons = Run({"--product", kCliM2, "--json", "button", "list"}).Json();
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_EQ(buttons[4]["function"], "macro Reload");
    const nlohmann::json macros = Run({"--product", kCliM2, "--json", "macro", "list"}).Json();
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0]["name"], "Reload");
}

// The command line names and adjusts an imported profile as the profile dialog does, and
// says what it adjusted: a DPI off the sensor's grid is snapped, a file name is kept whole
// unless it ends in ".xml", a file name that leaves nothing keeps the profile's name; a
// blank name is refused.
TEST_F(CliExchangeTest, ProfileImportsAreNamedAndAdjustedAsInTheWindowAndSaySo) {
    Set({"profile", "export", "2", dir / "good.xml"});
    std::string text = ReadFileBytes(dir / "good.xml");
    const std::size_t at = text.find("value=\"", text.find("<DPI1 ")) + 7;
    text.replace(at, text.find('"', at) - at, "1237");
    const struct {
        const char* file;
        const char* name;  // the profile's name afterwards
        const char* told;  // in the error output
    } cases[] = {
        {"offgrid.xml", "offgrid", "1237"},
        {"profile.json", "profile.json", "1237"},
        {".xml", "Profile 1", "keeps its name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFileBytes(dir / c.file, text);
        Set({"profile", "rename", "1", "Profile 1"});
        const Result r = Run({"profile", "import", "1", dir / c.file});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.told));
        EXPECT_NE(Stored()[config::StageKey(0, config::kStageValue)], "1237");
        EXPECT_EQ(Run({"--json", "profile", "list"}).Json()[0]["name"], c.name);
    }
    const Result blank = Run({"profile", "rename", "1", "   "});
    EXPECT_EQ(blank.code, 1);
    EXPECT_THAT(blank.err, HasSubstr("blank"));
}

}  // namespace
}  // namespace whisker::test
