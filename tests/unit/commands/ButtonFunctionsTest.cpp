// The one table of button functions: every function a menu offers can be named on the
// command line and has a slot of its own, and no function is declared twice.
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

}  // namespace
}  // namespace whisker::commands
