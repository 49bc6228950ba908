#include <gmock/gmock.h>

#include <functional>
#include <sstream>

#include "CliFixture.h"
#include "commands/ConversionTables.h"
#include "commands/DpiRules.h"
#include "descriptions/ConfigKeys.h"
#include "sim/SimulatedTransport.h"

// devices, info, get and set against the simulated mice: what is stored, what reached the
// mouse, and that bad input is refused with a message and changes nothing.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class CliSettingsTest : public CliFixture {};

TEST_F(CliSettingsTest, InfoJsonNamesTheCurrentMouse) {
    const Result r = Run({"--json", "info"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json info = r.Json();
    for (const char* key :
         {"product", "device_type", "mode", "device_id", "firmware_version", "sensor_code", "dpi_min",
          "dpi_max", "report_rates", "battery_level", "battery_status", "link"}) {
        EXPECT_TRUE(info.contains(key)) << key;
    }
    EXPECT_EQ(info["product"], "Whisker M1");
    EXPECT_EQ(info["device_type"], 1001);
    EXPECT_EQ(info["mode"], 0);
    EXPECT_EQ(info["device_id"], "WKM1");
    EXPECT_EQ(info["sensor_code"], 17);
    EXPECT_EQ(info["dpi_max"], 24000);
    EXPECT_EQ(info["report_rates"], nlohmann::json({125, 250, 500, 1000}));
    EXPECT_FALSE(info["firmware_version"].get<std::string>().empty());
}

TEST_F(CliSettingsTest, ProductSelectsAmongConnectedMiceAndAbsentOneGivesExit2) {
    const Result devices = Run({"--json", "devices"});
    ASSERT_EQ(devices.code, 0);
    // Both cables and M1's receiver, which is asked who is behind it even beside the cables.
    std::vector<std::string> products;
    for (const nlohmann::json& d : devices.Json()) {
        products.push_back(d["product"].get<std::string>() + "/" + std::to_string(d["mode"].get<int>()));
    }
    EXPECT_THAT(products, ::testing::UnorderedElementsAre("Whisker M1/0", "Whisker M2/0", "Whisker M1/1"));

    EXPECT_EQ(Run({"--product", kCliM2, "--json", "info"}).Json()["device_id"], "WKM2");
    EXPECT_EQ(Run({"--product", "4242", "info"}).code, 1);

    ASSERT_EQ(Run({"--product", kCliM2, "sim", "unplug"}).code, 0);
    const Result gone = Run({"--product", kCliM2, "info"});
    EXPECT_EQ(gone.code, 2);
    EXPECT_THAT(gone.err, HasSubstr("Whisker M2"));
    ASSERT_EQ(Run({"--product", kCliM2, "sim", "replug"}).code, 0);
    EXPECT_EQ(Run({"--product", kCliM2, "info"}).code, 0);
}

// The remembered product stays the one commands act on: when it is gone, a command uses
// the mouse that is there and says so, and the next one goes back to the remembered one.
TEST_F(CliSettingsTest, AnAbsentRememberedProductIsNamedAndStaysChosen) {
    ASSERT_EQ(Run({"--product", kCliM1, "info"}).code, 0);
    const Result unplugged = Run({"sim", "unplug"});
    ASSERT_EQ(unplugged.code, 0);
    EXPECT_EQ(unplugged.out, "Whisker M1: cable unplugged\n");
    ASSERT_EQ(Run({"sim", "unplug", "--receiver"}).code, 0);

    const Result other = Run({"--json", "info"});
    ASSERT_EQ(other.code, 0) << other.err;
    EXPECT_EQ(other.Json()["product"], "Whisker M2");
    EXPECT_THAT(other.err, HasSubstr("Whisker M1 is not connected; using Whisker M2"));
    EXPECT_EQ(Run({"--json", "info"}).Json()["product"], "Whisker M2");  // still not switched

    // Plain replug puts back what the unplugs took, for the remembered product.
    const Result replugged = Run({"sim", "replug"});
    ASSERT_EQ(replugged.code, 0) << replugged.err;
    EXPECT_EQ(replugged.out, "Whisker M1: cable and receiver plugged in\n");
    const Result back = Run({"--json", "info"});
    EXPECT_EQ(back.Json()["product"], "Whisker M1");
    EXPECT_EQ(back.err, "");
    EXPECT_EQ(Run({"--json", "devices"}).Json().size(), 3u);

    // Only --product changes the choice.
    ASSERT_EQ(Run({"--product", kCliM2, "info"}).code, 0);
    EXPECT_EQ(Run({"--json", "info"}).Json()["product"], "Whisker M2");
}

// A plain replug puts back what was unplugged, whichever product is the current one, and
// names the product it plugged in; --product keeps it to that product's cable and receiver.
TEST_F(CliSettingsTest, ReplugPutsBackWhatWasUnpluggedAndNamesItsProduct) {
    ASSERT_EQ(Run({"--product", kCliM2, "info"}).code, 0);  // the M2 is the current mouse
    ASSERT_EQ(Run({"--product", kCliM1, "sim", "unplug"}).code, 0);
    ASSERT_EQ(Run({"--product", kCliM1, "sim", "unplug", "--receiver"}).code, 0);
    ASSERT_EQ(Run({"--json", "devices"}).Json().size(), 1u);

    const Result replugged = Run({"sim", "replug"});
    ASSERT_EQ(replugged.code, 0) << replugged.err;
    EXPECT_EQ(replugged.out, "Whisker M1: cable and receiver plugged in\n");
    EXPECT_EQ(Run({"--json", "devices"}).Json().size(), 3u);

    const Result nothing = Run({"--json", "sim", "replug"});
    ASSERT_EQ(nothing.code, 0) << nothing.err;
    EXPECT_EQ(nothing.Json(), nlohmann::json::array());
    EXPECT_EQ(Run({"sim", "replug"}).out, "nothing was unplugged\n");

    // Both cables out: --product puts back its own only; --receiver only receivers.
    ASSERT_EQ(Run({"--product", kCliM1, "sim", "unplug"}).code, 0);
    ASSERT_EQ(Run({"--product", kCliM1, "sim", "unplug", "--receiver"}).code, 0);
    ASSERT_EQ(Run({"--product", kCliM2, "sim", "unplug"}).code, 0);
    EXPECT_EQ(Run({"--product", kCliM2, "sim", "replug"}).out, "Whisker M2: cable plugged in\n");
    EXPECT_EQ(Run({"sim", "replug", "--receiver"}).out, "Whisker M1: receiver plugged in\n");
    const Result both = Run({"--json", "sim", "replug"});
    EXPECT_EQ(both.Json(),
              nlohmann::json::parse(R"([{"product": "Whisker M1", "changed": "cable plugged in"}])"));
    EXPECT_EQ(Run({"--json", "devices"}).Json().size(), 3u);
}

// Each friendly setting: typed in the user's terms, stored as the key page or the
// performance page stores it, and sent by its job.
TEST_F(CliSettingsTest, SetStoresThenSendsInTheUsersTerms) {
    struct Case {
        std::vector<std::string> args;
        std::string key;
        const char* stored;
        const char* shown;  // what `get` prints afterwards
    };
    const Case cases[] = {
        {{"report-rate", "1000Hz"}, config::kReportRate, "1", "1000Hz"},
        {{"report-rate", "125"}, config::kReportRateWireless, "8", "125Hz"},
        {{"dpi-stage", "2"}, config::kDpiIndex, "1", "2"},
        {{"dpi-color", "1", "#ff8000"}, config::StageKey(0, config::kStageRgb), "33023", "#FF8000"},
        {{"lift-off", "2mm"}, config::kLiftoffHeight, "2", "2mm"},
        {{"response-time", "12"}, config::kButtonRespondTime, "12", "12"},
        {{"sleep", "10"}, config::kSleepLight, "60", "10min"},
        {{"wake-on-motion", "off"}, config::kMoveWakeup, "0", "off"},
        {{"light-off", "off"}, config::kMoveCloseLight, "0", "off"},
        {{config::StageKey(1, config::kStageValue), "1600"},
         config::StageKey(1, config::kStageValue),
         "1600",
         ""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"set"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = Run(args);
        EXPECT_EQ(r.code, 0) << c.args[0] << ": " << r.err;
        EXPECT_EQ(Stored()[c.key], c.stored) << c.args[0];
        if (*c.shown != '\0') {
            EXPECT_THAT(Run({"get", c.args[0]}).out, HasSubstr(c.shown)) << c.args[0];
        }
    }
    const nlohmann::json mouse = Dump();
    EXPECT_EQ(mouse["report_rate"], 8);
    EXPECT_EQ(mouse["dpi_stage_byte"].get<int>() >> 4, 1);
    EXPECT_EQ(mouse["dpi_colors"][0], "#FF8000");
}

TEST_F(CliSettingsTest, SensorOptionsChangeOnlyTheirThreeBits) {
    const int before = std::stoi(Stored()[config::kSensorFlag].get<std::string>());
    ASSERT_EQ(Run({"set", "sensor-options", "1,2"}).code, 0);
    const int after = std::stoi(Stored()[config::kSensorFlag].get<std::string>());
    EXPECT_EQ(after & 0x1C, 0x04 | 0x08);
    EXPECT_EQ(after & ~0x1C, before & ~0x1C);
    ASSERT_EQ(Run({"set", "sensor-options", "none"}).code, 0);
    EXPECT_EQ(Run({"get", "sensor-options"}).out, "sensor-options: none\n");
}

TEST_F(CliSettingsTest, DpiStagesGoThroughTheSensorsRulesAndSayWhenAdjusted) {
    const Result r = Run({"set", "dpi", "800,12345", "30000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("12345 DPI adjusted to " + std::to_string(commands::SnapDpi(17, 12345))));
    EXPECT_THAT(r.err, HasSubstr("30000 DPI adjusted to 24000"));
    EXPECT_THAT(r.err, Not(HasSubstr("800 DPI")));
    const nlohmann::json stored = Stored();
    EXPECT_EQ(stored[config::kDpiCount], "3");
    EXPECT_EQ(stored[config::StageKey(1, config::kStageValue)], std::to_string(commands::SnapDpi(17, 12345)));
    const nlohmann::json mouse = Dump();
    EXPECT_EQ(mouse["dpi_stage_byte"].get<int>() & 0x0F, 3);
    EXPECT_EQ(mouse["dpi_codes"][0], commands::DpiToCode(17, 800));
    EXPECT_EQ(mouse["dpi_codes"][2], commands::DpiToCode(17, 24000));
}

TEST_F(CliSettingsTest, GetJsonUsesTheNamesAndTypedValuesOfGet) {
    ASSERT_EQ(Run({"set", "sensor-options", "1,3"}).code, 0);
    const Result r = Run({"--json", "get"});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json got = r.Json();
    // Every name `get` prints, and nothing else.
    std::vector<std::string> names;
    std::istringstream text(Run({"get"}).out);
    for (std::string line; std::getline(text, line);) {
        names.push_back(line.substr(0, line.find(':')));
    }
    ASSERT_EQ(got.size(), names.size()) << got.dump();
    for (const std::string& name : names) {
        EXPECT_TRUE(got.contains(name)) << name;
    }
    EXPECT_EQ(got["dpi"], nlohmann::json({400, 800, 1600, 3200, 6400, 12000}));
    EXPECT_EQ(got["dpi-stage"], 3);
    EXPECT_EQ(got["dpi-colors"][0], "#FF5A5A");
    EXPECT_EQ(got["report-rate"], 1000);
    EXPECT_EQ(got["lift-off"], 1);
    EXPECT_EQ(got["sensor-options"], nlohmann::json({1, 3}));
    EXPECT_EQ(got["wake-on-motion"], true);

    // Configuration keys come as numbers too; --raw keeps the stored text of each.
    const nlohmann::json raw = Run({"--json", "get", config::kReportRate, config::kDpiCount}).Json();
    EXPECT_EQ(raw, nlohmann::json({{config::kReportRate, 1}, {config::kDpiCount, 6}}));
    const nlohmann::json stored =
        Run({"--json", "get", "--raw", "dpi-stage", "report-rate", config::kVersion}).Json();
    const nlohmann::json expected = {{config::kDpiIndex, Stored()[config::kDpiIndex]},
                                     {config::kReportRate, Stored()[config::kReportRate]},
                                     {config::kReportRateWireless, Stored()[config::kReportRateWireless]},
                                     {config::kVersion, "1.0.1"}};
    EXPECT_EQ(stored, expected);
}

// Bad input: exit 1, a message that says what is allowed, and neither the store nor the
// mouse changes.
TEST_F(CliSettingsTest, BadValuesAreRefusedAndChangeNothing) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"set", "turbo", "1"}, "unknown setting 'turbo'"},
        {{"get", "turbo"}, "unknown setting 'turbo'"},
        {{"set", "dpi-color", "1", "#ff80"}, "#RRGGBB"},
        {{"set", "dpi-color", "7", "#ff8000"}, "1 to 6"},
        {{"set", "dpi", "800,100000"}, "from 50 to 42000"},
        {{"set", "dpi", "20"}, "from 50 to 42000"},
        {{"set", config::StageKey(1, config::kStageValue), "100000"}, "from 50 to 42000"},
        // Too large for an int: refused whole, never wrapped (to 1600, or to a low byte of 12).
        {{"set", "dpi", "99999999999"}, "from 50 to 42000"},
        {{"set", config::StageKey(1, config::kStageValue), "4294968896"}, "from 50 to 42000"},
        {{"set", "response-time", "268"}, "4 to 20"},
        {{"set", config::kButtonRespondTime, "4294967308"}, "from 4 to 20"},
        {{"set", config::kSensorFlag, "2147483648"}, "from 0 to 255"},
        {{"set", config::kSensorFlag, "256"}, "from 0 to 255"},
        {{"set", config::kReportRate, "3"}, "one of 8, 4, 2, 1"},
        {{"set", config::kReportRate, "77"}, "one of 8, 4, 2, 1"},
        {{"set", config::kDpiFlag, "99"}, "from 1 to 6"},
        {{"set", config::kDpiCount, "0"}, "from 1 to 6"},
        {{"set", "dpi", "1,2,3,4,5,6,7"}, "1 to 6 values"},
        {{"set", "report-rate", "8000Hz"}, "125Hz, 250Hz, 500Hz, 1000Hz"},
        {{"set", "dpi-stage", "9"}, "from 1 to"},
        {{"set", "lift-off", "3"}, "1 or 2"},
        {{"set", "sensor-options", "4"}, "1, 2, 3"},
        {{"set", "response-time", "30"}, "4 to 20"},
        {{"set", "sleep", "7"}, "1, 2, 5, 6, 10, 15, 20 or 30"},
        {{"set", "wake-on-motion", "maybe"}, "on or off"},
        {{"set", config::kVersion, "2"}, "not sent to the mouse"},
        {{"set"}, "KEY is required"},
        {{"frobnicate"}, "subcommand"},
    };
    const nlohmann::json storedBefore = Stored();
    const nlohmann::json mouseBefore = Dump();
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, 1) << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "");
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    EXPECT_EQ(Stored(), storedBefore);
    EXPECT_EQ(Dump(), mouseBefore);
}

// The mouse is lost after it was found: the command stores the value, as the GUI does,
// the exit code says that the mouse did not take it, and the message names the command
// and why.
TEST_F(CliSettingsTest, UnacknowledgedWriteKeepsTheStoredValueAndGivesExit3) {
    struct Case {
        const char* name;
        std::vector<std::vector<std::string>> before;  // runs first, e.g. to use the receiver
        std::function<void(sim::SimulatedTransport&)> fault;
        const char* reason;
        std::vector<std::vector<std::string>> after;  // put the world right again
    };
    const char* m1 = "Whisker M1";
    const Case cases[] = {
        {"no answer",
         {},
         [&](sim::SimulatedTransport& sim) {
             sim::FaultPlan silent;
             silent.no_reply = true;
             sim.SetFaults(m1, sim::Connection::kCable, silent);
         },
         "the mouse did not answer",
         {}},
        {"unplugged",
         {},
         [&](sim::SimulatedTransport& sim) { sim.Unplug(m1, sim::Connection::kCable); },
         "the mouse was unplugged",
         {{"--product", kCliM1, "sim", "replug"}}},
        // Over the receiver, which is only asked for its mouse while no cable is in.
        {"link lost",
         {{"--product", kCliM2, "sim", "unplug"}, {"--product", kCliM1, "sim", "unplug"}},
         [&](sim::SimulatedTransport& sim) { sim.SetLinkUp(m1, false); },
         "the receiver lost its link to the mouse",
         {{"--product", kCliM1, "sim", "link", "on"},
          {"--product", kCliM1, "sim", "replug"},
          {"--product", kCliM2, "sim", "replug"}}},
    };
    const auto onM1 = [](std::vector<std::string> args) {
        args.insert(args.begin(), {"--product", kCliM1});
        return args;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(onM1({"set", "report-rate", "1000Hz"})).code, 0);
        const nlohmann::json mouseBefore = Dump();
        for (const std::vector<std::string>& args : c.before) {
            ASSERT_EQ(Run(args).code, 0);
        }
        const Result r = Run(onM1({"--json", "set", "report-rate", "500Hz"}),
                             [&](commandline::CliContext& context) { c.fault(*context.Simulator()); });
        EXPECT_EQ(r.code, 3);
        EXPECT_THAT(r.err, HasSubstr("did not acknowledge"));
        EXPECT_THAT(r.err, HasSubstr(std::string("report rate (command 0x02): ") + c.reason));
        const nlohmann::json written = r.Json();
        EXPECT_EQ(written["acknowledged"], false);
        EXPECT_EQ(written["stored"][config::kReportRate], "2");
        // The state file kept the fault; the world is put right before the mouse is looked at.
        nlohmann::json world = nlohmann::json::parse(ReadFileBytes(state));
        for (nlohmann::json& product : world["products"]) {
            product["cable"]["faults"]["no_reply"] = false;
        }
        WriteFileBytes(state, world.dump());
        for (const std::vector<std::string>& args : c.after) {
            ASSERT_EQ(Run(args).code, 0);
        }
        EXPECT_EQ(Dump()["report_rate"], mouseBefore["report_rate"]);
    }
}

}  // namespace
}  // namespace whisker::test
