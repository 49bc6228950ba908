/*
 * Checks BatteryNotices, which takes a mouse's battery readings one at a time, keeping separate
 * state per mouse number, and says whether each calls for a notice. An awake reading below 15 %
 * gives a low notice, and one below 5 % an almost-empty notice. Each is told once until a cable
 * reading or an awake level of 50 % or more re-arms it. A cable reading of 100 after lower
 * readings gives a charged notice, and sleeping readings, level 0 and levels above 100 count for
 * nothing. FillNoticeText fills a notice text with the product name and level.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "desktop/BatteryNotices.h"

namespace whisker::desktop {
namespace {

using Link = BatteryReading::Link;
constexpr Link kCable = Link::kCable;
constexpr Link kAwake = Link::kReceiverAwake;
constexpr Link kAsleep = Link::kReceiverAsleep;

// One reading in a journey and the notice it should give, kNothing when none.
struct Step {
    Link link;
    int level;
    std::optional<BatteryNotice> expected;
};

struct Journey {
    const char* name;
    std::vector<Step> steps;
};

// Turns a result into a word so a failed comparison prints something readable; ? covers values
// outside the three enumerators.
std::string Describe(std::optional<BatteryNotice> notice) {
    if (!notice) {
        return "nothing";
    }
    switch (*notice) {
        case BatteryNotice::kLow:
            return "low";
        case BatteryNotice::kAlmostEmpty:
            return "almost empty";
        case BatteryNotice::kCharged:
            return "charged";
    }
    return "?";
}

constexpr std::optional<BatteryNotice> kNothing = std::nullopt;
constexpr BatteryNotice kLow = BatteryNotice::kLow;
constexpr BatteryNotice kEmpty = BatteryNotice::kAlmostEmpty;
constexpr BatteryNotice kCharged = BatteryNotice::kCharged;

// Each journey is one mouse's readings in order, with the notice each one calls for.
const std::vector<Journey> kJourneys = {
    {"a discharge tells 15 % and 5 % once each",
     {{kAwake, 40, kNothing},
      {kAwake, 15, kNothing},
      {kAwake, 14, kLow},
      {kAwake, 12, kNothing},
      {kAwake, 14, kNothing},
      {kAwake, 5, kNothing},
      {kAwake, 4, kEmpty},
      {kAwake, 3, kNothing},
      {kAwake, 1, kNothing}}},
    {"a level that jumps below 5 % tells only the stronger notice, and no low one after it",
     {{kAwake, 30, kNothing}, {kAwake, 3, kEmpty}, {kAwake, 10, kNothing}, {kAwake, 2, kNothing}}},
    {"a level that wavers around 15 % is told once",
     {{kAwake, 16, kNothing},
      {kAwake, 14, kLow},
      {kAwake, 16, kNothing},
      {kAwake, 14, kNothing},
      {kAwake, 15, kNothing},
      {kAwake, 13, kNothing}}},
    {"charging on the cable re-arms both notices and tells the full charge once",
     {{kAwake, 4, kEmpty},
      {kCable, 4, kNothing},
      {kCable, 60, kNothing},
      {kCable, 100, kCharged},
      {kCable, 100, kNothing},
      {kAwake, 100, kNothing},
      {kAwake, 14, kLow},
      {kAwake, 4, kEmpty}}},
    {"a cable that does not charge it full re-arms, without a charged notice",
     {{kAwake, 12, kLow}, {kCable, 30, kNothing}, {kAwake, 30, kNothing}, {kAwake, 12, kLow}}},
    {"nothing low while on the cable, even when the level is low",
     {{kCable, 10, kNothing}, {kCable, 3, kNothing}}},
    {"a mouse first seen full on its cable was not charged here: no charged notice",
     {{kCable, 100, kNothing}, {kAwake, 90, kNothing}}},
    {"charged elsewhere: a level of 50 % or more after a notice re-arms it",
     {{kAwake, 10, kLow},
      {kAwake, 49, kNothing},
      {kAwake, 10, kNothing},
      {kAwake, 50, kNothing},
      {kAwake, 10, kLow}}},
    {"nothing while the mouse sleeps, and sleeping re-arms nothing",
     {{kAsleep, 10, kNothing},
      {kAwake, 14, kLow},
      {kAsleep, 3, kNothing},
      {kAsleep, 90, kNothing},
      {kAwake, 13, kNothing},
      {kAwake, 4, kEmpty}}},
    {"no battery data (level 0) and nonsense levels count for nothing",
     {{kAwake, 0, kNothing},
      {kAwake, 101, kNothing},
      {kAwake, 255, kNothing},
      {kAwake, 14, kLow},
      {kCable, 0, kNothing},
      {kAwake, 13, kNothing}}},
};

// Each journey gets a fresh BatteryNotices and uses mouse 1001 throughout, so journeys share no
// state. In the first journey, 15 % gives nothing and 14 % the low notice, so that bound is
// strictly below 15; likewise 5 % gives nothing and 4 % the almost-empty notice.
TEST(BatteryNoticesTest, JourneysTellWhatEachReadingCallsFor) {
    for (const Journey& journey : kJourneys) {
        BatteryNotices notices;
        for (size_t i = 0; i < journey.steps.size(); ++i) {
            const Step& step = journey.steps[i];
            const std::optional<BatteryNotice> told = notices.Observe({1001, step.link, step.level});
            // Comparing descriptions rather than optionals makes a failure name the notices, and
            // the message adds the journey and the reading's 1-based number.
            EXPECT_EQ(Describe(told), Describe(step.expected))
                << journey.name << ", reading " << i + 1 << " (" << step.level << " %)";
        }
    }
}

// Mouse 1002's cable reading re-arms only 1002, so 1001 stays silent at 12 % while 1002 gets a
// second low notice.
TEST(BatteryNoticesTest, EachMouseHasADischargeOfItsOwn) {
    BatteryNotices notices;
    EXPECT_EQ(notices.Observe({1001, kAwake, 14}), kLow);
    EXPECT_EQ(notices.Observe({1002, kAwake, 14}), kLow) << "the other mouse is told too";
    EXPECT_EQ(notices.Observe({1001, kAwake, 13}), kNothing);
    EXPECT_EQ(notices.Observe({1002, kCable, 50}), kNothing);
    EXPECT_EQ(notices.Observe({1001, kAwake, 12}), kNothing) << "charging the other one re-arms only it";
    EXPECT_EQ(notices.Observe({1002, kAwake, 12}), kLow);
}

// Only %s, %d and %% are filled, in whatever order they appear; other % sequences and a lone
// trailing % stay as text.
TEST(BatteryNoticesTest, NoticeTextsTakeProductAndLevelWithoutFormatting) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"%s has %d%% battery left.", "Whisker M1 has 4% battery left."},
        {"%d%% — %s", "4% — Whisker M1"},
        {"no placeholders", "no placeholders"},
        {"%x %n %s%", "%x %n Whisker M1%"},  // what printf would act on stays text
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FillNoticeText(c.text, "Whisker M1", 4), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace whisker::desktop
