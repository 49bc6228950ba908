/*
 * Tests the settings layer with tables of cases: whole-number parsing, each sensor's DPI grid and
 * slider, the choice lists for report rate and sleep, and the conversion of user values to stored
 * configuration writes and back again. It also covers keys set by name and the Error that a
 * refusal carries. StoredValues holds a profile's keys, seeded from the schema defaults, and hands
 * conversions a lookup into them. Facts builds the device facts that the ranges depend on. Each
 * conversion returns a Change, whose writes the tests compare or apply back to the store before
 * reading them again.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "descriptions/ConfigKeys.h"
#include "session/DeviceJob.h"
#include "settings/ConfigKeyRules.h"
#include "settings/SettingsModel.h"
#include "settings/WholeNumber.h"
#include "storage/Schema.h"
#include "support/TestSupport.h"

// The settings model: every setting's rule, stored codes and job, the DPI grid of the
// sensors, and configuration keys set by name. Values that do not fit a rule are
// refused (or, for DPI, snapped), never wrapped into some other value.
namespace whisker::test {
namespace {

using settings::Change;
using settings::DeviceFacts;
using settings::Error;
using settings::ErrorKind;
using settings::SettingId;
using settings::SettingOf;
using Writes = std::vector<std::pair<std::string, std::string>>;

// A sensor code that no table entry knows; the DPI cases show that it falls back to a 50-DPI grid
// from 50 to 26000.
constexpr int kUnknownSensor = 999;

// A profile's stored values as a map, with the defaults of a new profile underneath.
class StoredValues {
public:
    // The defaults go in first so that every schema key has a value, then each override replaces
    // its key; if a key appears twice in the overrides, the later value wins.
    explicit StoredValues(std::initializer_list<std::pair<std::string, std::string>> overrides = {}) {
        std::size_t count = 0;
        const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
        for (std::size_t i = 0; i < count; ++i) {
            values_[defaults[i].key] = defaults[i].value;
        }
        for (const auto& [key, value] : overrides) {
            values_[key] = value;
        }
    }
    // The lambda captures this, so the StoredValues must outlive the lookup; a key missing from
    // the map reads as an empty string.
    settings::StoredLookup Lookup() const {
        return [this](const std::string& key) {
            const auto found = values_.find(key);
            return found == values_.end() ? std::string() : found->second;
        };
    }
    // Writes are applied in order, so a later write to the same key overwrites an earlier one; the
    // round-trip test uses this to read a conversion back.
    void Apply(const Change& change) {
        for (const auto& [key, value] : change.writes) {
            values_[key] = value;
        }
    }

private:
    std::map<std::string, std::string> values_;
};

DeviceFacts Facts(int sensor, int rateCount = 4, int stageCount = 6, int stageIndex = 0) {
    DeviceFacts facts;
    facts.sensor_code = sensor;
    facts.report_rate_count = rateCount;
    facts.stage_count = stageCount;
    facts.stage_index = stageIndex;
    return facts;
}

// ParseWholeNumber accepts one optional sign followed by decimal digits only, leading zeros
// included, and returns the full int64 value. Spaces, a second sign, hex, exponents, fractions or
// values outside int64 give nullopt.
TEST(WholeNumberTest, ReadsSixtyFourBitsAndRefusesEverythingElse) {
    struct Case {
        const char* text;
        std::optional<int64_t> value;
    };
    const Case cases[] = {
        {"0", 0},
        {"-1", -1},
        {"+7", 7},
        {"0800", 800},
        {"2147483648", 2147483648LL},  // one past int: kept whole, for the rule to refuse
        {"99999999999", 99999999999LL},
        {"4294968896", 4294968896LL},  // 2^32 + 1600: would wrap to 1600 as a 32-bit int
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"--1", std::nullopt},
        {"12abc", std::nullopt},
        {" 12", std::nullopt},
        {"12 ", std::nullopt},
        {"0x10", std::nullopt},
        {"1e3", std::nullopt},
        {"1.5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings::ParseWholeNumber(c.text), c.value) << "'" << c.text << "'";
    }
}

// Typed DPI values outside 50..42000 are mistakes; inside, each sensor's limits and grid
// decide what is stored (hand-worked from the sensors' scales).
TEST(SettingsModelTest, DpiStageValuesFollowTheSensorsGrid) {
    struct Case {
        int sensor;
        int64_t typed;
        std::optional<int> stored;
    };
    // Values snap down onto the grid: sensor 4 takes 4700 to 4500, and 4200 falls to 3900, the top
    // of the lower band. Values below a sensor's minimum rise to it (50 to 100), and values above
    // its maximum fall to it (9000 to 8000).
    const Case cases[] = {
        // Sensor 4: 100..3900 in steps of 100, then 4500..8000 in steps of 500.
        {4, 50, 100},
        {4, 150, 100},
        {4, 3900, 3900},
        {4, 4200, 3900},
        {4, 4700, 4500},
        {4, 5000, 5000},
        {4, 9000, 8000},
        // Sensor 38: 200..5000 in steps of 100, then 5500..10000 in steps of 500.
        {38, 100, 200},
        {38, 250, 200},
        {38, 5001, 5000},
        {38, 5600, 5500},
        {38, 42000, 10000},
        // Sensor 150: a 50-DPI grid from 100 to 32000.
        {150, 60, 100},
        {150, 175, 150},
        {150, 32000, 32000},
        {150, 40000, 32000},
        // Unknown sensors: a 50-DPI grid from 50 to 26000.
        {kUnknownSensor, 50, 50},
        {kUnknownSensor, 75, 50},
        {kUnknownSensor, 12345, 12300},
        {kUnknownSensor, 26001, 26000},
        // Outside what any sensor takes: refused, never wrapped or clamped.
        {4, 49, std::nullopt},
        {38, 42001, std::nullopt},
        {150, -1, std::nullopt},
        {kUnknownSensor, 0, std::nullopt},
        {kUnknownSensor, 99999999999LL, std::nullopt},
        {kUnknownSensor, 4294968896LL, std::nullopt},
        {kUnknownSensor, INT64_MIN, std::nullopt},
    };
    // Typed values travel as int64_t, so the 2^32 + 1600 case reaches DpiForStage whole and must
    // be refused rather than read as 1600.
    for (const Case& c : cases) {
        EXPECT_EQ(settings::DpiForStage(c.sensor, c.typed), c.stored)
            << "sensor " << c.sensor << ", " << c.typed;
    }
}

// Each sensor's slider reports its DPI limits, the step it shows and positions counted from 1; for
// sensor 150 the shown step is 100 although its grid above is 50.
TEST(SettingsModelTest, DpiSliderRangeOfEachSensor) {
    struct Case {
        int sensor;
        int dpi_min;
        int dpi_max;
        int shown_step;
        int min_position;
        int max_position;
    };
    const Case cases[] = {
        {4, 100, 8000, 100, 1, 47},
        {38, 200, 10000, 200, 1, 59},
        {150, 100, 32000, 100, 1, 640},
        {kUnknownSensor, 50, 26000, 50, 1, 520},
    };
    for (const Case& c : cases) {
        const settings::DpiSliderRange slider = settings::DpiSliderOf(c.sensor);
        EXPECT_EQ(slider.dpi_min, c.dpi_min) << c.sensor;
        EXPECT_EQ(slider.dpi_max, c.dpi_max) << c.sensor;
        EXPECT_EQ(slider.shown_step, c.shown_step) << c.sensor;
        EXPECT_EQ(slider.min_position, c.min_position) << c.sensor;
        EXPECT_EQ(slider.max_position, c.max_position) << c.sensor;
    }
}

// Each choice pairs a rate in Hz with its stored code. A count of 7 adds three faster rates, and a
// count of 0 falls back to the four basic rates. ChoicesOf takes the count from the device facts,
// here 7 through Facts(17, 7).
TEST(SettingsModelTest, ReportRatesOfferedByCount) {
    auto shown = [](int count) {
        std::vector<std::pair<int64_t, int64_t>> rates;
        for (const settings::Choice& c : settings::ReportRateChoices(count)) {
            rates.emplace_back(c.shown, c.stored);
        }
        return rates;
    };
    const std::vector<std::pair<int64_t, int64_t>> four = {{125, 8}, {250, 4}, {500, 2}, {1000, 1}};
    std::vector<std::pair<int64_t, int64_t>> seven = four;
    seven.insert(seven.end(), {{2000, 0x10}, {4000, 0x20}, {8000, 0x40}});
    EXPECT_EQ(shown(4), four);
    EXPECT_EQ(shown(7), seven);
    EXPECT_EQ(shown(0), four);  // not read yet
    const settings::Setting& rate = SettingOf(SettingId::kReportRate);
    EXPECT_EQ(settings::ChoicesOf(rate, Facts(17, 7)).size(), 7u);
}

// Shown values are in seconds and stored values are ten-second units, so 600 is stored as 60; only
// these eight values are choices.
TEST(SettingsModelTest, SleepChoicesAreMinutesStoredInTenSecondUnits) {
    const settings::Setting& sleep = SettingOf(SettingId::kSleep);
    std::vector<std::pair<int64_t, int64_t>> choices;
    for (const settings::Choice& c : settings::ChoicesOf(sleep, Facts(17))) {
        choices.emplace_back(c.shown, c.stored);
    }
    const std::vector<std::pair<int64_t, int64_t>> expected = {
        {60, 6}, {120, 12}, {300, 30}, {360, 36}, {600, 60}, {900, 90}, {1200, 120}, {1800, 180}};
    EXPECT_EQ(choices, expected);
    EXPECT_STREQ(sleep.unit, "s");
}

// Each setting in the user's terms to the keys it stores, or refused with the value at
// fault. Wrap-arounds are chosen so that a truncation to int or to a byte would pass.
TEST(SettingsModelTest, ToStoredValuesFollowsEachSettingsRule) {
    // An empty writes list marks a case that expects a refusal; item is the zero-based index of
    // the value at fault within values.
    struct Case {
        SettingId id;
        std::vector<int64_t> values;
        DeviceFacts facts;
        Writes writes;  // empty: refused
        ErrorKind error = ErrorKind::kNone;
        std::size_t item = 0;
    };
    // In the first case the stage index 4 lies past the new count of two, so kDpiIndex is written
    // as 1, the last stage; kDpiFlag repeats the count. With index 0 inside the count, no index
    // write appears. DpiStage takes a 1-based stage and stores it 0-based (3 becomes "2"). Colours
    // take a stage from 1 to 6, even past the current stage count, and a 24-bit value stored with
    // its outer bytes swapped: 0xFF8000 becomes 0x0080FF, which is 33023.
    const Case cases[] = {
        // The current stage follows a shrinking stage count.
        {SettingId::kDpi,
         {800, 1600},
         Facts(17, 4, 6, 4),
         {{config::StageKey(0, config::kStageValue), "800"},
          {config::StageKey(1, config::kStageValue), "1600"},
          {config::kDpiCount, "2"},
          {config::kDpiFlag, "2"},
          {config::kDpiIndex, "1"}}},
        {SettingId::kDpi,
         {400},
         Facts(4, 4, 6, 0),
         {{config::StageKey(0, config::kStageValue), "400"},
          {config::kDpiCount, "1"},
          {config::kDpiFlag, "1"}}},
        {SettingId::kDpi, {}, Facts(17), {}, ErrorKind::kValueCount},
        {SettingId::kDpi, {1, 2, 3, 4, 5, 6, 7}, Facts(17), {}, ErrorKind::kValueCount},
        {SettingId::kDpi, {800, 99999999999LL}, Facts(17), {}, ErrorKind::kOutOfRange, 1},
        {SettingId::kDpi, {4294968896LL}, Facts(17), {}, ErrorKind::kOutOfRange, 0},
        {SettingId::kDpiStage, {3}, Facts(17, 4, 3), {{config::kDpiIndex, "2"}}},
        {SettingId::kDpiStage, {4}, Facts(17, 4, 3), {}, ErrorKind::kOutOfRange},
        {SettingId::kDpiStage, {0}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kDpiStage, {4294967297LL}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kDpiStage, {1, 2}, Facts(17), {}, ErrorKind::kValueCount},
        {SettingId::kDpiColours,
         {1, 0xFF8000},
         Facts(17),
         {{config::StageKey(0, config::kStageRgb), "33023"}}},
        {SettingId::kDpiColours,
         {6, 0x0000FF},
         Facts(17, 4, 2),
         {{config::StageKey(5, config::kStageRgb), "16711680"}}},
        {SettingId::kDpiColours, {7, 0xFF8000}, Facts(17), {}, ErrorKind::kOutOfRange, 0},
        {SettingId::kDpiColours, {1, 0x1000000}, Facts(17), {}, ErrorKind::kOutOfRange, 1},
        {SettingId::kDpiColours, {1, -1}, Facts(17), {}, ErrorKind::kOutOfRange, 1},
        {SettingId::kDpiColours, {1}, Facts(17), {}, ErrorKind::kValueCount},
        {SettingId::kReportRate,
         {1000},
         Facts(17),
         {{config::kReportRate, "1"}, {config::kReportRateWireless, "1"}}},
        {SettingId::kReportRate,
         {125},
         Facts(17),
         {{config::kReportRate, "8"}, {config::kReportRateWireless, "8"}}},
        {SettingId::kReportRate, {8000}, Facts(17, 4), {}, ErrorKind::kOutOfRange},
        {SettingId::kReportRate,
         {8000},
         Facts(17, 7),
         {{config::kReportRate, "64"}, {config::kReportRateWireless, "64"}}},
        {SettingId::kReportRate, {1}, Facts(17), {}, ErrorKind::kOutOfRange},  // a code, not a rate
        {SettingId::kLiftOff, {2}, Facts(17), {{config::kLiftoffHeight, "2"}}},
        {SettingId::kLiftOff, {3}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kLiftOff, {258}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kResponseTime, {4}, Facts(17), {{config::kButtonRespondTime, "4"}}},
        {SettingId::kResponseTime, {20}, Facts(17), {{config::kButtonRespondTime, "20"}}},
        {SettingId::kResponseTime, {3}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kResponseTime, {21}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kResponseTime, {268}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kResponseTime, {4294967308LL}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kSleep, {600}, Facts(17), {{config::kSleepLight, "60"}}},
        {SettingId::kSleep, {60}, Facts(17), {{config::kSleepLight, "6"}}},
        {SettingId::kSleep, {420}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kSleep, {10}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kWakeOnMotion, {0}, Facts(17), {{config::kMoveWakeup, "0"}}},
        {SettingId::kLightOff, {1}, Facts(17), {{config::kMoveCloseLight, "1"}}},
        {SettingId::kLightOff, {2}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kWakeOnMotion, {257}, Facts(17), {}, ErrorKind::kOutOfRange},
        {SettingId::kWakeOnMotion, {}, Facts(17), {}, ErrorKind::kValueCount},
    };
    // One store of new-profile defaults serves every case, because nothing is applied to it here.
    const StoredValues stored;
    // The remaining rows show each rule: a report rate is given in Hz and written to both the
    // wired and the wireless key, and 8000 needs a rate count of 7. Response time takes 4 to 20,
    // sleep takes only its listed choices, and light-off takes 1 but not 2.
    for (const Case& c : cases) {
        const settings::Setting& setting = SettingOf(c.id);
        // The case is named by its index in the table, found by pointer difference from the first
        // element.
        const std::string label = std::string(setting.name) + " case " + std::to_string(&c - cases);
        Error error;
        const std::optional<Change> change =
            settings::ToStoredValues(setting, c.values, c.facts, stored.Lookup(), error);
        // A refusal must return no Change, set the expected kind and item, and still carry a
        // non-empty message.
        if (c.writes.empty()) {
            EXPECT_FALSE(change) << label;
            EXPECT_EQ(error.kind, c.error) << label;
            EXPECT_EQ(error.item, c.item) << label;
            EXPECT_FALSE(error.Message().empty()) << label;
            continue;
        }
        ASSERT_TRUE(change) << label << ": " << error.Message();
        EXPECT_EQ(change->writes, c.writes) << label;
        // Every accepted change carries the job declared on its setting.
        EXPECT_EQ(change->job, setting.job) << label;
    }
}

// Snapped stages do not refuse the change; each adjustment becomes a note with the 1-based stage,
// the typed DPI and the stored DPI, while the unchanged 800 gets no note.
TEST(SettingsModelTest, AdjustedDpiValuesAreNamedInNotes) {
    Error error;
    const std::optional<Change> change =
        settings::ToStoredValues(SettingOf(SettingId::kDpi), {800, 12345, 30000}, Facts(kUnknownSensor),
                                 StoredValues().Lookup(), error);
    ASSERT_TRUE(change) << error.Message();
    const std::vector<std::string> notes = {
        "stage 2: 12345 DPI adjusted to 12300 (the sensor's steps and range)",
        "stage 3: 30000 DPI adjusted to 26000 (the sensor's steps and range)",
    };
    EXPECT_EQ(change->notes, notes);
}

// The options change their own three bits of sensor_flag; the other bits are kept.
TEST(SettingsModelTest, SensorOptionsKeepTheOtherBitsOfTheFlag) {
    struct Case {
        const char* stored;
        std::vector<int64_t> options;
        const char* written;  // nullptr: refused
    };
    // Option n is bit 1 << (n + 1), so options 1, 2 and 3 are 0x04, 0x08 and 0x10. The result is
    // the stored byte with those three bits cleared, plus the bits chosen; 0 and 4 are not
    // options.
    const Case cases[] = {
        {"53", {2}, "41"},        // 0x35: 0x21 kept, 0x08 on
        {"53", {}, "33"},         // none: only the foreign bits stay
        {"53", {1, 2, 3}, "61"},  // 0x21 | 0x1C
        {"0", {3, 3}, "16"},      // named twice, set once
        {"226", {1}, "230"},      // 0xE2: high bits kept
        {"53", {4}, nullptr},      {"53", {0}, nullptr},
        {"53", {1, 257}, nullptr},  // would be option 1 as a byte
    };
    for (const Case& c : cases) {
        // Each case starts from the defaults with only sensor_flag overridden.
        const StoredValues stored({{config::kSensorFlag, c.stored}});
        Error error;
        const std::optional<Change> change = settings::ToStoredValues(
            SettingOf(SettingId::kSensorOptions), c.options, Facts(17), stored.Lookup(), error);
        if (c.written == nullptr) {
            EXPECT_FALSE(change) << c.stored;
            EXPECT_EQ(error.kind, ErrorKind::kOutOfRange);
            continue;
        }
        ASSERT_TRUE(change) << error.Message();
        EXPECT_EQ(change->writes, (Writes{{config::kSensorFlag, c.written}})) << c.stored;
    }
}

// What is stored reads back as what was given, for every kind of setting.
TEST(SettingsModelTest, ShownValuesAreTheInverseOfStoredValues) {
    struct Case {
        SettingId id;
        std::vector<int64_t> values;
    };
    const Case cases[] = {
        {SettingId::kDpi, {400, 800, 3200}}, {SettingId::kDpiStage, {2}},
        {SettingId::kReportRate, {8000}},    {SettingId::kLiftOff, {2}},
        {SettingId::kSensorOptions, {1, 3}}, {SettingId::kSensorOptions, {}},
        {SettingId::kResponseTime, {17}},    {SettingId::kSleep, {1800}},
        {SettingId::kWakeOnMotion, {0}},     {SettingId::kLightOff, {1}},
    };
    // Each case starts from fresh defaults, converts with seven rates and three stages, and
    // applies the writes. It then re-reads the stage count from the store before converting back,
    // because kDpi changes how many stages exist; the default of 6 in Facts(17, 7) is replaced by
    // the stored count.
    for (const Case& c : cases) {
        StoredValues stored;
        const settings::Setting& setting = SettingOf(c.id);
        Error error;
        const std::optional<Change> change =
            settings::ToStoredValues(setting, c.values, Facts(17, 7, 3), stored.Lookup(), error);
        ASSERT_TRUE(change) << setting.name << ": " << error.Message();
        stored.Apply(*change);
        const DeviceFacts after = settings::WithStoredStages(Facts(17, 7), stored.Lookup());
        const settings::ShownValues shown = settings::ToShownValues(setting, after, stored.Lookup());
        EXPECT_EQ(shown.values, c.values) << setting.name;
        // unmatched_code stays empty when the stored code matches a choice.
        EXPECT_FALSE(shown.unmatched_code) << setting.name;
    }

    // Colours, per stage of the stored count.
    StoredValues colours({{config::kDpiCount, "2"},
                          {config::StageKey(0, config::kStageRgb), "33023"},
                          {config::StageKey(1, config::kStageRgb), "16711680"}});
    // Colours are read back once for each stored stage, so two stage keys give two values,
    // returned in the byte order they were given in.
    const DeviceFacts facts = settings::WithStoredStages(Facts(17), colours.Lookup());
    EXPECT_EQ(settings::ToShownValues(SettingOf(SettingId::kDpiColours), facts, colours.Lookup()).values,
              (std::vector<int64_t>{0xFF8000, 0x0000FF}));
}

// A stored code that no choice has is reported in unmatched_code and shows nothing. Report-rate
// code 64 still shows as 8000 with only four rates offered, sleep code 1 shows as 10 seconds, and
// wake-on-motion shows any nonzero code, such as 7, as 1.
TEST(SettingsModelTest, StoredCodesNoChoiceHas) {
    struct Case {
        SettingId id;
        const char* key;
        const char* stored;
        std::vector<int64_t> shown;
        std::optional<int64_t> unmatched;
    };
    const Case cases[] = {
        {SettingId::kReportRate,
         config::kReportRate,
         "64",
         {8000},
         std::nullopt},  // shown even where not offered
        {SettingId::kReportRate, config::kReportRate, "3", {}, 3},
        {SettingId::kLiftOff, config::kLiftoffHeight, "0", {}, 0},
        {SettingId::kSleep, config::kSleepLight, "1", {10}, std::nullopt},  // a count of 10-second units
        {SettingId::kWakeOnMotion, config::kMoveWakeup, "7", {1}, std::nullopt},
    };
    for (const Case& c : cases) {
        const StoredValues stored({{c.key, c.stored}});
        const settings::ShownValues shown =
            settings::ToShownValues(SettingOf(c.id), Facts(17), stored.Lookup());
        EXPECT_EQ(shown.values, c.shown) << c.key << "=" << c.stored;
        EXPECT_EQ(shown.unmatched_code, c.unmatched) << c.key << "=" << c.stored;
    }
}

TEST(SettingsModelTest, StoredStagesAreLimitedToTheSlots) {
    // Stored stage counts are limited to 1 to 6: empty, zero and negative counts give 1, while 9
    // or an over-large number give 6.
    for (const auto& [count, expected] : std::vector<std::pair<const char*, int>>{
             {"3", 3}, {"0", 1}, {"9", 6}, {"-4", 1}, {"", 1}, {"99999999999", 6}}) {
        const StoredValues stored({{config::kDpiCount, count}});
        EXPECT_EQ(settings::WithStoredStages(Facts(17), stored.Lookup()).stage_count, expected) << count;
    }
    const StoredValues stored({{config::kDpiCount, "2"}});
    const DeviceFacts facts = settings::WithStoredStages(Facts(17), stored.Lookup());
    // For DPI, StoreKeys lists the count key first, then one value key for each stored stage;
    // colours list only the rgb keys, and the range of DpiStage tops out at the stage count.
    EXPECT_EQ(settings::StoreKeys(SettingOf(SettingId::kDpi), facts),
              (std::vector<std::string>{config::kDpiCount, config::StageKey(0, config::kStageValue),
                                        config::StageKey(1, config::kStageValue)}));
    EXPECT_EQ(settings::StoreKeys(SettingOf(SettingId::kDpiColours), facts),
              (std::vector<std::string>{config::StageKey(0, config::kStageRgb),
                                        config::StageKey(1, config::kStageRgb)}));
    EXPECT_EQ(settings::RangeOf(SettingOf(SettingId::kDpiStage), facts).max, 2);
}

// The declarations agree with the rest of the system: every key exists in a new profile
// and is sent by the setting's own job, and every label is a text of the language packs.
TEST(SettingsModelTest, DeclarationsMatchTheStoreJobsAndLanguageTexts) {
    std::set<std::string> schemaKeys;
    std::size_t count = 0;
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    for (std::size_t i = 0; i < count; ++i) {
        schemaKeys.insert(defaults[i].key);
    }
    std::set<int> textIds;
    // Text ids come from a data file where blank lines and lines starting with # are skipped;
    // std::stoi throws on any other line that is not a number, which fails the test.
    std::ifstream required(TestDataDir() + "required_text_ids.txt");
    ASSERT_TRUE(required) << "required_text_ids.txt";
    for (std::string line; std::getline(required, line);) {
        if (!line.empty() && line[0] != '#') {
            textIds.insert(std::stoi(line));
        }
    }
    const std::set<int> writeJobs = {session::kJobWriteDpiStages, session::kJobWriteDpiColours,
                                     session::kJobWriteReportRate, session::kJobWriteSensorOptions,
                                     session::kJobWritePowerOptions};
    std::set<std::string> names;
    // Each setting must have a unique name and one of the five write jobs, and it must be found by
    // its name and its alias. Its keys must exist in the schema and map back to its job, and its
    // label ids must appear in the text list; a label id of 0 is not checked.
    for (const settings::Setting& s : settings::AllSettings()) {
        EXPECT_TRUE(names.insert(s.name).second) << s.name;
        EXPECT_TRUE(writeJobs.count(s.job)) << s.name;
        EXPECT_EQ(settings::FindSetting(s.name), &s);
        if (s.alias != nullptr) {
            EXPECT_EQ(settings::FindSetting(s.alias), &s);
        }
        for (const std::string& key : settings::StoreKeys(s, Facts(17))) {
            EXPECT_TRUE(schemaKeys.count(key)) << s.name << ": " << key;
            EXPECT_EQ(settings::JobOfKey(key), s.job) << s.name << ": " << key;
        }
        if (s.label_text_id != 0) {
            EXPECT_TRUE(textIds.count(s.label_text_id)) << s.name << ": " << s.label_text_id;
        }
        for (const settings::OptionBit& o : s.options) {
            EXPECT_TRUE(textIds.count(o.label_text_id)) << s.name << " option " << o.number;
        }
    }
    // An unknown name gives nullptr.
    EXPECT_EQ(settings::FindSetting("turbo"), nullptr);
}

TEST(ConfigKeyRulesTest, JobsOfConfigurationKeys) {
    // Stage keys map by their field, whatever the stage number. Keys with job 0 belong to no write
    // job, and setting kVersion by name is refused below as kNotSent.
    const std::pair<std::string, int> cases[] = {
        {config::StageKey(3, config::kStageValue), session::kJobWriteDpiStages},
        {config::StageKey(7, config::kStageRgb), session::kJobWriteDpiColours},
        {config::kDpiIndex, session::kJobWriteDpiStages},
        {config::kDpiFlag, session::kJobWriteDpiStages},
        {config::kReportRateWireless, session::kJobWriteReportRate},
        {config::kLiftoffHeight, session::kJobWriteSensorOptions},
        {config::kSensorFlag, session::kJobWriteSensorOptions},
        {config::kButtonRespondTime, session::kJobWritePowerOptions},
        {config::kSleepLight, session::kJobWritePowerOptions},
        {config::kMoveCloseLight, session::kJobWritePowerOptions},
        {config::kVersion, 0},
        {config::kMouseSpeed, 0},
        {config::kReportCount, 0},
    };
    for (const auto& [key, job] : cases) {
        EXPECT_EQ(settings::JobOfKey(key), job) << key;
    }
}

// A key set by name takes what its setting stores; keys without a rule of their own take
// 0..2^31-1, the values that survive being read back as int.
TEST(ConfigKeyRulesTest, KeysSetByNameKeepToTheirRange) {
    struct Case {
        std::string key;
        int64_t value;
        DeviceFacts facts;
        const char* stored;  // nullptr: refused
        ErrorKind error = ErrorKind::kOutOfRange;
    };
    // Stage value keys go through the DPI grid, so 12345 becomes 12300 on an unknown sensor.
    // kDpiIndex is 0-based and must be below the stage count: 5 fits six stages, but 3 does not
    // fit three. kReportRateWireless 0x40 needs a rate count of 7, and kSleepLight and kSensorFlag
    // each take 0 to 255.
    const Case cases[] = {
        {config::StageKey(1, config::kStageValue), 1600, Facts(17), "1600"},
        {config::StageKey(1, config::kStageValue), 12345, Facts(kUnknownSensor), "12300"},
        {config::StageKey(1, config::kStageValue), 100000, Facts(17), nullptr},
        {config::StageKey(1, config::kStageValue), 4294968896LL, Facts(17), nullptr},
        {config::StageKey(0, config::kStageRgb), 0xFFFFFF, Facts(17), "16777215"},
        {config::StageKey(0, config::kStageRgb), 0x1000000, Facts(17), nullptr},
        {config::kDpiIndex, 5, Facts(17, 4, 6), "5"},
        {config::kDpiIndex, 3, Facts(17, 4, 3), nullptr},
        {config::kDpiIndex, -1, Facts(17), nullptr},
        {config::kDpiCount, 6, Facts(17), "6"},
        {config::kDpiCount, 0, Facts(17), nullptr},
        {config::kDpiCount, 7, Facts(17), nullptr},
        {config::kReportRate, 1, Facts(17), "1"},
        {config::kReportRate, 3, Facts(17), nullptr},
        {config::kReportRateWireless, 0x40, Facts(17, 4), nullptr},
        {config::kReportRateWireless, 0x40, Facts(17, 7), "64"},
        {config::kLiftoffHeight, 2, Facts(17), "2"},
        {config::kLiftoffHeight, 258, Facts(17), nullptr},
        {config::kButtonRespondTime, 20, Facts(17), "20"},
        {config::kButtonRespondTime, 268, Facts(17), nullptr},
        {config::kSleepLight, 1, Facts(17), "1"},  // 10 s: not offered by the page, but a valid count
        {config::kSleepLight, 255, Facts(17), "255"},
        {config::kSleepLight, 256, Facts(17), nullptr},
        {config::kMoveWakeup, 1, Facts(17), "1"},
        {config::kMoveWakeup, 257, Facts(17), nullptr},
        {config::kSensorFlag, 255, Facts(17), "255"},  // the option bits and the byte's other bits
        {config::kSensorFlag, 256, Facts(17), nullptr},
        {config::kSensorFlag, 2147483648LL, Facts(17), nullptr},
        {config::kSensorFlag, -1, Facts(17), nullptr},
        {config::kDpiFlag, 6, Facts(17), "6"},  // the stage count, as dpi_count
        {config::kDpiFlag, 99, Facts(17), nullptr},
        {config::kDpiFlag, 0, Facts(17), nullptr},
        {config::kDpiFlag, 4294967302LL, Facts(17), nullptr},
        {config::kVersion, 2, Facts(17), nullptr, ErrorKind::kNotSent},
    };
    for (const Case& c : cases) {
        // The label names the key and the value given, and is printed with any failed expectation.
        const std::string label = std::string(c.key) + " = " + std::to_string(c.value);
        Error error;
        const std::optional<Change> change = settings::KeyToStoredValue(c.key, c.value, c.facts, error);
        if (c.stored == nullptr) {
            EXPECT_FALSE(change) << label;
            EXPECT_EQ(error.kind, c.error) << label;
            continue;
        }
        ASSERT_TRUE(change) << label << ": " << error.Message();
        // Either key of the stage count stores the count in both.
        const bool stageCount =
            std::string(c.key) == config::kDpiCount || std::string(c.key) == config::kDpiFlag;
        const Writes expected = stageCount
                                    ? Writes{{config::kDpiCount, c.stored}, {config::kDpiFlag, c.stored}}
                                    : Writes{{c.key, c.stored}};
        EXPECT_EQ(change->writes, expected) << label;
        EXPECT_EQ(change->job, settings::JobOfKey(c.key)) << label;
    }
    // A snapped value set by name is accepted with a note; unlike ToStoredValues, the note has no
    // stage prefix because only one key is set.
    Error error;
    const std::optional<Change> snapped = settings::KeyToStoredValue(config::StageKey(1, config::kStageValue),
                                                                     12345, Facts(kUnknownSensor), error);
    ASSERT_TRUE(snapped);
    EXPECT_EQ(snapped->notes,
              std::vector<std::string>{"12345 DPI adjusted to 12300 (the sensor's steps and range)"});
}

// A refusal is the system's error: the code a front end branches on, the message it shows,
// and the value it names; a caller passes it up with its own context in front.
TEST(SettingsModelTest, ARefusalIsAnErrorThatKeepsWhichValueItWas) {
    const StoredValues stored;
    Error refused;
    // The third value, 0, is refused, so item is 2. Code() maps the kind to the system-wide code:
    // kOutOfRange gives kInvalidValue and kNotSent gives kNotFound.
    EXPECT_FALSE(settings::ToStoredValues(SettingOf(SettingId::kDpi), {800, 1600, 0}, Facts(17),
                                          stored.Lookup(), refused));
    EXPECT_EQ(refused.Code(), ErrorCode::kInvalidValue);
    EXPECT_EQ(refused.kind, ErrorKind::kOutOfRange);
    EXPECT_EQ(refused.item, 2U);
    // The settings error converts to whisker::Error, and Prefix puts the given context and a colon
    // before the message.
    whisker::Error passedUp = refused;
    passedUp.Prefix("profile \"Game\"");
    EXPECT_EQ(passedUp.Message(), "profile \"Game\": " + refused.Message());

    Error notSent;
    EXPECT_FALSE(settings::KeyToStoredValue("version", 2, Facts(17), notSent));
    EXPECT_EQ(notSent.Code(), ErrorCode::kNotFound);
    EXPECT_EQ(notSent.kind, ErrorKind::kNotSent);
}

}  // namespace
}  // namespace whisker::test
