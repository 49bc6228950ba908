// The one table of button functions: every function a menu offers can be named on the
// command line and has a slot of its own, and no function is declared twice. And the one
// spelling of key combinations that both front ends store.
#include "commands/ButtonFunctions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace whisker::commands {
namespace {

TEST(ButtonFunctionsTest, EveryMenuItemHasACommandLineNameAndASlotOfItsOwn) {
    std::set<std::pair<int, int>> stored;
    std::set<std::pair<int, std::string>> named;
    for (const ButtonFunctionEntry& entry : ButtonFunctionEntries()) {
        const std::string what = std::to_string(entry.type) + "/" + std::to_string(entry.value);
        EXPECT_TRUE(stored.insert({entry.type, entry.value}).second) << what << " is declared twice";
        ASSERT_NE(FamilyOfType(entry.type), nullptr) << what;
        EXPECT_NE(entry.text == 0, entry.fixedText == nullptr)
            << what << ": one text, a language's or a fixed one";
        if (entry.cliName != nullptr) {
            EXPECT_TRUE(named.insert({entry.type, entry.cliName}).second)
                << entry.cliName << " names two functions";
        }
        if ((entry.shown & kShownInMenu) != 0) {
            EXPECT_NE(entry.cliName, nullptr) << what << " is offered in a menu but has no name";
            EXPECT_TRUE(entry.slot) << what << " is offered in a menu but the mouse has no slot for it";
        }
        // A stored row of the function is sent as its own slot.
        KeyAssignment row;
        row.macro_type = entry.type;
        row.macro_value = entry.value;
        EXPECT_EQ(EncodeKeyFunction(row, nullptr), entry.slot) << what;
    }
}

TEST(ButtonFunctionsTest, KeyCombinationsHaveOneSpelling) {
    struct Case {
        int mask;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {0x03, "A", "Ctrl + Shift + A"},
        {0x05, "A", "Ctrl + Alt + A"},
        {0x0F, "F5", "Ctrl + Shift + Alt + Win + F5"},
        {0x08, "Page Up", "Win + Page Up"},
        // The right-hand modifiers come after the left-hand ones, whatever else is held.
        {0x41, "F12", "Ctrl + RAlt + F12"},
        {0xF0, "Tab", "RCtrl + RShift + RAlt + RWin + Tab"},
        {0x02, "", "Shift"},
        {0x00, "F1", "F1"},
        {0x00, "", ""},
        // Bits beyond the modifier byte name nothing.
        {0x100, "A", "A"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyCombinationText(c.mask, c.key), c.text) << c.mask << " " << c.key;
    }
}

}  // namespace
}  // namespace whisker::commands
