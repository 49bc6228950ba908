#include <gtest/gtest.h>

#include "app/Language.h"
#include "cli/KeyFunctions.h"
#include "cli/Settings.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

// The words of whiskerctl turned into what the store holds.
namespace whisker::test {
namespace {

TEST(CliParsingTest, KeyCombinations) {
    struct Case {
        const char* text;
        int usage;  // -1: refused
        int modifiers;
    };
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
        const auto parsed = cli::ParseKeyCombination(c.text);
        if (c.usage < 0) {
            EXPECT_FALSE(parsed) << c.text;
            continue;
        }
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->first, c.usage) << c.text;
        EXPECT_EQ(parsed->second, c.modifiers) << c.text;
    }
}

TEST(CliParsingTest, ColoursAreStoredWithRedInTheLowByte) {
    EXPECT_EQ(cli::ParseColour("#ff8000"), 0x0080FF);
    EXPECT_EQ(cli::ParseColour("#0000FF"), 0xFF0000);
    EXPECT_EQ(cli::FormatColour(0x0080FF), "#FF8000");
    for (const char* bad : {"ff8000", "#ff800", "#ff80000", "#gg8000", "", "#"}) {
        EXPECT_FALSE(cli::ParseColour(bad)) << bad;
    }
}

TEST(CliParsingTest, FunctionsStoreWhatTheKeyPageStores) {
    ScopedXdgHome home;
    platform::SetModuleFolderOverride(ShareDir());
    SetCurrentLanguage(kLcidEnglish);
    struct Case {
        std::vector<std::string> words;
        int type;
        int value;
        int value2;
    };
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
        const auto f = cli::ParseKeyFunction(c.words, error);
        ASSERT_TRUE(f) << c.words[0];
        EXPECT_EQ(f->type, c.type) << c.words[0];
        EXPECT_EQ(f->value, c.value) << c.words[0];
        EXPECT_EQ(f->value2, c.value2) << c.words[0];
    }
    for (const std::vector<std::string>& bad : {std::vector<std::string>{},
                                                {"left", "extra"},
                                                {"dpi", "sideways"},
                                                {"fire", "256", "50"},
                                                {"fire", "3", "4"},
                                                {"key"},
                                                {"macro"}}) {
        std::string error;
        EXPECT_FALSE(cli::ParseKeyFunction(bad, error));
        EXPECT_FALSE(error.empty());
    }
    platform::SetModuleFolderOverride(std::nullopt);
}

}  // namespace
}  // namespace whisker::test
