// The lighting page's rules over a real store: which rows a profile gets, what each change
// stores, when the lighting goes to the mouse, and the reset of every profile's lighting.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "storage/LightingDefaults.h"
#include "support/FakePageServices.h"
#include "ui/pages/lighting/LightingModel.h"

namespace whisker::test {
namespace {

using ui::LightingModel;

constexpr int kOff = 0;
constexpr int kFlow = 1;
constexpr int kBreathing = 2;
constexpr int kSteady = 3;
constexpr int kNeon = 4;

// Slots of the description's light_1 .. light_6 flags: modes 1 .. 5, then off.
MouseDescription Lit(std::vector<int> enabledSlots, int defaultMode) {
    MouseDescription d;
    d.lightingPageShown = true;
    d.defaultLightMode = defaultMode;
    for (int slot : enabledSlots)
        d.lightModeEnabled[slot] = true;
    return d;
}

class LightingModelTest : public ::testing::Test {
protected:
    LightingModelTest() { services_.description = Lit({0, 1, 2, 3, 4, 5}, kNeon); }

    std::vector<LightSetting> Rows(ProfileId profile) {
        std::vector<LightSetting> rows;
        services_.store.ListLights(profile, rows);
        return rows;
    }
    LightSetting Row(int mode) {
        LightSetting row;
        EXPECT_TRUE(services_.store.GetLight(Profile(), mode, row)) << "mode " << mode;
        return row;
    }
    ProfileId Profile() const { return services_.state.profile; }
    std::vector<int> WrittenModes() const {
        std::vector<int> modes;
        for (const session::JobRequest& r : services_.writes) {
            EXPECT_EQ(r.job, session::kJobWriteLighting);
            modes.push_back(r.light_mode);
        }
        return modes;
    }
    // Answers the lighting writes on their way, and those they let go, as the worker would.
    void Settle() {
        while (model_.WriteInFlight())
            model_.OnJobFinished(Finished(services_.lastTicket));
    }
    session::JobResult Finished(uint64_t ticket) const {
        session::JobResult result;
        result.job = session::kJobWriteLighting;
        result.ticket = ticket;
        return result;
    }

    FakePageServices services_;
    LightingModel model_{services_};
};

TEST_F(LightingModelTest, ANewProfileGetsOnlyTheDescribedModesWithTheDefaultActiveAndNothingIsSent) {
    // Flow, steady and off; neon (the default of another mouse) is not offered.
    services_.description = Lit({0, 2, 5}, kSteady);
    model_.Load();

    std::vector<int> offered;
    for (const LightModeInfo& m : model_.Modes())
        offered.push_back(m.mode);
    EXPECT_EQ(offered, (std::vector<int>{kFlow, kSteady, kOff}));
    EXPECT_EQ(model_.CurrentMode(), kSteady);
    const std::vector<LightSetting> rows = Rows(Profile());
    ASSERT_EQ(rows.size(), 3u);
    for (const LightSetting& row : rows) {
        EXPECT_EQ(row.status, row.mode == kSteady ? 1 : 0) << row.mode;
        EXPECT_EQ(row.brightness, 4);
        EXPECT_EQ(row.speed, 2);
        EXPECT_EQ(row.color_value[0], 0x0000FF);
        EXPECT_EQ(row.color_value[6], 0xFFFFFF);
    }
    EXPECT_TRUE(services_.writes.empty()) << "showing the page sends nothing";

    // Loading again neither adds rows nor moves the active mode.
    model_.Load();
    EXPECT_EQ(Rows(Profile()).size(), 3u);
    EXPECT_EQ(services_.store.GetActiveLightMode(Profile()), kSteady);
}

TEST_F(LightingModelTest, NothingIsOfferedOrStoredWithoutLightingAndUnknownModesAreLeftOut) {
    services_.description.lightingPageShown = false;
    model_.Load();
    EXPECT_TRUE(model_.Modes().empty());
    EXPECT_EQ(model_.CurrentMode(), -1);
    EXPECT_EQ(services_.store.CountLights(Profile()), 0);

    // A profile whose active row is of a mode this program does not know (an import of
    // another product) offers its known modes and shows none of them as active.
    services_.description.lightingPageShown = true;
    LightSetting odd;
    odd.profile = Profile();
    odd.mode = 9;
    odd.config_func = kLightUsesBrightness;
    services_.store.AddLight(odd);
    LightSetting steady = odd;
    steady.mode = kSteady;
    services_.store.AddLight(steady);
    services_.store.SetActiveLightMode(Profile(), 9);
    model_.Load();
    ASSERT_EQ(model_.Modes().size(), 1u);
    EXPECT_EQ(model_.Modes()[0].mode, kSteady);
    EXPECT_EQ(model_.CurrentMode(), -1);
    EXPECT_FALSE(model_.Uses(kLightUsesBrightness));
    model_.ApplyColour(0x123456);
    model_.SetBrightness(1);
    EXPECT_TRUE(services_.writes.empty());
}

TEST_F(LightingModelTest, ChoosingAModeMakesItActiveAndSendsIt) {
    model_.Load();
    model_.ChooseMode(kOff);
    EXPECT_EQ(model_.CurrentMode(), kOff);
    for (int flag : {kLightUsesBrightness, kLightUsesSpeed, kLightUsesPalette, kLightUsesColourSlots})
        EXPECT_FALSE(model_.Uses(flag)) << flag;
    EXPECT_EQ(services_.store.GetActiveLightMode(Profile()), kOff);
    EXPECT_EQ(WrittenModes(), std::vector<int>{kOff});

    // The mode shown again, or one the profile lacks, sends nothing.
    Settle();
    model_.ChooseMode(kOff);
    model_.ChooseMode(77);
    EXPECT_EQ(model_.CurrentMode(), kOff);
    EXPECT_EQ(WrittenModes(), std::vector<int>{kOff});
}

TEST_F(LightingModelTest, LevelsAreClampedStoredAndSentOnlyWhenTheModeUsesThemAndTheyChange) {
    model_.Load();
    model_.ChooseMode(kFlow);  // brightness and speed
    Settle();
    services_.writes.clear();

    model_.SetBrightness(9);  // already 4: no change
    EXPECT_TRUE(services_.writes.empty());
    model_.SetBrightness(1);
    Settle();
    model_.SetSpeed(-3);
    EXPECT_EQ(Row(kFlow).brightness, 1);
    EXPECT_EQ(Row(kFlow).speed, 0);
    EXPECT_EQ(WrittenModes(), (std::vector<int>{kFlow, kFlow}));
    Settle();

    // Steady has no speed: the row keeps its speed and nothing goes out.
    model_.ChooseMode(kSteady);
    Settle();
    services_.writes.clear();
    model_.SetSpeed(4);
    EXPECT_EQ(Row(kSteady).speed, 2);
    EXPECT_TRUE(services_.writes.empty());
}

TEST_F(LightingModelTest, AColourGoesToTheSelectedSlotWithSlotsAndToTheFirstColourWithout) {
    model_.Load();
    model_.ChooseMode(kBreathing);
    Settle();
    model_.SelectSlot(2);  // slot 3
    EXPECT_EQ(model_.ShownColour(), 0xFF0000) << "slot 3 holds blue";
    model_.ApplyColour(0x0048FF);
    const LightSetting breathing = Row(kBreathing);
    const int expected[7] = {0x0000FF, 0x00FF00, 0x0048FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), std::begin(breathing.color_value)));

    // Steady takes one colour: whatever slot was chosen before, it goes to the first.
    model_.ChooseMode(kSteady);
    model_.SelectSlot(5);
    model_.ApplyColour(0x00DEFF);
    const LightSetting steady = Row(kSteady);
    EXPECT_EQ(steady.color_value[0], 0x00DEFF);
    EXPECT_EQ(steady.color_value[5], 0xFF00FF);
    EXPECT_EQ(Row(kBreathing).color_value[0], 0x0000FF) << "another mode's row is untouched";

    // Choosing a slot stores and sends nothing; slots beyond the seven are clamped.
    model_.ChooseMode(kBreathing);
    EXPECT_EQ(model_.Slot(), 0) << "a mode is shown with its first slot chosen";
    Settle();
    const size_t before = services_.writes.size();
    model_.SelectSlot(12);
    EXPECT_EQ(model_.Slot(), 6);
    EXPECT_EQ(services_.writes.size(), before);
}

TEST_F(LightingModelTest, ABurstOfChangesSendsOnceNowAndOnceMoreWithTheFinalState) {
    model_.Load();
    model_.ChooseMode(kSteady);
    const uint64_t first = services_.lastTicket;
    // Typed digit by digit while the mode change is on its way: stored at once, sent later.
    for (int red : {1, 12, 128})
        model_.ApplyColour(ui::JoinColour(red, 0, 0));
    EXPECT_EQ(services_.writes.size(), 1u);
    EXPECT_EQ(Row(kSteady).color_value[0], 128);
    EXPECT_TRUE(model_.WriteDue());

    // Another job's result does not release it.
    model_.OnJobFinished(Finished(first + 100));
    EXPECT_EQ(services_.writes.size(), 1u);

    model_.OnJobFinished(Finished(first));
    EXPECT_EQ(WrittenModes(), (std::vector<int>{kSteady, kSteady}));
    EXPECT_FALSE(model_.WriteDue());
    model_.OnJobFinished(Finished(services_.lastTicket));
    EXPECT_FALSE(model_.WriteInFlight());
    EXPECT_EQ(services_.writes.size(), 2u) << "nothing more once the final state went out";
}

TEST_F(LightingModelTest, ResetAsksAndOnlyAnAgreementRestoresEveryProfileAndSendsTheDefault) {
    model_.Load();
    model_.ChooseMode(kSteady);
    model_.ApplyColour(0x123456);
    Settle();
    std::vector<ProfileRecord> profiles;
    services_.store.ListProfiles(profiles);
    ASSERT_GE(profiles.size(), 2u);
    const ProfileId other =
        profiles.back().profile == Profile() ? profiles.front().profile : profiles.back().profile;
    SeedProfileLights(services_.store, other, services_.description);
    services_.writes.clear();

    services_.answers = {ui::kAnswerCancelled};
    EXPECT_FALSE(model_.Reset());
    ASSERT_EQ(services_.asked.size(), 1u);
    EXPECT_EQ(services_.asked[0].title, ui::kTextLightingResetTitle);
    EXPECT_EQ(services_.asked[0].message, ui::kTextLightingResetQuestion);
    EXPECT_EQ(services_.asked[0].buttons, ui::AskButtons::kOkCancel);
    EXPECT_EQ(Row(kSteady).color_value[0], 0x123456);
    EXPECT_EQ(Rows(other).size(), 6u);
    EXPECT_TRUE(services_.writes.empty());

    services_.answers = {ui::kAnswerAccepted};
    EXPECT_TRUE(model_.Reset());
    EXPECT_EQ(Row(kSteady).color_value[0], 0x0000FF);
    EXPECT_EQ(services_.store.GetActiveLightMode(Profile()), kNeon);
    EXPECT_EQ(model_.CurrentMode(), kNeon);
    EXPECT_TRUE(Rows(other).empty()) << "seeded again when next shown";
    EXPECT_EQ(WrittenModes(), std::vector<int>{kNeon});
}

// A change is stored together with the record that the mouse owes the lighting: a window
// closed (or killed) before the job ran still has the mouse get it at the next opening.
TEST_F(LightingModelTest, EveryChangeIsStoredWithTheRecordThatTheMouseOwesIt) {
    const struct {
        const char* what;
        std::function<void(LightingModel&)> change;
    } cases[] = {
        {"a mode chosen", [](LightingModel& m) { m.ChooseMode(kBreathing); }},
        {"a brightness", [](LightingModel& m) { m.SetBrightness(1); }},
        {"a speed", [](LightingModel& m) { m.SetSpeed(0); }},
        {"a colour", [](LightingModel& m) { m.ApplyColour(0x123456); }},
        {"the reset", [](LightingModel& m) { m.Reset(); }},
    };
    model_.Load();
    model_.ChooseMode(kFlow);
    Settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(services_.store.ClearPendingWrites({}, std::numeric_limits<int>::max()));
        services_.writes.clear();
        services_.answers = {ui::kAnswerAccepted};
        c.change(model_);
        std::vector<int> owed;
        ASSERT_TRUE(services_.store.ListPendingWrites(owed));
        EXPECT_EQ(owed, std::vector<int>{session::kJobWriteLighting});
        EXPECT_EQ(services_.WriteJobs(), std::vector<int>{session::kJobWriteLighting});
        Settle();
    }
}

TEST(LightingColourTest, TypedComponentsAreClampedAndColoursKeepRedInTheLowByte) {
    const struct {
        const char* typed;
        int value;
    } cases[] = {
        {"0", 0}, {"128", 128}, {"255", 255}, {"256", 255}, {"300", 255}, {"999", 255},
        {"", 0},  {"abc", 0},   {"12a", 12},  {"007", 7},   {"-5", 0},    {"99999999999999999999999999", 255},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::ParseColourComponent(c.typed), c.value) << '"' << c.typed << '"';

    EXPECT_EQ(ui::JoinColour(0x12, 0x34, 0x56), 0x563412);
    EXPECT_EQ(ui::JoinColour(300, -1, 255), 0xFF00FF);
    const ui::RgbColour rgb = ui::SplitColour(0x0048FF);
    EXPECT_EQ(rgb.red, 0xFF);
    EXPECT_EQ(rgb.green, 0x48);
    EXPECT_EQ(rgb.blue, 0);
}

TEST(LightingColourTest, BrightnessLevelsReadAsQuartersAndHigherLevelsAsFull) {
    const struct {
        int level;
        const char* ends;
    } cases[] = {{0, ": 0%"}, {1, ": 25%"}, {2, ": 50%"}, {3, ": 75%"}, {4, ": 100%"}, {7, ": 100%"}};
    for (const auto& c : cases) {
        const std::string text = ui::BrightnessValueText(c.level);
        const std::string ends = c.ends;
        ASSERT_GE(text.size(), ends.size());
        EXPECT_EQ(text.substr(text.size() - ends.size()), ends) << c.level;
    }
}

}  // namespace
}  // namespace whisker::test
