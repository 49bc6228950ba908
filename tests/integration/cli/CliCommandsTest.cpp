/*
 * Runs whiskerctl in-process against the simulated mice and checks each command group against two
 * views: Dump(), what the mouse holds, and Stored(), the saved settings. Success cases check that
 * a change reaches both views. Refusal cases snapshot them first and require exit code 1, a
 * message, and identical snapshots afterwards. Several tests build on files and library entries
 * made by earlier steps in the same test, so reordering a test's steps can break it.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <sstream>

#include "CliFixture.h"
#include "commandline/Whiskerctl.h"
#include "descriptions/ConfigKeys.h"

// profile, button, macro, lighting, firmware, reset and sim against the simulated mice.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;

// The slot bytes of button `key` in the key table the mouse received.
std::string Slot(const nlohmann::json& dump, int key) {
    // The key table is text of two-digit bytes separated by spaces. Each slot is three bytes:
    // eight characters plus one separator, a stride of 9. Key 3 therefore starts at character 27.
    return dump["key_table"].get<std::string>().substr(static_cast<size_t>(key) * 9, 8);
}

// A macro of three events in the one-macro exchange layout.
constexpr const char* kMacroFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<macro>\r\n"
    "<macroinfo macro_name=\"Greet\" macro_type=\"0\" play_times=\"1\" delay_type=\"1\" "
    "delay_time=\"0\"/>\r\n"
    "<macroitems>\r\n"
    "<item desc=\"&#8595;  H\" index=\"0\" type=\"2\" value=\"72\" timestamp=\"1\"/>\r\n"
    "<item desc=\"20 ms\" index=\"1\" type=\"1\" value=\"20\" timestamp=\"2\"/>\r\n"
    "<item desc=\"&#8593;  H\" index=\"2\" type=\"3\" value=\"72\" timestamp=\"3\"/>\r\n"
    "</macroitems>\r\n</macro>\r\n";

class CliCommandsTest : public CliFixture {};

TEST_F(CliCommandsTest, ProfileSwitchRenameAndExchangeRoundTrip) {
    // Kept as the stored string. Asserting it is not "4" makes the later checks for "4" prove that
    // the import changed it.
    const std::string factoryRate = Stored()[config::kReportRate];
    ASSERT_NE(factoryRate, "4");
    // 250 Hz is stored as "4", the value the import into profile 2 must bring back.
    ASSERT_EQ(Run({"set", "report-rate", "250Hz"}).code, 0);
    const std::string file = dir / "p1.xml";
    ASSERT_EQ(Run({"profile", "export", "1", file}).code, 0);

    ASSERT_EQ(Run({"profile", "switch", "2"}).code, 0);
    EXPECT_EQ(Stored()[config::kReportRate], factoryRate);     // profile 2 kept its own rate
    EXPECT_EQ(Dump()["report_rate"], std::stoi(factoryRate));  // and the whole profile went to the mouse

    // Profile 2 is active by now, so the import is also written to the mouse straight away.
    ASSERT_EQ(Run({"profile", "import", "2", file}).code, 0);
    EXPECT_EQ(Stored()[config::kReportRate], "4");
    EXPECT_EQ(Dump()["report_rate"], 4);  // the active profile changed: written at once

    ASSERT_EQ(Run({"profile", "rename", "3", "Work"}).code, 0);
    const nlohmann::json list = Run({"--json", "profile", "list"}).Json();
    // The list is 0-based: entry 1 is profile 2, which took the name "p1" from the imported file;
    // entry 2 is profile 3.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[1]["name"], "p1");
    EXPECT_TRUE(list[1]["active"]);
    EXPECT_EQ(list[2]["name"], "Work");
    EXPECT_FALSE(list[2]["active"]);
}

TEST_F(CliCommandsTest, ProfileImportOfBadFilesChangesNothing) {
    WriteFileBytes(dir / "broken.xml", "<profile><profileinfo name=\"x\"><keyitems>");
    WriteFileBytes(dir / "other.xml", "<macro/>");
    const nlohmann::json before = Stored();
    // A missing file, a truncated one and one whose root is not a profile. Each must fail with a
    // message.
    for (const std::string& file : {dir / "missing.xml", dir / "broken.xml", dir / "other.xml"}) {
        const Result r = Run({"profile", "import", "1", file});
        EXPECT_EQ(r.code, 1) << file;
        EXPECT_FALSE(r.err.empty());
    }
    // Profile 5 is refused: the list holds four profiles.
    EXPECT_EQ(Run({"profile", "switch", "5"}).code, 1);
    EXPECT_EQ(Stored(), before);
    // The failed imports left profile 1's name as it was.
    EXPECT_EQ(Run({"--json", "profile", "list"}).Json()[0]["name"], "Profile 1");
}

TEST_F(CliCommandsTest, ButtonFunctionsReachTheKeyTable) {
    struct Case {
        std::vector<std::string> args;
        int key;
        const char* slot;
        const char* shown;
    };
    // Buttons can be named by number or by name ("Middle Button" reaches key 2). Each case gives
    // the slot text the mouse must receive and the function text `button list` must show.
    const Case cases[] = {
        {{"3", "key", "ctrl+shift+a"}, 3, "70 03 04", "Ctrl + Shift + A"},
        {{"Middle Button", "media", "play-pause"}, 2, "80 CD 00", "Play/Pause"},
        {{"4", "system", "calculator"}, 4, "80 92 01", "Calculator"},
        {{"1", "back"}, 1, "10 08 00", "Back Button"},
        {{"5", "dpi", "up"}, 5, "40 02 00", "DPI +"},
        {{"3", "fire", "3", "50"}, 3, "30 32 03", "Fire Key (3 x, 50)"},
        {{"4", "disable"}, 4, "60 00 00", "Disable"},
        {{"2", "key", "shift"}, 2, "70 02 00", "Shift"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"button", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        ASSERT_EQ(r.code, 0) << c.args[0] << " " << c.args[1] << ": " << r.err;
        EXPECT_EQ(Slot(Dump(), c.key), c.slot) << c.args[1];
        const nlohmann::json list = Run({"--json", "button", "list"}).Json();
        // The JSON button list is indexed by key number, the same number as the slot.
        EXPECT_EQ(list[static_cast<size_t>(c.key)]["function"], c.shown) << c.args[1];
    }

    ASSERT_EQ(Run({"button", "reset", "3"}).code, 0);
    EXPECT_EQ(Slot(Dump(), 3), "10 08 00");
    ASSERT_EQ(Run({"button", "reset-all"}).code, 0);
    // 53 characters are the first six slots: 6 × 9 − 1, with no trailing separator.
    EXPECT_EQ(Dump()["key_table"].get<std::string>().substr(0, 53),
              "10 01 00 10 02 00 10 04 00 10 08 00 10 10 00 40 01 00");
}

TEST_F(CliCommandsTest, BadButtonInputIsRefusedAndChangesNothing) {
    // The library holds one macro, so the "Nope" case fails on the name, not on an empty library.
    ASSERT_EQ(Run({"macro", "create", "Empty"}).code, 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"0", "right"}, "locked"},  // the primary button, with the product's own message
        {{"9", "left"}, "no button '9'"},
        {{"Wheel", "left"}, "no button 'Wheel'"},
        {{"3", "macro", "Nope"}, "no macro 'Nope'"},
        {{"3", "key", "ctrl+hyper"}, "combination"},
        {{"3", "fire", "3", "2"}, "INTERVAL (5 to 255)"},
        {{"3", "media", "louder"}, "functions:"},
    };
    // Snapshot of the mouse before any refused input; it is compared after all the cases.
    const nlohmann::json before = Dump();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"button", "set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        EXPECT_EQ(r.code, 1) << c.args[0];
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    EXPECT_EQ(Dump(), before);
    // Button 3 still counts as not customised.
    EXPECT_EQ(Run({"--json", "button", "list"}).Json()[3]["custom"], false);
}

TEST_F(CliCommandsTest, BindingAMacroSendsItBeforeTheKeyTable) {
    WriteFileBytes(dir / "greet.xml", kMacroFile);
    ASSERT_EQ(Run({"macro", "import", dir / "greet.xml"}).code, 0);
    const Result r = Run({"button", "set", "3", "macro", "Greet"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json mouse = Dump();
    ASSERT_TRUE(mouse["macros"].contains("3"));
    EXPECT_FALSE(mouse["macros"]["3"].get<std::string>().empty());
    // The slot's first byte is 90 when the button carries a macro; the list then shows "macro
    // Greet".
    EXPECT_EQ(Slot(mouse, 3).substr(0, 2), "90");
    EXPECT_EQ(Run({"--json", "button", "list"}).Json()[3]["function"], "macro Greet");
}

// Each profile's macros go with it: a switch sends the macro of every macro button.
TEST_F(CliCommandsTest, ProfileSwitchSendsTheProfilesOwnMacros) {
    WriteFileBytes(dir / "greet.xml", kMacroFile);
    std::string other = kMacroFile;
    // Same file under another name, so both macros can sit in the library together.
    other.replace(other.find("Greet"), 5, "Other");
    // A in place of H, pressed and released: a macro holds no key after it ends.
    for (std::size_t at; (at = other.find("value=\"72\"")) != std::string::npos;) {
        other.replace(at, 10, "value=\"65\"");
    }
    WriteFileBytes(dir / "other.xml", other);
    ASSERT_EQ(Run({"macro", "import", dir / "greet.xml"}).code, 0);
    ASSERT_EQ(Run({"macro", "import", dir / "other.xml"}).code, 0);

    // Profile 2 binds Greet to button 4 and profile 1 binds Other. The macro bytes on the mouse
    // differ between them, which the assert confirms.
    ASSERT_EQ(Run({"profile", "switch", "2"}).code, 0);
    ASSERT_EQ(Run({"button", "set", "4", "macro", "Greet"}).code, 0);
    const std::string greet = Dump()["macros"]["4"];
    ASSERT_EQ(Run({"profile", "switch", "1"}).code, 0);
    ASSERT_EQ(Run({"button", "set", "4", "macro", "Other"}).code, 0);
    const std::string second = Dump()["macros"]["4"];
    ASSERT_NE(greet, second);

    // Switching back must resend each profile's own macro bytes, not keep whichever was sent last.
    ASSERT_EQ(Run({"profile", "switch", "2"}).code, 0);
    EXPECT_EQ(Dump()["macros"]["4"], greet);
    EXPECT_EQ(Run({"--json", "button", "list"}).Json()[4]["function"], "macro Greet");
    ASSERT_EQ(Run({"profile", "switch", "1"}).code, 0);
    EXPECT_EQ(Dump()["macros"]["4"], second);
}

TEST_F(CliCommandsTest, MacroLibraryCommands) {
    WriteFileBytes(dir / "greet.xml", kMacroFile);
    ASSERT_EQ(Run({"macro", "import", dir / "greet.xml"}).code, 0);
    ASSERT_EQ(Run({"macro", "create", "Second"}).code, 0);

    const Result shown = Run({"macro", "show", "Greet"});
    ASSERT_EQ(shown.code, 0);
    // Greet got id 1 as the first macro; its key events print in lower case with the delay in ms.
    EXPECT_EQ(shown.out, "Greet (id 1)\n  h down, 20ms, h up\n");

    ASSERT_EQ(Run({"macro", "rename", "2", "Later"}).code, 0);
    ASSERT_EQ(Run({"macro", "export", dir / "lib.xml", "--library"}).code, 0);
    ASSERT_EQ(Run({"macro", "delete", "Greet"}).code, 0);
    nlohmann::json list = Run({"--json", "macro", "list"}).Json();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["name"], "Later");

    // The library file held Greet and Later. Imported into a library holding only Later, it gives
    // three entries, with Greet second and its three events.
    ASSERT_EQ(Run({"macro", "import", dir / "lib.xml", "--library"}).code, 0);
    list = Run({"--json", "macro", "list"}).Json();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1]["name"], "Greet");
    EXPECT_EQ(list[1]["events"], 3);

    // Missing, malformed and wrong-layout files, and a macro that does not exist.
    WriteFileBytes(dir / "bad.xml", "<macro><macroinfo");
    // Missing and malformed files; the library file imported without --library; an unknown name;
    // id 99; and an export naming neither --macro nor --library. Each must exit 1.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"macro", "import", dir / "none.xml"},
          std::vector<std::string>{"macro", "import", dir / "bad.xml"},
          std::vector<std::string>{"macro", "import", dir / "lib.xml"},
          std::vector<std::string>{"macro", "show", "Nope"},
          std::vector<std::string>{"macro", "delete", "99"},
          std::vector<std::string>{"macro", "export", dir / "x.xml"}}) {
        EXPECT_EQ(Run(args).code, 1) << args[1] << " " << args[2];
    }
    // The failures left the library at three entries.
    EXPECT_EQ(Run({"--json", "macro", "list"}).Json().size(), 3u);
}

TEST_F(CliCommandsTest, LightingSetsTheActiveEffect) {
    const Result r = Run({"lighting", "set", "breathing", "--brightness", "2", "--speed", "1", "--color",
                          "#ff8000", "--color", "#0000ff"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json light = Dump()["lighting"];
    EXPECT_EQ(light["mode"], 2);
    EXPECT_EQ(light["brightness"], 2);
    EXPECT_EQ(light["speed"], 1);
    // Colours come back in upper-case hex whatever case was typed.
    EXPECT_EQ(light["colors"][0], "#FF8000");
    EXPECT_EQ(light["colors"][1], "#0000FF");

    const nlohmann::json modes = Run({"--json", "lighting", "show"}).Json();
    // `lighting show` lists six effects; breathing is entry 1 and is marked active.
    ASSERT_EQ(modes.size(), 6u);
    EXPECT_EQ(modes[1]["mode"], "breathing");
    EXPECT_TRUE(modes[1]["active"]);

    const nlohmann::json before = Dump();
    // Steady takes no speed and only one colour, "disco" is no effect, brightness 5 is refused,
    // and colour names are not accepted. None of these may reach the mouse.
    EXPECT_EQ(Run({"lighting", "set", "steady", "--speed", "2"}).code, 1);
    EXPECT_EQ(Run({"lighting", "set", "steady", "--color", "#ff0000", "--color", "#00ff00"}).code, 1);
    EXPECT_EQ(Run({"lighting", "set", "disco"}).code, 1);
    EXPECT_EQ(Run({"lighting", "set", "flow", "--brightness", "5"}).code, 1);
    EXPECT_EQ(Run({"lighting", "set", "breathing", "--color", "orange"}).code, 1);
    EXPECT_EQ(Dump(), before);

    // The second simulated product has no lighting, so even `show` fails.
    const Result noLighting = Run({"--product", kCliM2, "lighting", "show"});
    EXPECT_EQ(noLighting.code, 1);
    EXPECT_THAT(noLighting.err, HasSubstr("has no lighting"));
}

TEST_F(CliCommandsTest, FirmwareFlashTransfersTheImage) {
    EXPECT_EQ(Dump()["firmware_image_sha256"], "");
    WriteFileBytes(dir / "fw.bin", std::string(300, '\x5A'));
    // An image without a signature goes only when the developer insists.
    const Result r = Run({"firmware", "flash", "--allow-unsigned", "--yes", dir / "fw.bin"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Progress goes to standard error and reaches 100%.
    EXPECT_THAT(r.err, HasSubstr("100%"));
    // 64 characters: a SHA-256 digest written in hex.
    EXPECT_EQ(Dump()["firmware_image_sha256"].get<std::string>().size(), 64u);

    EXPECT_EQ(Run({"firmware", "flash", dir / "none.bin"}).code, 1);
}

TEST_F(CliCommandsTest, ResetNeedsConfirmationThenRestoresTheFactorySettings) {
    const nlohmann::json factory = Stored();
    ASSERT_EQ(Run({"set", "report-rate", "125Hz"}).code, 0);
    ASSERT_EQ(Run({"set", "dpi", "1000,2000"}).code, 0);
    ASSERT_EQ(Run({"button", "set", "3", "disable"}).code, 0);
    // Without --yes nothing is reset: the store still holds "8", the code 125 Hz was stored as.
    EXPECT_EQ(Run({"reset"}).code, 1);
    EXPECT_EQ(Stored()[config::kReportRate], "8");

    ASSERT_EQ(Run({"reset", "--yes"}).code, 0);
    const nlohmann::json reset = Stored();
    // Only stage 1's value, the stage count and button 3 are compared against the values saved
    // before the changes.
    EXPECT_EQ(reset[config::StageKey(0, config::kStageValue)],
              factory[config::StageKey(0, config::kStageValue)]);
    EXPECT_EQ(reset[config::kDpiCount], factory[config::kDpiCount]);
    EXPECT_EQ(Run({"--json", "button", "list"}).Json()[3]["custom"], false);
}

TEST_F(CliCommandsTest, SimCommandsDriveTheVirtualMouse) {
    // The stage is the byte's high nibble. For example, nibble 1 becomes 2 after one press, and
    // `get` then prints 3, because the CLI counts stages from one.
    const int stage = Dump()["dpi_stage_byte"].get<int>() >> 4;
    ASSERT_EQ(Run({"sim", "press-dpi"}).code, 0);
    EXPECT_EQ(Dump()["dpi_stage_byte"].get<int>() >> 4, stage + 1);
    // A new run reads the stage the mouse now reports.
    EXPECT_EQ(Run({"get", "dpi-stage"}).out, "dpi-stage: " + std::to_string(stage + 2) + "\n");

    ASSERT_EQ(Run({"sim", "battery", "40"}).code, 0);
    EXPECT_EQ(Run({"--json", "info"}).Json()["battery_level"], 40);
    // 140 is refused as a battery level, and "sideways" as a link.
    EXPECT_EQ(Run({"sim", "battery", "140"}).code, 1);
    EXPECT_EQ(Run({"sim", "link", "sideways"}).code, 1);

    std::ostringstream out;
    std::ostringstream err;
    // Called directly without --simulate: sim commands refuse and name the option.
    EXPECT_EQ(commandline::RunWhiskerctl({"sim", "dump"}, out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("--simulate"));
}

// A damaged state file is kept aside, the user is told, and a fresh simulated mouse runs.
TEST_F(CliCommandsTest, DamagedSimulatorStateIsKeptAsideAndReported) {
    // JSON cut off mid-object.
    const std::string damaged = "{\"products\": [ {\"name\": ";
    WriteFileBytes(state, damaged);
    const Result r = Run({"--json", "info"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("could not be read; it was kept as " + state + ".broken-"));
    std::vector<std::string> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        // A prefix test: rfind from position 0 matches only names that start with
        // "sim.json.broken-".
        if (entry.path().filename().string().rfind("sim.json.broken-", 0) == 0) {
            kept.push_back(entry.path());
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    // The kept copy holds the damaged bytes unchanged.
    EXPECT_EQ(ReadFileBytes(kept[0]), damaged);
    // The fresh state was saved in its place: the next run reads it without a word.
    const Result next = Run({"info"});
    EXPECT_EQ(next.code, 0);
    EXPECT_EQ(next.err, "");
}

// Scripts read --json output: every command prints exactly one JSON document.
TEST_F(CliCommandsTest, JsonOutputIsOneDocumentForEveryCommand) {
    WriteFileBytes(dir / "greet.xml", kMacroFile);
    WriteFileBytes(dir / "fw.bin", std::string(100, '\x11'));
    // Order matters: p.xml is exported before it is imported, greet.xml and M exist before they
    // are used, and N is renamed before it is exported and deleted.
    const std::vector<std::vector<std::string>> runs = {
        {"devices"},
        {"info"},
        {"get"},
        {"set", "dpi-stage", "2"},
        {"profile", "list"},
        {"profile", "rename", "2", "X"},
        {"profile", "export", "1", dir / "p.xml"},
        {"profile", "import", "3", dir / "p.xml"},
        {"profile", "import", "1", dir / "p.xml"},
        {"profile", "switch", "1"},
        {"button", "list"},
        {"button", "set", "3", "left"},
        {"button", "reset", "3"},
        {"button", "reset-all"},
        {"macro", "import", dir / "greet.xml"},
        {"macro", "create", "M"},
        {"macro", "list"},
        {"macro", "show", "M"},
        {"macro", "rename", "M", "N"},
        {"macro", "export", dir / "m.xml", "--macro", "N"},
        {"macro", "export", dir / "l.xml", "--library"},
        {"macro", "delete", "N"},
        {"lighting", "show"},
        {"lighting", "set", "steady"},
        {"firmware", "flash", "--allow-unsigned", "--yes", dir / "fw.bin"},
        {"sim", "press-dpi"},
        {"sim", "dump"},
        {"reset", "--yes"},
    };
    // Taken by value so inserting --json does not touch `runs`.
    for (std::vector<std::string> args : runs) {
        const std::string name = args[0] + " " + (args.size() > 1 ? args[1] : "");
        // --json goes first, before the command, as a global option.
        args.insert(args.begin(), "--json");
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << name << ": " << r.err;
        // is_discarded() marks output that did not parse as exactly one JSON document.
        EXPECT_FALSE(r.Json().is_discarded()) << name << ": " << r.out;
    }
}

}  // namespace
}  // namespace whisker::test
