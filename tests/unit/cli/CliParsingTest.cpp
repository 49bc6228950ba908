/*
 * Tests the whiskerctl parsers that turn typed words into key and value writes for the settings
 * store, and the formatters that turn stored values back into text. ParseWords looks a setting up
 * by name, fails the test when it is unknown, and passes the words to ParseSetting. Alongside them
 * it passes the M1 facts and a lookup over a plain map of stored values. Key combinations, key
 * functions, colours, configuration keys and plain integers have their own parsers and are called
 * directly. Most cases sit in tables whose expected error is the whole message, not a fragment.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "app/Language.h"
#include "commandline/KeyFunctions.h"
#include "commandline/Settings.h"
#include "descriptions/ConfigKeys.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

// The words of whiskerctl turned into what the store holds. The rules behind the
// settings are the settings model's (tests/unit/settings); these tests check the words:
// units and suffixes, lists, colours, switches, and the messages that say what is allowed.
namespace whisker::test {
namespace {

using Stored = std::map<std::string, std::string>;

// The lambda holds a reference to the map, so the map must outlive every call of the lookup. A key
// the map lacks reads as an empty string.
settings::StoredLookup LookupIn(const Stored& stored) {
    return [&stored](const std::string& key) {
        const auto found = stored.find(key);
        return found == stored.end() ? std::string() : found->second;
    };
}

// The M1's sensor with four report rates and a profile of six stages.
settings::DeviceFacts M1Facts() {
    // Only the sensor code and the report rate count are set; every other fact keeps the
    // DeviceFacts default.
    settings::DeviceFacts facts;
    facts.sensor_code = 17;
    facts.report_rate_count = 4;
    return facts;
}

std::optional<commandline::SettingChange> ParseWords(const std::string& name,
                                                     const std::vector<std::string>& words,
                                                     const Stored& stored, std::string& error) {
    const settings::Setting* setting = settings::FindSetting(name);
    if (setting == nullptr) {
        ADD_FAILURE() << name;
        return std::nullopt;
    }
    return commandline::ParseSetting(*setting, words, M1Facts(), LookupIn(stored), error);
}

TEST(CliParsingTest, KeyCombinations) {
    struct Case {
        const char* text;
        int usage;  // -1: refused
        int modifiers;
    };
    // From the cases: ctrl is 0x01, ctrl+shift 0x03, super 0x08 and ralt 0x40. A modifier typed
    // alone, or last after a plus, is the key itself, with its own usage and no bit of its own
    // set.
    const Case cases[] = {
        {"ctrl+shift+a", 0x04, 0x03},
        {"CTRL+Z", 0x1D, 0x01},
        {"ralt+f12", 0x45, 0x40},
        {"super+tab", 0x2B, 0x08},
        {"0", 0x27, 0},
        {"shift", 0xE1, 0},           // a modifier alone
        {"ctrl+rshift", 0xE5, 0x01},  // a modifier as the key of a combination
        {"ctrl+", -1, 0},
        {"+a", -1, 0},
        {"hyper+a", -1, 0},
        {"ctrl+f13", -1, 0},
        {"a+b", -1, 0},  // only modifiers go before the key
        {"", -1, 0},
    };
    for (const Case& c : cases) {
        const auto parsed = commandline::ParseKeyCombination(c.text);
        if (c.usage < 0) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->first, c.usage) << c.text;
        EXPECT_EQ(parsed->second, c.modifiers) << c.text;
    }
}

TEST(CliParsingTest, KeyCombinationsAreSpeltAsTheWindowSpellsThem) {
    // Whatever order and case the user types, the stored text has one form: modifiers in
    // a fixed order, then the key as the window names it, joined by " + ".
    const std::pair<const char*, const char*> cases[] = {
        {"ctrl+shift+a", "Ctrl + Shift + A"},
        {"SHIFT+ctrl+a", "Ctrl + Shift + A"},
        {"alt+ctrl+f5", "Ctrl + Alt + F5"},
        {"super+pageup", "Win + Page Up"},
        {"ralt+lctrl+esc", "Ctrl + RAlt + Esc"},
        {"ctrl+minus", "Ctrl + -"},
        {"ctrl+rshift", "Ctrl + RShift"},
        {"shift", "Shift"},
        {"0", "0"},
    };
    for (const auto& [typed, shown] : cases) {
        std::string error;
        // The combination is passed as the word after "key". For "ralt+lctrl+esc" the left control
        // is shown as plain Ctrl and placed first.
        const auto parsed = commandline::ParseKeyFunction({"key", typed}, error);
        ASSERT_TRUE(parsed) << typed << ": " << error;
        EXPECT_EQ(parsed->desc, shown) << typed;
    }
}

TEST(CliParsingTest, ColoursAreStoredWithRedInTheLowByte) {
    // For #ff8000, red is FF, green 80 and blue 00. With red in the low byte that is 0x0080FF,
    // which is the 33023 stored in the cases below.
    EXPECT_EQ(commandline::ParseColour("#ff8000"), 0x0080FF);
    EXPECT_EQ(commandline::ParseColour("#0000FF"), 0xFF0000);
    EXPECT_EQ(commandline::FormatColour(0x0080FF), "#FF8000");
    // Refused: a missing '#', five or seven digits, a non-hex digit, a lone '#' and empty input.
    for (const char* bad : {"ff8000", "#ff800", "#ff80000", "#gg8000", "", "#"}) {
        EXPECT_FALSE(commandline::ParseColour(bad)) << bad;
    }
}

TEST(CliParsingTest, SettingWordsInTheUsersTerms) {
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string key;
        const char* stored;
    };
    // Traced values: sleep is stored in tens of seconds, so 10 minutes is 600 s stored as 60, and
    // 30min is 180. Stages are typed from 1 and stored from 0, so dpi-stage 3 stores index 2 and
    // dpi-color's stage 2 goes to StageKey(1). "800,,1600" skips the empty item and stores a count
    // of 2. Unit suffixes are matched in any case.
    const Case cases[] = {
        {"report-rate", {"1000Hz"}, config::kReportRate, "1"},
        {"report-rate", {"125hz"}, config::kReportRateWireless, "8"},
        {"lift-off", {"2MM"}, config::kLiftoffHeight, "2"},
        {"sleep", {"10"}, config::kSleepLight, "60"},  // minutes
        {"sleep", {"30min"}, config::kSleepLight, "180"},
        {"response-time", {"12ms"}, config::kButtonRespondTime, "12"},
        {"dpi",
         {"800,1600", "3200dpi"},
         config::StageKey(2, config::kStageValue),
         "3200"},  // commas and words mix
        {"dpi", {"800,,1600"}, config::kDpiCount, "2"},
        {"dpi-stage", {"3"}, config::kDpiIndex, "2"},
        {"dpi-color", {"2", "#0000ff"}, config::StageKey(1, config::kStageRgb), "16711680"},
        {"dpi-colors", {"1", "#FF8000"}, config::StageKey(0, config::kStageRgb), "33023"},
        {"wake-on-motion", {"ON"}, config::kMoveWakeup, "1"},
        {"light-off", {"no"}, config::kMoveCloseLight, "0"},
        {"sensor-options", {"None"}, config::kSensorFlag, "33"},
        {"sensor-options", {"1", "3"}, config::kSensorFlag, "53"},
    };
    // The stored sensor flag 53 is the starting value. "None" gives 33, and options 1 and 3 give
    // 53, which is 20 more than none.
    const Stored stored = {{config::kSensorFlag, "53"}, {config::kDpiCount, "6"}};
    for (const Case& c : cases) {
        std::string error;
        const auto change = ParseWords(c.name, c.words, stored, error);
        ASSERT_TRUE(change) << c.name << ": " << error;
        // Only the listed pair is required; a change may carry other writes besides it.
        EXPECT_THAT(change->writes,
                    ::testing::Contains(std::make_pair(std::string(c.key), std::string(c.stored))))
            << c.name << " " << c.words[0];
    }
}

// A bad value names what is allowed, in the words the user types.
TEST(CliParsingTest, BadSettingWordsSayWhatIsAllowed) {
    const std::string notDpi = " is not a DPI value; values go from 50 to 42000 (this mouse: 50 to 24000)";
    const std::string sleep = "sleep takes minutes: 1, 2, 5, 6, 10, 15, 20 or 30";
    const std::string rates = "report-rate takes one of 125Hz, 250Hz, 500Hz, 1000Hz";
    struct Case {
        const char* name;
        std::vector<std::string> words;
        std::string message;
    };
    // Some numbers would become valid if cut down rather than refused. 4294967297 is 2^32 + 1 and
    // would land on stage 1, 268 is 256 + 12 and 258 is 256 + 2 and would land on allowed values
    // in a byte, and 9223372036854775808 is one past the largest signed 64-bit value.
    const Case cases[] = {
        {"dpi", {"800,abc"}, "'abc'" + notDpi},
        {"dpi", {"800", "99999999999"}, "'99999999999'" + notDpi},
        {"dpi", {"9223372036854775808"}, "'9223372036854775808'" + notDpi},
        {"dpi", {"-1"}, "'-1'" + notDpi},
        {"dpi", {"1,2,3,4,5,6,7"}, "dpi takes 1 to 6 values, e.g. dpi 800,1600,3200"},
        {"dpi", {","}, "dpi takes 1 to 6 values, e.g. dpi 800,1600,3200"},
        {"dpi-stage", {"2147483649"}, "dpi-stage takes a stage number from 1 to 6"},
        {"dpi-stage", {"1", "2"}, "dpi-stage takes a stage number from 1 to 6"},
        {"dpi-color",
         {"1", "#ff80"},
         "dpi-color takes a stage number (1 to 6) and a colour #RRGGBB, e.g. dpi-color 1 '#ff8000'"},
        {"dpi-colors",
         {"4294967297", "#ff8000"},
         "dpi-color takes a stage number (1 to 6) and a colour #RRGGBB, e.g. dpi-color 1 '#ff8000'"},
        {"report-rate", {"8000Hz"}, rates},
        {"report-rate", {"1000Hzz"}, rates},
        {"report-rate", {""}, rates},
        {"lift-off", {"258"}, "lift-off takes 1 or 2 (millimetres)"},
        {"sensor-options",
         {","},
         "sensor-options takes the options to turn on (1, 2, 3, comma-separated) or 'none'"},
        {"sensor-options",
         {"1,none"},
         "sensor-options takes the options to turn on (1, 2, 3, comma-separated) or 'none'"},
        {"response-time", {"268"}, "response-time takes a number from 4 to 20"},
        {"response-time", {"-1"}, "response-time takes a number from 4 to 20"},
        {"response-time", {"12abc"}, "response-time takes a number from 4 to 20"},
        {"sleep", {"7"}, sleep},
        {"sleep", {"10s"}, sleep},
        {"sleep", {"153722867280912931"}, sleep},  // as seconds it would not fit 64 bits
        {"wake-on-motion", {"maybe"}, "wake-on-motion takes on or off"},
        {"light-off", {"2"}, "light-off takes on or off"},
    };
    for (const Case& c : cases) {
        std::string error;
        // Every bad case must return no change and set exactly the expected message.
        EXPECT_FALSE(ParseWords(c.name, c.words, {{config::kDpiCount, "6"}}, error))
            << c.name << " " << c.words[0];
        EXPECT_EQ(error, c.message) << c.name << " " << c.words[0];
    }
}

TEST(CliParsingTest, StoredValuesShownInTheUsersTerms) {
    struct Case {
        const char* name;
        Stored stored;
        const char* shown;
    };
    // A stored report rate code with no known rate is shown as "code" and its number. Sleep stored
    // as 1 is ten seconds, shown as 10s.
    const Case cases[] = {
        {"report-rate", {{config::kReportRate, "1"}}, "1000Hz"},
        {"report-rate", {{config::kReportRate, "64"}}, "8000Hz"},
        {"report-rate", {{config::kReportRate, "3"}}, "code 3"},
        {"lift-off", {{config::kLiftoffHeight, "2"}}, "2mm"},
        {"sleep", {{config::kSleepLight, "60"}}, "10min"},
        {"sleep", {{config::kSleepLight, "1"}}, "10s"},
        {"response-time", {{config::kButtonRespondTime, "8"}}, "8"},
        {"sensor-options", {{config::kSensorFlag, "33"}}, "none"},
        {"sensor-options", {{config::kSensorFlag, "61"}}, "1,2,3"},
        {"wake-on-motion", {{config::kMoveWakeup, "0"}}, "off"},
        {"light-off", {{config::kMoveCloseLight, "1"}}, "on"},
        {"dpi-stage", {{config::kDpiIndex, "1"}}, "2"},
        {"dpi",
         {{config::kDpiCount, "2"},
          {config::StageKey(0, config::kStageValue), "800"},
          {config::StageKey(1, config::kStageValue), "1600"}},
         "800,1600"},
        {"dpi-color",
         {{config::kDpiCount, "2"},
          {config::StageKey(0, config::kStageRgb), "33023"},
          {config::StageKey(1, config::kStageRgb), "16711680"}},
         "#FF8000,#0000FF"},
    };
    for (const Case& c : cases) {
        const settings::StoredLookup lookup = LookupIn(c.stored);
        // The stages come from the lookup, so dpi and dpi-color show one value per stored stage,
        // joined by commas.
        const settings::DeviceFacts facts = settings::WithStoredStages(M1Facts(), lookup);
        EXPECT_EQ(commandline::FormatSetting(*settings::FindSetting(c.name), facts, lookup), c.shown)
            << c.name;
    }
}

// A configuration key takes one whole number within its rule; a number too large to read
// is out of range like any other, never wrapped.
TEST(CliParsingTest, ConfigurationKeysTakeWholeNumbersInTheirRange) {
    struct Case {
        std::string key;
        std::vector<std::string> words;
        const char* stored;  // nullptr: refused with `message`
        const char* message;
    };
    // A configuration key takes a single bare number with no unit and writes exactly one pair.
    // 4294968896 is 2^32 + 1600, so cutting it to 32 bits would turn it into an allowed DPI value.
    const Case cases[] = {
        {config::StageKey(1, config::kStageValue), {"1600"}, "1600", ""},
        {config::kSensorFlag, {"255"}, "255", ""},
        {config::kSensorFlag, {"256"}, nullptr, "'sensor_flag' takes a whole number from 0 to 255"},
        {config::kDpiFlag, {"99"}, nullptr, "'dpi_flag' takes a whole number from 1 to 6"},
        {config::StageKey(1, config::kStageValue),
         {"99999999999"},
         nullptr,
         "DPI values go from 50 to 42000"},
        {config::StageKey(1, config::kStageValue), {"4294968896"}, nullptr, "DPI values go from 50 to 42000"},
        {config::kButtonRespondTime,
         {"9223372036854775808"},
         nullptr,
         "'button_respondtime' takes a whole number from 4 to 20"},
        {config::kSensorFlag, {"2147483648"}, nullptr, "'sensor_flag' takes a whole number from 0 to 255"},
        {config::kSensorFlag, {"-1"}, nullptr, "'sensor_flag' takes a whole number from 0 to 255"},
        {config::kReportRate, {"3"}, nullptr, "'report_rate' takes one of 8, 4, 2, 1"},
        {config::kSensorFlag, {"12abc"}, nullptr, "'sensor_flag' takes one whole number"},
        {config::kSensorFlag, {""}, nullptr, "'sensor_flag' takes one whole number"},
        {config::kSensorFlag, {"1", "2"}, nullptr, "'sensor_flag' takes one whole number"},
        {config::kVersion,
         {"2"},
         nullptr,
         "'version' is not sent to the mouse; whiskerctl sets only keys the mouse takes"},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto change = commandline::ParseConfigKey(c.key, c.words, M1Facts(), error);
        if (c.stored == nullptr) {
            EXPECT_FALSE(change) << c.key << " " << c.words[0];
            EXPECT_EQ(error, c.message) << c.key << " " << c.words[0];
            continue;
        }
        ASSERT_TRUE(change) << c.key << ": " << error;
        EXPECT_EQ(change->writes, (std::vector<std::pair<std::string, std::string>>{{c.key, c.stored}}));
    }
}

// Numbers other commands read as int (button numbers, macro ids, counts).
TEST(CliParsingTest, WholeNumbersThatDoNotFitAnIntAreRefused) {
    // The two ends of a 32-bit int are accepted exactly, and leading zeros are allowed. One past
    // either end, an empty string, trailing letters or a trailing space are refused.
    EXPECT_EQ(commandline::ParseInt("2147483647"), 2147483647);
    EXPECT_EQ(commandline::ParseInt("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(commandline::ParseInt("0000000012"), 12);
    for (const char* bad : {"2147483648", "-2147483649", "4294967297", "99999999999", "", "12abc", "1 "}) {
        EXPECT_FALSE(commandline::ParseInt(bad)) << bad;
    }
}

TEST(CliParsingTest, FunctionsStoreWhatTheKeyPageStores) {
    ScopedXdgHome home;
    // The module folder points at the shared data and the language is set to English for these
    // cases. Both are set back at the end so later tests see the defaults.
    platform::SetModuleFolderOverride(ShareDir());
    SetCurrentLanguage(kLcidEnglish);
    struct Case {
        std::vector<std::string> words;
        int type;
        int value;
        int value2;
    };
    // Back stores 6 and forward 5. Calculator answers to "media" yet keeps type 8 as a system
    // function. "fire 4 60" stores 60 as value and 4 as value2.
    const Case cases[] = {
        {{"left"}, 1, 1, 0},
        {{"middle"}, 1, 2, 0},
        {{"back"}, 1, 6, 0},     // the fourth button
        {{"forward"}, 1, 5, 0},  // the fifth button
        {{"media", "mute"}, 3, 8, 0},
        {{"media", "calculator"}, 8, 3, 0},  // system functions answer to "media" too
        {{"system", "paste"}, 8, 10, 0},
        {{"dpi", "cycle"}, 5, 3, 0},
        {{"fire", "4", "60"}, 7, 60, 4},
        {{"disable"}, 9, 1, 0},
        {{"macro", "Greet"}, 4, 0, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto f = commandline::ParseKeyFunction(c.words, error);
        ASSERT_TRUE(f) << c.words[0];
        EXPECT_EQ(f->type, c.type) << c.words[0];
        EXPECT_EQ(f->value, c.value) << c.words[0];
        EXPECT_EQ(f->value2, c.value2) << c.words[0];
    }
    // Refused: no words, an extra word, an unknown dpi action, fire with a first number of 256 or
    // a second of 4, and key or macro with nothing after it. Each must also leave an error
    // message.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                                {"left", "extra"},
                                                {"dpi", "sideways"},
                                                {"fire", "256", "50"},
                                                {"fire", "3", "4"},
                                                {"key"},
                                                {"macro"}}) {
        std::string error;
        EXPECT_FALSE(commandline::ParseKeyFunction(bad, error));
        EXPECT_FALSE(error.empty());
    }
    platform::SetModuleFolderOverride(std::nullopt);
}

}  // namespace
}  // namespace whisker::test
