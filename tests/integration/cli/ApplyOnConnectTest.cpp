#include <gtest/gtest.h>

#include <memory>

#include "CliFixture.h"
#include "app/AppFolders.h"
#include "commands/ConversionTables.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "host/SessionHost.h"
#include "platform/Folders.h"
#include "settings/Preferences.h"
#include "sim/Simulation.h"

// "Apply my settings when a mouse connects": a host that watches mice connect (the
// window's) writes the active profile to a mouse that connects, once, while the
// preference is on; with it off the mouse is read as before.
namespace whisker::test {
namespace {

constexpr const char* kM1 = "Whisker M1";
constexpr int kWait = 10000;

class ApplyOnConnectTest : public CliFixture {
protected:
    // The window's host over the state file.
    std::unique_ptr<host::SessionHost> StartWindowHost() {
        host::HostOptions options;
        options.simulate = true;
        options.state_file = state;
        options.start_worker = true;
        options.watch_hotplug = true;
        auto host = std::make_unique<host::SessionHost>(options);
        host->Start();
        EXPECT_TRUE(host->Session().WaitIdle(kWait));
        return host;
    }

    // The simulated mice as they leave the factory, as a state to load; `unplugged`: the
    // M1's cable not plugged in.
    static std::string FactoryState(bool unplugged = false) {
        sim::SimulatedTransport fresh(
            sim::DemoProducts(ReadCatalogue(platform::ModuleFolder()).modes, platform::ModuleFolder()));
        if (unplugged) {
            fresh.Unplug(kM1, sim::Connection::kCable);
        }
        return fresh.SaveState();
    }

    // The profile the user made: non-factory values of every kind the mouse holds.
    void MakeProfile() {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"set", "dpi", "500,1500,9000"},
                 {"set", "report-rate", "250Hz"},
                 {"set", "sleep", "1min"},
                 {"lighting", "set", "steady", "--brightness", "1", "--color", "#123456"},
                 {"macro", "create", "Reload", "--events", "r down, 30ms, r up"},
                 {"button", "set", "4", "macro", "Reload"},
                 {"button", "set", "3", "key", "ctrl+c"}}) {
            const Result r = Run(args);
            ASSERT_EQ(r.code, 0) << args[0] << " " << args[1] << ": " << r.err;
        }
    }

    // What the mouse must hold with the profile on it.
    static void ExpectProfileOn(const sim::MouseSettings& mouse) {
        EXPECT_EQ(mouse.dpi_stage & 0x0F, 3);
        EXPECT_EQ(commands::CodeToDpi(17, mouse.dpi_codes[4]), 9000);
        EXPECT_EQ(mouse.report_rate, 4);
        EXPECT_EQ(mouse.power[0], 6);
        EXPECT_EQ(mouse.light_mode, 3);
        EXPECT_EQ(mouse.light_level >> 4, 1);
        EXPECT_EQ(mouse.light_colours[0], 0x12);
        EXPECT_EQ(mouse.key_table[9], 0x70) << "button 3: a key combination";
        EXPECT_EQ(mouse.macros.count(4), 1u) << "button 4's macro";
    }
};

TEST_F(ApplyOnConnectTest, AMouseThatConnectsGetsTheStoredProfile) {
    MakeProfile();
    const nlohmann::json stored = Stored();
    ASSERT_TRUE(settings::ReadPreference(settings::PreferenceId::kApplyOnConnect)) << "on by default";

    // A factory-state mouse at start: the window writes the profile to it.
    WriteFileBytes(state, FactoryState());
    {
        std::unique_ptr<host::SessionHost> host = StartWindowHost();
        ExpectProfileOn(*host->Simulator()->Settings(kM1));

        // Plugged in again after a reset elsewhere: written once more.
        ASSERT_TRUE(host->Simulator()->Unplug(kM1, sim::Connection::kCable));
        ASSERT_TRUE(host->Session().WaitIdle(kWait));
        ASSERT_TRUE(host->Simulator()->LoadState(FactoryState(true)));
        ASSERT_EQ(host->Simulator()->Settings(kM1)->report_rate, 1);
        ASSERT_TRUE(host->Simulator()->Plug(kM1, sim::Connection::kCable));
        ASSERT_TRUE(host->Session().WaitIdle(kWait));
        ExpectProfileOn(*host->Simulator()->Settings(kM1));
    }
    EXPECT_EQ(Stored(), stored) << "the store was not overwritten by the mouse's factory values";
}

TEST_F(ApplyOnConnectTest, OnTheFirstStartTheMouseIsReadNotOverwrittenWithFactoryValues) {
    // The mouse holds settings of its own (250 Hz, set on another computer) and this user
    // has no store yet: the store would only hold factory values.
    nlohmann::json own = nlohmann::json::parse(FactoryState());
    for (nlohmann::json& product : own["products"]) {
        product["settings"]["report_rate"] = 4;
    }
    WriteFileBytes(state, own.dump(2));
    ASSERT_TRUE(CreateDataFolders());  // as the window does before it starts its host
    {
        std::unique_ptr<host::SessionHost> host = StartWindowHost();
        EXPECT_EQ(host->Simulator()->Settings(kM1)->report_rate, 4) << "the mouse kept its own settings";
    }
    EXPECT_EQ(Stored()[config::kReportRate], "4") << "the mouse's settings were read into the new store";
}

TEST_F(ApplyOnConnectTest, OffTheMouseIsReadAndNothingIsWritten) {
    MakeProfile();
    const Result off = Run({"config", "apply-on-connect", "off"});
    ASSERT_EQ(off.code, 0) << off.err;
    EXPECT_EQ(off.out, "apply-on-connect: off\n");
    EXPECT_FALSE(settings::ReadPreference(settings::PreferenceId::kApplyOnConnect));

    const std::string factory = FactoryState();
    WriteFileBytes(state, factory);
    {
        std::unique_ptr<host::SessionHost> host = StartWindowHost();
        const sim::MouseSettings mouse = *host->Simulator()->Settings(kM1);
        EXPECT_EQ(mouse.report_rate, 1);
        EXPECT_TRUE(mouse.macros.empty());
        EXPECT_EQ(host->Simulator()->SaveState(), factory) << "nothing was written to the mouse";
    }
    EXPECT_EQ(Stored()[config::kReportRate], "1") << "the mouse's settings were read instead";
}

TEST_F(ApplyOnConnectTest, ThePreferenceTakesOnAndOffOnly) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* out;
    } kCases[] = {
        {{"config"}, 0, "apply-on-connect: on\nbattery-notices: on\n"},
        {{"config", "apply-on-connect", "off"}, 0, "apply-on-connect: off\n"},
        {{"config", "battery-notices", "off"}, 0, "battery-notices: off\n"},
        {{"config"}, 0, "apply-on-connect: off\nbattery-notices: off\n"},
        {{"config", "battery-notices", "on"}, 0, "battery-notices: on\n"},
        {{"config", "apply-on-connect"}, 0, "apply-on-connect: off\n"},
        {{"config", "apply-on-connect", "maybe"}, 1, ""},
        {{"config", "apply-on-connect", "on"}, 0, "apply-on-connect: on\n"},
        {{"config", "apply-everything", "on"}, 1, ""},
    };
    for (const auto& c : kCases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.back();
        EXPECT_EQ(r.out, c.out) << c.args.back();
    }
    EXPECT_EQ(Run({"--json", "config"}).Json(),
              nlohmann::json({{"apply-on-connect", true}, {"battery-notices", true}}));
}

}  // namespace
}  // namespace whisker::test
