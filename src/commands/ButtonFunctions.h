#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/KeyTable.h"
#include "storage/StoreRecords.h"

// Every function a button can be bound to, declared once for everything that names, offers,
// stores or sends one: the key page's menus (their order, families and texts), the command
// line's names, the key assignment the store keeps (a function type and a value) and the
// key-table slot the mouse is sent. It lives with the key table, below the settings model,
// the pages and the command line, because the key table's encoding reads it and the
// command set may not reach up to them; the texts are language text ids, looked up by the
// front end that shows them.
//
// Functions with numbers of their own (a key combination, the fire key, a macro, disabled)
// are not rows: the store keeps their numbers, and the key table encodes them directly.
namespace whisker::commands {

// Where a function's text is shown.
enum FunctionShown : unsigned {
    kShownInMenu = 1,     // an item of its family's menu on the key page
    kShownInKeyList = 2,  // the key list's text for a stored binding (else its stored text)
};

// One function: its stored type and value, its text, its command-line name and its slot.
struct ButtonFunctionEntry {
    KeyFunctionType type;
    int value;
    int text;                     // language text id; 0 when the text is fixedText
    const char* fixedText;        // the same in every language ("DPI +"); nullptr with a text id
    const char* cliName;          // the command line's word after its family's; nullptr: none
    unsigned shown;               // FunctionShown bits
    std::optional<KeySlot> slot;  // nothing: the button keeps the table's default
};

// A family of functions: one menu of the key page and one first word of the command line.
struct ButtonFunctionFamily {
    KeyFunctionType type;
    int captionText;      // the menu's caption (language text id)
    const char* cliWord;  // the command line's first word; "" when the names stand alone
    // The slot of a value without an entry of its own; nothing keeps the default.
    std::optional<KeySlot> otherValue;
};

// The families in the key page's order of menus. The macro family's items are the store's
// macros, so it has no entries.
const std::vector<ButtonFunctionFamily>& ButtonFunctionFamilies();
const ButtonFunctionFamily* FamilyOfType(int type);

// Every entry, family by family, each family's in its menu's order.
const std::vector<ButtonFunctionEntry>& ButtonFunctionEntries();
// The entry of a stored function, nullptr when none.
const ButtonFunctionEntry* FindButtonFunction(int type, int value);

// The modifier bits of a key combination: a HID keyboard modifier byte.
enum CombinationModifier : int {
    kModifierCtrl = 0x01,
    kModifierShift = 0x02,
    kModifierAlt = 0x04,
    kModifierWin = 0x08,
    kModifierRightCtrl = 0x10,
    kModifierRightShift = 0x20,
    kModifierRightAlt = 0x40,
    kModifierRightWin = 0x80,
};

// The text of a key combination, spelt the same by the window and the command line, which
// store it as the binding's description and show it in their key lists: the modifiers of
// `modifierMask` in bit order (Ctrl, Shift, Alt, Win, then the right-hand RCtrl, RShift,
// RAlt, RWin), then `keyName`, joined by " + ": "Ctrl + Shift + A". Either part alone when
// the other is empty. Scripts read this text, so its form stays put.
std::string KeyCombinationText(int modifierMask, const std::string& keyName);

}  // namespace whisker::commands
