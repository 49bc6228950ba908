// The settings write action from both front ends: each setting written once with
// `whiskerctl set` and once through the performance page's model leaves the same store and
// the same mouse behind.
#include <functional>
#include <string>
#include <vector>

#include "ActionParityFixture.h"
#include "descriptions/ConfigKeys.h"
#include "settings/SettingsModel.h"
#include "ui/pages/performance/PerformanceModel.h"

namespace whisker::test {
namespace {

using SettingActionsTest = ActionParityFixture;

// The current stage is the second one before each case, so that typing into it keeps it
// current as `set` does.
const std::vector<std::vector<std::string>> kSetup = {{"set", "dpi-stage", "2"}};

struct Case {
    const char* what;
    std::vector<std::string> cli;
    std::function<void(ui::PerformanceModel&)> page;
};

TEST_F(SettingActionsTest, EachSettingLeavesTheSameStoreAndMouseFromEitherFrontEnd) {
    const std::string stage2 = config::StageKey(1, config::kStageValue);
    const Case cases[] = {
        {"current stage", {"set", "dpi-stage", "4"}, [](ui::PerformanceModel& m) { m.ChooseStage(3); }},
        {"stage count", {"set", config::kDpiCount, "3"}, [](ui::PerformanceModel& m) { m.SetStageCount(3); }},
        // Snapped to the sensor's grid by both: 12345 is stored as 12000.
        {"stage value",
         {"set", stage2, "12345"},
         [](ui::PerformanceModel& m) { m.TypeStageValue(1, "12345"); }},
        {"stage colour",
         {"set", "dpi-color", "3", "#ff8000"},
         [](ui::PerformanceModel& m) {
             m.SetStageColour(2, static_cast<uint32_t>(settings::StoredColourOfRgb(0xFF8000)));
         }},
        {"report rate",
         {"set", "report-rate", "250"},
         [](ui::PerformanceModel& m) { m.ChooseReportRate(4); }},
        {"lift-off", {"set", "lift-off", "2mm"}, [](ui::PerformanceModel& m) { m.SetLiftOff(2); }},
        {"sensor options",
         {"set", "sensor-options", "1,2,3"},
         [](ui::PerformanceModel& m) { m.SetSensorOption(2, true); }},
        {"response time",
         {"set", "response-time", "12"},
         [](ui::PerformanceModel& m) { m.CommitResponseTime("12", true); }},
        {"sleep", {"set", "sleep", "2"}, [](ui::PerformanceModel& m) { m.SetSleepTime(12); }},
        {"wake on motion",
         {"set", "wake-on-motion", "off"},
         [](ui::PerformanceModel& m) { m.SetWakeOnMotion(false); }},
        {"light off", {"set", "light-off", "off"}, [](ui::PerformanceModel& m) { m.SetLightOff(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot cli = ThroughCli(kSetup, c.cli);
        ASSERT_EQ(cli.exit_code, 0) << cli.err;
        const Snapshot page = ThroughPage(kSetup, [&](HostPageServices& services) {
            ui::PerformanceModel model(services);
            model.Load();
            c.page(model);
            for (const session::JobResult& result : services.results)
                EXPECT_TRUE(result.Succeeded()) << result.Describe();
        });
        ExpectSameWorld(cli, page);
    }
}

}  // namespace
}  // namespace whisker::test
