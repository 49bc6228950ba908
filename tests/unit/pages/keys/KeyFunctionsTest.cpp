// The key function catalogue: the texts shown for stored bindings, the macro names read in
// another language, and the menus agreeing with what the mouse is sent.
#include "ui/pages/keys/KeyFunctions.h"

#include <gtest/gtest.h>

#include <set>

#include "app/Language.h"
#include "app/TextTable.h"
#include "commands/KeyTable.h"
#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace whisker::ui::keys {
namespace {

class KeyFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetModuleFolderOverride(test::ShareDir());
        SetCurrentLanguage(kLcidEnglish);
    }
    void TearDown() override { platform::SetModuleFolderOverride(std::nullopt); }
};

KeyAssignment Binding(int type, int value, const std::string& desc = "stored text") {
    KeyAssignment a;
    a.macro_type = type;
    a.macro_value = value;
    a.macro_desc = desc;
    return a;
}

TEST_F(KeyFunctionsTest, BindingTextsFollowTheTables) {
    struct Case {
        int type;
        int value;
        int text;  // 0: the stored description
    };
    const Case cases[] = {
        {1, 1, 106},  {1, 2, 108},  {1, 3, 107}, {1, 4, 180}, {1, 5, 109}, {1, 6, 110},
        {1, 7, 112},  {1, 10, 115}, {1, 11, 0},  {3, 1, 120}, {3, 3, 124}, {3, 6, 117},
        {3, 8, 119},  {3, 9, 0},    {6, 1, 151}, {6, 2, 0},   {6, 3, 152}, {6, 6, 155},
        {8, 1, 127},  {8, 7, 133},  {8, 9, 31},  {8, 10, 32}, {8, 11, 36}, {8, 12, 0},
        {7, 50, 161}, {9, 1, 139},  {2, 4, 0},   {5, 3, 0},   {0, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string expected = c.text ? GetText(c.text) : "stored text";
        EXPECT_EQ(BindingText(Binding(c.type, c.value), kLcidEnglish), expected) << c.type << "/" << c.value;
    }
}

TEST_F(KeyFunctionsTest, MacroNamesReadInTheLanguageShown) {
    struct Case {
        int lcid;
        const char* name;
        const char* shown;
    };
    const Case cases[] = {
        // Another language's custom word becomes this one's text 351.
        {0x804, "Custom 2", "CUSTOM 2"},
        {0x804, "Пользоват 7", "CUSTOM 7"},
        {0x409, "自定义 3", "CUSTOM 3"},
        // A language's own words stay.
        {0x409, "Custom 2", "Custom 2"},
        {0x804, "自定义 1 复制", "自定义 1 复制"},
        // Another language's copy word at the end becomes this one's.
        {0x804, "Custom 1 Copy", "CUSTOM 1 复制"},
        {0x409, "Game 复制", "Game Copy"},
        {0x419, "Game Copy", "Game Копировать"},
        // Traditional Chinese and Japanese share the copy word: neither rewrites it.
        {0x404, "Game 複製", "Game 複製"},
        // Names that are not made of these words, and other languages, stay as they are.
        {0x804, "Reload", "Reload"},
        {0x407, "Custom 2 Copy", "Custom 2 Copy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TranslateMacroName(c.name, c.lcid, "CUSTOM"), c.shown) << c.lcid << " " << c.name;
    // The binding's text is the translated name in the current language.
    SetCurrentLanguage(kLcidChineseSimplified);
    EXPECT_EQ(BindingText(Binding(4, 1, "Custom 2"), kLcidChineseSimplified), GetText(351) + " 2");
}

TEST_F(KeyFunctionsTest, EveryMenuEntryReachesTheMouseAsItsOwnFunction) {
    for (const FunctionMenu& menu : FunctionMenus()) {
        std::set<std::vector<uint8_t>> slots;
        for (const MenuEntry& entry : menu.entries) {
            EXPECT_FALSE(EntryText(entry).empty()) << menu.type << "/" << entry.value;
            const std::optional<commands::KeySlot> slot =
                commands::EncodeKeyFunction(Binding(menu.type, entry.value), nullptr);
            ASSERT_TRUE(slot) << menu.type << "/" << entry.value;
            // No two entries of a menu send the same thing, and none sends nothing.
            EXPECT_TRUE(slots.insert({slot->begin(), slot->end()}).second) << menu.type << "/" << entry.value;
            EXPECT_NE((*slot)[0], 0) << menu.type << "/" << entry.value;
        }
        EXPECT_NE(MenuOfType(menu.type), nullptr);
        EXPECT_FALSE(GetText(menu.captionText).empty());
    }
    EXPECT_EQ(MenuOfType(kFireKey), nullptr);
}

TEST_F(KeyFunctionsTest, FireNumbersClampToTheirRanges) {
    EXPECT_EQ(ClampFireCount("300"), 255);
    EXPECT_EQ(ClampFireCount(""), 0);
    EXPECT_EQ(ClampFireCount("12ab"), 12);
    EXPECT_EQ(ClampFireInterval("3"), 5);
    EXPECT_EQ(ClampFireInterval("-7"), 5);
    EXPECT_EQ(ClampFireInterval("000200"), 200);
    EXPECT_EQ(ClampFireInterval("99999999999999999999999999"), 255);
}

}  // namespace
}  // namespace whisker::ui::keys
