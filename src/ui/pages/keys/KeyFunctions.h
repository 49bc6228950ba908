#pragma once

#include <string>
#include <vector>

#include "storage/StoreRecords.h"

// The functions a mouse button can be bound to, as the key page offers and shows them: a
// binding is a key assignment row whose macro_type says which kind of function it is and
// whose macro_value (and macro_value2) which one. The menus and texts come from the one
// button-function table (commands/ButtonFunctions.h), which also gives the key-table slots.
namespace whisker::ui::keys {

// The function types are the store's (KeyFunctionType), named here as the page uses them.
using FunctionType = KeyFunctionType;
using whisker::kDisabled;
using whisker::kDpiFunction;
using whisker::kFireKey;
using whisker::kKeyCombination;
using whisker::kMacroFunction;
using whisker::kMouseFunction;
using whisker::kMultimedia;
using whisker::kSpecialFunction;
using whisker::kSystemFunction;

// Texts of the page.
enum KeyText : int {
    kTextPageTitle = 100,
    kTextKeyList = 101,
    kTextResetAll = 102,
    kTextPlaceholderKey = 103,  // "%s 1" .. "%s 6" until the mouse is known
    kTextResetKeyTip = 104,
    kTextCombination = 160,
    kTextFireKeyBinding = 161,
    kTextPressAKey = 162,
    kTextResetMessage = 170,
    kTextResetTitle = 171,
    kTextLockedMessage = 175,
    kTextLockedTitle = 177,
    kTextFireKey = 182,
    kTextClose = 183,
    kTextFireCount = 185,
    kTextFireInterval = 186,
    kTextFireHint = 187,
    kTextDisabled = 139,
    kTextOk = 38,
    kTextCustomMacro = 351,
    kTextNotUsed = 740,  // a function menu that holds none of the button's function
};

// One item of a function menu: the value it stores and its text (a language text, or a
// fixed one when `text` is 0).
struct MenuEntry {
    int value;
    int text;
    const char* fixedText;
};

// A menu of the function editor, in the page's order; the macro menu's items are the
// store's macros, so its entry list is empty.
struct FunctionMenu {
    FunctionType type;
    int captionText;
    std::vector<MenuEntry> entries;
};
const std::vector<FunctionMenu>& FunctionMenus();
const FunctionMenu* MenuOfType(int type);
std::string EntryText(const MenuEntry& entry);

// The fire panel's numbers: a count of 0 to 255 and an interval of 5 to 255 ms. Text that
// holds no number counts as 0; any number is read whole first, so a long one is clamped,
// never wrapped.
inline constexpr int kFireCountMin = 0;
inline constexpr int kFireCountMax = 255;
inline constexpr int kFireIntervalMin = 5;
inline constexpr int kFireIntervalMax = 255;
int ClampFireCount(const std::string& text);
int ClampFireInterval(const std::string& text);

// The text the key list shows for a stored binding, in the language `lcid`.
std::string BindingText(const KeyAssignment& assignment, int lcid);

// A macro's stored name as shown in language `lcid`. For five languages, a name made in
// another of them reads in this one: its leading "custom" word becomes `customWord` (the
// language's own text 351) and a trailing "copy" word this language's copy word. Names in
// any other language stay as they are.
std::string TranslateMacroName(const std::string& name, int lcid, const std::string& customWord);

}  // namespace whisker::ui::keys
