// The rules of the performance page: what each change stores in the current profile, which
// job sends it, and how typed numbers, stage changes and slider drags are handled.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "descriptions/ConfigKeys.h"
#include "support/FakePageServices.h"
#include "ui/pages/performance/PerformanceModel.h"

namespace whisker::test {
namespace {

using session::kJobResetDpi;
using session::kJobWriteDpiColours;
using session::kJobWriteDpiStages;
using session::kJobWritePowerOptions;
using session::kJobWriteReportRate;
using session::kJobWriteSensorOptions;
using ui::PerformanceModel;
using Jobs = std::vector<int>;

constexpr int kDemoSensor = 17;  // the simulated mouse's sensor
constexpr int kOtherSensor = 4;  // 100 to 8000 DPI, steps of 500 above 4000

class IndicatorServices : public FakePageServices {
public:
    void ShowDpiIndicator(int dpi) override { indicated.push_back(dpi); }
    std::vector<int> indicated;
};

class PerformanceModelTest : public ::testing::Test {
protected:
    PerformanceModelTest() {
        services_.state.sensor_code = kDemoSensor;
        services_.state.report_rate_count = 4;
    }

    void Set(const std::string& key, const std::string& value) {
        services_.store.SetConfigValue(services_.state.profile, key, value);
    }
    std::string Stored(const std::string& key) { return services_.Config(key); }
    PerformanceModel& Loaded() {
        model_.Load();
        return model_;
    }
    void Forget() {
        services_.writes.clear();
        services_.indicated.clear();
    }

    IndicatorServices services_;
    int64_t now_ = 1000;
    PerformanceModel model_{services_, [this] { return now_; }};
};

TEST_F(PerformanceModelTest, ShowsTheStoredProfileForTheConnectedMouse) {
    services_.state.report_rate_count = 7;
    services_.description.liftOffOptionShown = false;
    Set(config::kDpiCount, "3");
    Set(config::kDpiIndex, "5");  // beyond the stages: the first one is shown as current
    Set(config::StageKey(2, config::kStageValue), "12000");
    Set(config::StageKey(2, config::kStageRgb), "65280");
    Set(config::kReportRate, "16");
    Set(config::kLiftoffHeight, "2");
    Set(config::kSleepLight, "36");
    Set(config::kMoveWakeup, "0");

    const ui::PerformanceView& v = Loaded().View();
    EXPECT_EQ(v.stage_count, 3);
    EXPECT_EQ(v.current, 0);
    EXPECT_EQ(v.dpi[2], 12000);
    EXPECT_EQ(v.colours[2], 0x00FF00u);
    EXPECT_EQ(v.rates.size(), 7u);
    EXPECT_EQ(v.rate_code, 0x10);
    EXPECT_EQ(v.lift_off, 2);
    EXPECT_FALSE(v.lift_off_shown);
    EXPECT_TRUE(v.sensor_shown);
    EXPECT_EQ(v.sleep_code, 36);
    EXPECT_FALSE(v.wake_on_motion);
    EXPECT_TRUE(v.light_off);
    EXPECT_EQ(v.slider.max_position, 232);

    // Only the options the sensor command carries are offered; the default flag 53 has
    // the first option's bit (0x04) and not the second's (0x08).
    ASSERT_EQ(v.sensor_options.size(), 2u);
    EXPECT_EQ(v.sensor_options[0].bit, 0x04);
    EXPECT_TRUE(v.sensor_options[0].checked);
    EXPECT_EQ(v.sensor_options[1].bit, 0x08);
    EXPECT_FALSE(v.sensor_options[1].checked);
    EXPECT_EQ(ui::SensorOptionBitsSent(), 0x04 | 0x08);

    services_.state.report_rate_count = 6;
    EXPECT_EQ(Loaded().View().rates.size(), 4u);
}

TEST_F(PerformanceModelTest, TypedStageValuesAreClampedToTheSensorsGridNeverRefusedOrWrapped) {
    const struct {
        int sensor;
        const char* typed;
        int stored;
    } cases[] = {
        {kDemoSensor, "12345", 12000},  // the scale holds nothing between 12000 and 13000
        {kDemoSensor, "30", 50},
        {kDemoSensor, "99999", 24000},
        {kDemoSensor, "0", 50},
        {kDemoSensor, "-7", 50},
        // More digits than 64 bits hold: still "too large", not a wrapped small value.
        {kDemoSensor, "184467440737095516160", 24000},
        {kDemoSensor, "4294967346", 24000},
        {kOtherSensor, "4750", 4500},
        {kOtherSensor, "3999", 3900},
        {kOtherSensor, "30", 100},
        {kOtherSensor, "99999", 8000},
    };
    for (const auto& c : cases) {
        services_.state.sensor_code = c.sensor;
        Loaded();
        Forget();
        EXPECT_TRUE(model_.TypeStageValue(1, c.typed)) << c.typed;
        EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), std::to_string(c.stored))
            << c.sensor << " " << c.typed;
        EXPECT_EQ(model_.View().dpi[1], c.stored);
        EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiStages}) << c.typed;
        // Each of them changed on the way, and the view says so with the text as typed.
        ASSERT_TRUE(model_.View().dpi_adjusted.has_value()) << c.typed;
        EXPECT_EQ(model_.View().dpi_adjusted->stage, 1);
        EXPECT_EQ(model_.View().dpi_adjusted->typed, c.typed);
        EXPECT_EQ(model_.View().dpi_adjusted->dpi, c.stored);
    }

    // Text that is no number leaves the stage as it was and sends nothing.
    for (const char* typed : {"", "abc", "12a", "-"}) {
        Forget();
        EXPECT_FALSE(model_.TypeStageValue(1, typed)) << typed;
        EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "8000");
        EXPECT_TRUE(services_.writes.empty());
    }
    // A value taken as typed (leading zeros and blanks aside) clears the note.
    services_.state.sensor_code = kDemoSensor;
    Loaded();
    for (const char* typed : {"3000", " 03000 "}) {
        EXPECT_TRUE(model_.TypeStageValue(1, typed));
        EXPECT_EQ(model_.View().dpi[1], 3000);
        EXPECT_FALSE(model_.View().dpi_adjusted.has_value()) << typed;
    }
}

TEST_F(PerformanceModelTest, ChoosingStagesSendsOnlyAChangeOfTheCurrentStage) {
    Loaded();  // the current stage is the stored 1
    EXPECT_FALSE(model_.ChooseStage(1));
    EXPECT_EQ(Stored(config::kDpiIndex), "1");
    EXPECT_TRUE(services_.writes.empty());
    EXPECT_TRUE(services_.indicated.empty());

    EXPECT_TRUE(model_.ChooseStage(3));
    EXPECT_EQ(Stored(config::kDpiIndex), "3");
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiStages});
    EXPECT_EQ(services_.indicated, std::vector<int>{3200});
    EXPECT_EQ(model_.View().slider_position, 3200 / 50);

    // Typing into another stage makes it current, with one write for both.
    Forget();
    EXPECT_TRUE(model_.TypeStageValue(0, "950"));
    EXPECT_EQ(Stored(config::kDpiIndex), "0");
    EXPECT_EQ(Stored(config::StageKey(0, config::kStageValue)), "950");
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiStages});
    EXPECT_EQ(services_.indicated, std::vector<int>{950});

    // Stages beyond the count do not exist.
    Set(config::kDpiCount, "2");
    Loaded();
    Forget();
    EXPECT_FALSE(model_.ChooseStage(4));
    EXPECT_FALSE(model_.TypeStageValue(4, "800"));
    EXPECT_TRUE(services_.writes.empty());
    EXPECT_EQ(Stored(config::kDpiIndex), "0");
}

TEST_F(PerformanceModelTest, LoweringTheStageCountBelowTheCurrentStageMovesItToTheLastOne) {
    Set(config::kDpiIndex, "4");
    Loaded();
    model_.SetStageCount(3);
    EXPECT_EQ(Stored(config::kDpiCount), "3");
    EXPECT_EQ(Stored(config::kDpiIndex), "2");
    EXPECT_EQ(model_.View().current, 2);
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiStages});

    // A current stage that is still there stays.
    Forget();
    model_.SetStageCount(5);
    EXPECT_EQ(Stored(config::kDpiCount), "5");
    EXPECT_EQ(Stored(config::kDpiIndex), "2");
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiStages});

    model_.SetStageCount(9);
    EXPECT_EQ(Stored(config::kDpiCount), "6");
    model_.SetStageCount(0);
    EXPECT_EQ(Stored(config::kDpiCount), "1");
    EXPECT_EQ(Stored(config::kDpiIndex), "0");
}

TEST_F(PerformanceModelTest, AStageColourIsStoredAndSentUnlessThePaletteGaveNone) {
    Loaded();
    EXPECT_FALSE(model_.SetStageColour(2, 0));
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageRgb)), "65280");
    EXPECT_TRUE(services_.writes.empty());

    EXPECT_TRUE(model_.SetStageColour(2, 0x0080FF));
    EXPECT_EQ(Stored(config::StageKey(2, config::kStageRgb)), std::to_string(0x0080FF));
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiColours});
    EXPECT_EQ(services_.indicated, std::vector<int>{2400});
}

TEST_F(PerformanceModelTest, ResettingTheStagesAsksFirst) {
    Loaded();
    EXPECT_FALSE(model_.ResetDpi());
    EXPECT_TRUE(services_.writes.empty());
    ASSERT_EQ(services_.asked.size(), 1u);
    EXPECT_EQ(services_.asked[0].title, 253);
    EXPECT_EQ(services_.asked[0].message, 258);
    EXPECT_EQ(services_.asked[0].buttons, ui::AskButtons::kOkCancel);

    services_.answers = {ui::kAnswerAccepted};
    EXPECT_TRUE(model_.ResetDpi());
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobResetDpi});
}

TEST_F(PerformanceModelTest, ADraggedSliderSendsAtMostOneWriteAtATimeAndAlwaysTheFinalValue) {
    Loaded();  // stage 1 (1600) is current
    auto resultOfLastWrite = [&] {
        model_.OnJobFinished(session::JobResult{kJobWriteDpiStages, services_.lastTicket});
    };

    // A move shows its value at once; it is stored and sent when the page lets it go (at
    // once, the first time).
    model_.DragSlider(40);
    EXPECT_EQ(model_.View().dpi[1], 2000);
    EXPECT_TRUE(services_.writes.empty());
    EXPECT_EQ(model_.HeldBackDragDelayMs(), 0);
    model_.SendHeldBackDrag();
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "2000");
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteDpiStages});

    // Further moves are held back while the write is on its way, however long.
    now_ += 200;
    model_.DragSlider(41);
    model_.DragSlider(42);
    EXPECT_EQ(model_.View().dpi[1], 2100);
    EXPECT_EQ(model_.HeldBackDragDelayMs(), -1);
    model_.SendHeldBackDrag();
    EXPECT_EQ(services_.writes.size(), 1u);
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "2000");

    // Its result lets the latest value go, but never sooner than 50 ms after the last write.
    resultOfLastWrite();
    EXPECT_EQ(model_.HeldBackDragDelayMs(), 0);
    model_.SendHeldBackDrag();
    EXPECT_EQ(services_.writes.size(), 2u);
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "2100");
    model_.DragSlider(43);
    resultOfLastWrite();
    now_ += 20;
    EXPECT_EQ(model_.HeldBackDragDelayMs(), 30);
    model_.SendHeldBackDrag();
    EXPECT_EQ(services_.writes.size(), 2u);
    now_ += 30;
    EXPECT_EQ(model_.HeldBackDragDelayMs(), 0);
    model_.SendHeldBackDrag();
    EXPECT_EQ(services_.writes.size(), 3u);
    EXPECT_EQ(model_.HeldBackDragDelayMs(), -1);
    // A position with the same value as before is nothing new to send.
    resultOfLastWrite();
    model_.DragSlider(43);
    EXPECT_EQ(model_.HeldBackDragDelayMs(), -1);

    // Releasing sends the final value even while a drag write is still on its way, and a
    // late result of that write sends nothing more.
    model_.DragSlider(60);
    now_ += 50;
    model_.SendHeldBackDrag();
    ASSERT_EQ(services_.writes.size(), 4u);
    const uint64_t onItsWay = services_.lastTicket;
    model_.DragSlider(61);
    model_.ReleaseSlider(62);
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "3100");
    EXPECT_EQ(services_.writes.size(), 5u);
    model_.OnJobFinished(session::JobResult{kJobWriteDpiStages, onItsWay});
    now_ += 500;
    EXPECT_EQ(model_.HeldBackDragDelayMs(), -1);
    model_.SendHeldBackDrag();
    EXPECT_EQ(services_.writes.size(), 5u);

    // A position beyond the sensor's last one is its highest value.
    model_.ReleaseSlider(10000);
    EXPECT_EQ(Stored(config::StageKey(1, config::kStageValue)), "24000");
}

TEST_F(PerformanceModelTest, ReportRateGoesToBothKeysAndOnlyOfferedRatesAreTaken) {
    Loaded();
    EXPECT_TRUE(model_.ChooseReportRate(1));
    EXPECT_EQ(Stored(config::kReportRate), "1");
    EXPECT_EQ(Stored(config::kReportRateWireless), "1");
    EXPECT_EQ(services_.WriteJobs(), Jobs{kJobWriteReportRate});

    Forget();
    EXPECT_FALSE(model_.ChooseReportRate(0x40));  // 8000 Hz, for mice with seven rates
    EXPECT_FALSE(model_.ChooseReportRate(3));
    EXPECT_EQ(Stored(config::kReportRate), "1");
    EXPECT_TRUE(services_.writes.empty());

    services_.state.report_rate_count = 7;
    Loaded();
    EXPECT_TRUE(model_.ChooseReportRate(0x40));
    EXPECT_EQ(Stored(config::kReportRateWireless), "64");
}

TEST_F(PerformanceModelTest, SensorChangesKeepTheBitsThatAreNotOfferedOptions) {
    Loaded();  // sensor_flag 53 = 0x35
    EXPECT_TRUE(model_.SetLiftOff(2));
    EXPECT_EQ(Stored(config::kLiftoffHeight), "2");
    EXPECT_FALSE(model_.SetLiftOff(3));
    EXPECT_EQ(Stored(config::kLiftoffHeight), "2");

    EXPECT_TRUE(model_.SetSensorOption(2, true));
    EXPECT_EQ(Stored(config::kSensorFlag), std::to_string(0x3D));
    EXPECT_TRUE(model_.SetSensorOption(1, false));
    EXPECT_EQ(Stored(config::kSensorFlag), std::to_string(0x39));
    // The third option is not carried by the mouse's command: it is not offered.
    EXPECT_FALSE(model_.SetSensorOption(3, false));
    EXPECT_EQ(Stored(config::kSensorFlag), std::to_string(0x39));
    EXPECT_EQ(services_.WriteJobs(),
              (Jobs{kJobWriteSensorOptions, kJobWriteSensorOptions, kJobWriteSensorOptions}));
}

TEST_F(PerformanceModelTest, ResponseTimeIsClampedWheneverItIsStoredAndSentWhenItChanged) {
    const struct {
        const char* typed;
        bool enter;
        const char* before;
        int shown;
        const char* stored;
        bool sent;
    } cases[] = {
        {"300", false, "8", 20, "20", true},  // focus lost: stored and sent, clamped
        {"300", true, "8", 20, "20", true},   // Enter
        {"2", false, "8", 4, "4", true},      {"99999999999999999999999", false, "8", 20, "20", true},
        {"12", false, "12", 12, "12", false},  // focus passing through sends nothing
        {"12", true, "12", 12, "12", true},    // Enter sends what is there
        {"", false, "9", 9, "9", false},       // no number: the stored value comes back
        {"", true, "9", 9, "9", false},
    };
    for (const auto& c : cases) {
        Set(config::kButtonRespondTime, c.before);
        Loaded();
        Forget();
        EXPECT_EQ(model_.CommitResponseTime(c.typed, c.enter), c.shown) << c.typed << " " << c.enter;
        EXPECT_EQ(Stored(config::kButtonRespondTime), c.stored) << c.typed;
        EXPECT_EQ(services_.WriteJobs(), c.sent ? Jobs{kJobWritePowerOptions} : Jobs{})
            << c.typed << " " << c.enter;
    }
}

TEST_F(PerformanceModelTest, PowerOptionsAreStoredAndSent) {
    // A sleep time the list does not have (30 s, from the mouse) is shown in its place.
    Set(config::kSleepLight, "3");
    const std::vector<settings::Choice>& times = Loaded().View().sleep_times;
    ASSERT_EQ(times.size(), 9u);
    EXPECT_EQ(times.front().shown, 30);
    EXPECT_EQ(times.front().stored, 3);
    EXPECT_EQ(times[1].stored, 6);
    Set(config::kSleepLight, "6");
    EXPECT_EQ(Loaded().View().sleep_times.size(), 8u);

    EXPECT_TRUE(model_.SetSleepTime(30));
    EXPECT_EQ(Stored(config::kSleepLight), "30");
    EXPECT_FALSE(model_.SetSleepTime(7));  // not a listed time
    EXPECT_EQ(Stored(config::kSleepLight), "30");
    model_.SetWakeOnMotion(false);
    EXPECT_EQ(Stored(config::kMoveWakeup), "0");
    model_.SetLightOff(false);
    EXPECT_EQ(Stored(config::kMoveCloseLight), "0");
    model_.SetLightOff(true);
    EXPECT_EQ(Stored(config::kMoveCloseLight), "1");
    EXPECT_EQ(services_.WriteJobs(), Jobs(4, kJobWritePowerOptions));
}

// A change is stored together with the record that the mouse owes it, as whiskerctl
// stores it: a window closed before the mouse took the write sends it at the next open.
TEST_F(PerformanceModelTest, EachChangeIsRecordedAsOwedToTheMouse) {
    const struct {
        const char* what;
        std::function<void(PerformanceModel&)> change;
        int job;
    } cases[] = {
        {"stage", [](PerformanceModel& m) { m.ChooseStage(3); }, kJobWriteDpiStages},
        {"stage value", [](PerformanceModel& m) { m.TypeStageValue(1, "2000"); }, kJobWriteDpiStages},
        {"stage count", [](PerformanceModel& m) { m.SetStageCount(4); }, kJobWriteDpiStages},
        {"stage colour", [](PerformanceModel& m) { m.SetStageColour(2, 0x0080FF); }, kJobWriteDpiColours},
        {"report rate", [](PerformanceModel& m) { m.ChooseReportRate(1); }, kJobWriteReportRate},
        {"lift-off", [](PerformanceModel& m) { m.SetLiftOff(2); }, kJobWriteSensorOptions},
        {"sleep", [](PerformanceModel& m) { m.SetSleepTime(36); }, kJobWritePowerOptions},
    };
    for (const auto& c : cases) {
        SettingsDatabase& store = services_.store;
        std::vector<int> parts;
        ASSERT_TRUE(store.ListPendingWrites(parts));
        ASSERT_TRUE(store.ClearPendingWrites(parts, INT32_MAX));
        Loaded();
        Forget();
        c.change(model_);
        ASSERT_TRUE(store.ListPendingWrites(parts));
        EXPECT_EQ(parts, std::vector<int>{c.job}) << c.what;
        EXPECT_EQ(services_.WriteJobs(), Jobs{c.job}) << c.what;
    }
}

}  // namespace
}  // namespace whisker::test
