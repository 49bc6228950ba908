/*
 * Holds the fixed tables that tie each button function, identified by a family type and a value
 * within that family, to the three-byte slot the mouse stores. Also provides lookups by type and
 * by type and value, and a formatter for key combinations. A family gives its type a default slot
 * of its class byte with two zero bytes, or no slot. An entry gives one function and the flags for
 * where it shows. Both tables are function-local statics, built on first use and kept to the end
 * of the program, so the pointers the lookups return stay valid.
 */
#include "commands/ButtonFunctions.h"

#include <algorithm>
#include <iterator>

namespace whisker::commands {

namespace {

// An entry flagged kBoth shows in both the menu and the key list.
constexpr unsigned kBoth = kShownInMenu | kShownInKeyList;

// Function classes in byte 0 of a slot.
constexpr uint8_t kMouseClass = 0x10;
// Only the families use these constants. Entries spell their class bytes out as literals and use
// further classes besides these.
constexpr uint8_t kConsumerClass = 0x80;
constexpr uint8_t kDpiClass = 0x40;

}  // namespace

const std::vector<ButtonFunctionFamily>& ButtonFunctionFamilies() {
    // Each type appears once in this table, so FamilyOfType has at most one match.
    static const std::vector<ButtonFunctionFamily> families = {
        {kMouseFunction, 105, "", KeySlot{kMouseClass, 0, 0}},
        {kMultimedia, 116, "media", KeySlot{kConsumerClass, 0, 0}},
        {kMacroFunction, 125, "macro", std::nullopt},
        {kSystemFunction, 126, "system", KeySlot{kConsumerClass, 0, 0}},
        {kDpiFunction, 140, "dpi", KeySlot{kDpiClass, 0, 0}},
        // A special function without a slot of its own keeps the button's default.
        {kSpecialFunction, 150, "special", std::nullopt},
    };
    return families;
}

// Linear search. An unknown type gives nullptr.
const ButtonFunctionFamily* FamilyOfType(int type) {
    const std::vector<ButtonFunctionFamily>& families = ButtonFunctionFamilies();
    const auto found = std::find_if(families.begin(), families.end(),
                                    [type](const ButtonFunctionFamily& f) { return f.type == type; });
    return found == families.end() ? nullptr : &*found;
}

const std::vector<ButtonFunctionEntry>& ButtonFunctionEntries() {
    // Values within a type are not in table order (multimedia runs 6, 7, 8, 1, ...), so lookups
    // must match on value, never on position. Each type and value pair appears once.
    static const std::vector<ButtonFunctionEntry> entries = {
        {kMouseFunction, 1, 106, nullptr, "left", kBoth, KeySlot{0x10, 0x01, 0x00}},
        {kMouseFunction, 3, 107, nullptr, "right", kBoth, KeySlot{0x10, 0x02, 0x00}},
        {kMouseFunction, 2, 108, nullptr, "middle", kBoth, KeySlot{0x10, 0x04, 0x00}},
        {kMouseFunction, 5, 109, nullptr, "forward", kBoth, KeySlot{0x10, 0x10, 0x00}},
        {kMouseFunction, 6, 110, nullptr, "back", kBoth, KeySlot{0x10, 0x08, 0x00}},
        // A triple click is the fire key at interval 50, three times.
        {kMouseFunction, 4, 180, nullptr, "triple-click", kBoth, KeySlot{0x30, 0x32, 0x03}},
        // The wheel's functions, which a file may bind: wheel up and down, tilt left and right.
        {kMouseFunction, 7, 112, nullptr, nullptr, kShownInKeyList, KeySlot{0x20, 0x01, 0x00}},
        {kMouseFunction, 8, 113, nullptr, nullptr, kShownInKeyList, KeySlot{0x20, 0xFF, 0x00}},
        {kMouseFunction, 9, 114, nullptr, nullptr, kShownInKeyList, KeySlot{0x10, 0x00, 0xF5}},
        {kMouseFunction, 10, 115, nullptr, nullptr, kShownInKeyList, KeySlot{0x10, 0x00, 0xF6}},

        // Consumer usages, low byte first.
        {kMultimedia, 6, 117, nullptr, "volume-up", kBoth, KeySlot{0x80, 0xE9, 0x00}},
        {kMultimedia, 7, 118, nullptr, "volume-down", kBoth, KeySlot{0x80, 0xEA, 0x00}},
        {kMultimedia, 8, 119, nullptr, "mute", kBoth, KeySlot{0x80, 0xE2, 0x00}},
        {kMultimedia, 1, 120, nullptr, "player", kBoth, KeySlot{0x80, 0x83, 0x01}},
        {kMultimedia, 2, 121, nullptr, "play-pause", kBoth, KeySlot{0x80, 0xCD, 0x00}},
        {kMultimedia, 4, 122, nullptr, "previous", kBoth, KeySlot{0x80, 0xB6, 0x00}},
        {kMultimedia, 5, 123, nullptr, "next", kBoth, KeySlot{0x80, 0xB5, 0x00}},
        {kMultimedia, 3, 124, nullptr, "stop", kBoth, KeySlot{0x80, 0xB7, 0x00}},

        {kSystemFunction, 1, 127, nullptr, "brightness-up", kBoth, KeySlot{0x80, 0x6F, 0x00}},
        {kSystemFunction, 2, 128, nullptr, "brightness-down", kBoth, KeySlot{0x80, 0x70, 0x00}},
        {kSystemFunction, 3, 129, nullptr, "calculator", kBoth, KeySlot{0x80, 0x92, 0x01}},
        {kSystemFunction, 4, 130, nullptr, "file-manager", kBoth, KeySlot{0x80, 0x94, 0x01}},
        {kSystemFunction, 5, 131, nullptr, "browser-home", kBoth, KeySlot{0x80, 0x23, 0x02}},
        {kSystemFunction, 6, 132, nullptr, "email", kBoth, KeySlot{0x80, 0x8A, 0x01}},
        // Shortcuts travel as key combinations: modifier byte, then the key's usage.
        {kSystemFunction, 7, 133, nullptr, "show-desktop", kBoth, KeySlot{0x70, 0x08, 0x07}},    // GUI + D
        {kSystemFunction, 8, 134, nullptr, "switch-windows", kBoth, KeySlot{0x70, 0x08, 0x2B}},  // GUI + Tab
        {kSystemFunction, 9, 31, nullptr, "copy", kBoth, KeySlot{0x70, 0x01, 0x06}},             // Ctrl + C
        {kSystemFunction, 11, 36, nullptr, "cut", kBoth, KeySlot{0x70, 0x01, 0x1B}},             // Ctrl + X
        {kSystemFunction, 10, 32, nullptr, "paste", kBoth, KeySlot{0x70, 0x01, 0x19}},           // Ctrl + V

        // The key list shows a DPI function by the text it was stored with.
        {kDpiFunction, 3, 142, nullptr, "cycle", kShownInMenu, KeySlot{0x40, 0x01, 0x00}},
        {kDpiFunction, 1, 0, "DPI +", "up", kShownInMenu, KeySlot{0x40, 0x02, 0x00}},
        {kDpiFunction, 2, 0, "DPI -", "down", kShownInMenu, KeySlot{0x40, 0x03, 0x00}},

        {kSpecialFunction, 1, 151, nullptr, "report-rate-cycle", kBoth, KeySlot{0x60, 0x04, 0x00}},
        {kSpecialFunction, 2, 181, nullptr, "lighting-cycle", kShownInMenu, KeySlot{0x60, 0x01, 0x00}},
        // Named in the key list only; the mouse has no slot for them.
        {kSpecialFunction, 3, 152, nullptr, nullptr, kShownInKeyList, std::nullopt},
        {kSpecialFunction, 4, 153, nullptr, nullptr, kShownInKeyList, std::nullopt},
        {kSpecialFunction, 5, 154, nullptr, nullptr, kShownInKeyList, std::nullopt},
        {kSpecialFunction, 6, 155, nullptr, nullptr, kShownInKeyList, std::nullopt},
    };
    return entries;
}

// Returns the entry matching both type and value, or nullptr. Entries without a slot are returned
// like any other, so callers must check the slot.
const ButtonFunctionEntry* FindButtonFunction(int type, int value) {
    const std::vector<ButtonFunctionEntry>& entries = ButtonFunctionEntries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const ButtonFunctionEntry& e) {
        return e.type == type && e.value == value;
    });
    return found == entries.end() ? nullptr : &*found;
}

// Names the modifiers in bit order from bit 0, then the key, joined by " + ": mask 0x05 with "C"
// gives "Ctrl + Alt + C". Bits above bit 7 are ignored. An empty key name leaves only the
// modifiers, and a zero mask with no key gives an empty string.
std::string KeyCombinationText(int modifierMask, const std::string& keyName) {
    static constexpr const char* kModifierNames[] = {"Ctrl",  "Shift",  "Alt",  "Win",
                                                     "RCtrl", "RShift", "RAlt", "RWin"};
    std::string text;
    auto append = [&text](const std::string& part) { text += (text.empty() ? "" : " + ") + part; };
    for (std::size_t bit = 0; bit < std::size(kModifierNames); ++bit) {
        if ((modifierMask & (1 << bit)) != 0) {
            append(kModifierNames[bit]);
        }
    }
    if (!keyName.empty()) {
        append(keyName);
    }
    return text;
}

}  // namespace whisker::commands
