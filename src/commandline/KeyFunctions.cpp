/*
 * Translates between the command line's words for button functions and stored key assignments.
 * ParseKeyFunction handles the fixed forms (key, fire, macro, disable) directly and matches other
 * words against the button function entries, with each entry's family word as a prefix. Key
 * combinations go through ParseKeyCombination, which turns names into a HID usage and a modifier
 * mask using the name tables. KeyNameOfUsage and ShownKeyName use the same tables in the other
 * direction, and DescribeAssignment gives the key list's text for a stored assignment. FindMacro
 * resolves a macro by id or name, and FunctionWords lists the first words for help.
 */
#include "commandline/KeyFunctions.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "app/TextTable.h"
#include "commandline/Settings.h"
#include "commands/ButtonFunctions.h"
#include "platform/Utf8.h"

namespace whisker::commandline {

namespace {

// Text ids passed to GetText: the fire key uses one id when a function is parsed and another when
// an assignment is described.
constexpr int kTextFireKey = 182;
constexpr int kTextFireKeyShown = 161;
constexpr int kTextDisabled = 139;

// Several names may share a usage (esc and escape). Lookups by usage return the first row, so the
// first spelling is the one given back.
struct KeyName {
    const char* name;
    int usage;
    const char* shown;  // as the window names the key on a US keyboard
};

// HID keyboard usages of the keys a combination can name, besides letters, digits and F-keys.
constexpr KeyName kKeyNames[] = {
    {"enter", 0x28, "Enter"},
    {"esc", 0x29, "Esc"},
    {"escape", 0x29, "Esc"},
    {"backspace", 0x2A, "Backspace"},
    {"tab", 0x2B, "Tab"},
    {"space", 0x2C, "Space"},
    {"minus", 0x2D, "-"},
    {"equal", 0x2E, "="},
    {"leftbracket", 0x2F, "["},
    {"rightbracket", 0x30, "]"},
    {"backslash", 0x31, "\\"},
    {"semicolon", 0x33, ";"},
    {"apostrophe", 0x34, "'"},
    {"grave", 0x35, "`"},
    {"comma", 0x36, ","},
    {"period", 0x37, "."},
    {"slash", 0x38, "/"},
    {"capslock", 0x39, "Caps Lock"},
    {"printscreen", 0x46, "Print Screen"},
    {"scrolllock", 0x47, "Scroll Lock"},
    {"pause", 0x48, "Pause"},
    {"insert", 0x49, "Insert"},
    {"home", 0x4A, "Home"},
    {"pageup", 0x4B, "Page Up"},
    {"delete", 0x4C, "Delete"},
    {"end", 0x4D, "End"},
    {"pagedown", 0x4E, "Page Down"},
    {"right", 0x4F, "Right"},
    {"left", 0x50, "Left"},
    {"down", 0x51, "Down"},
    {"up", 0x52, "Up"},
    {"numlock", 0x53, "Num Lock"},
    {"menu", 0x65, "Application"},
};

// bit is the modifier's place in the combination mask; usage is what the modifier becomes when it
// is the combination's last part.
struct ModifierName {
    const char* name;
    int bit;
    int usage;  // the modifier as a key of its own
};

// Unprefixed and l-prefixed names share bits, so ctrl and lctrl are the same. KeyNameOfUsage
// returns the first of them, e.g. 0xE0 gives "ctrl".
constexpr ModifierName kModifiers[] = {
    {"ctrl", 0x01, 0xE0},  {"lctrl", 0x01, 0xE0},  {"shift", 0x02, 0xE1}, {"lshift", 0x02, 0xE1},
    {"alt", 0x04, 0xE2},   {"lalt", 0x04, 0xE2},   {"super", 0x08, 0xE3}, {"win", 0x08, 0xE3},
    {"rctrl", 0x10, 0xE4}, {"rshift", 0x20, 0xE5}, {"ralt", 0x40, 0xE6},  {"rsuper", 0x80, 0xE7},
};

using commands::ButtonFunctionEntry;
using commands::ButtonFunctionFamily;

// An entry without a text id uses its fixed text. A text id whose lookup comes back empty falls
// back to the command-line name.
std::string TextOf(const ButtonFunctionEntry& f) {
    if (f.text == 0) {
        return f.fixedText;
    }
    const std::string text = GetText(f.text);
    return text.empty() ? f.cliName : text;
}

// The command line's first word for the functions of `type` ("" when their names stand alone).
std::string FamilyWord(int type) {
    // A type with no family has no prefix word, so its entries are typed by their own name alone.
    const ButtonFunctionFamily* family = commands::FamilyOfType(type);
    return family != nullptr ? family->cliWord : "";
}

std::optional<int> KeyUsage(const std::string& name) {
    // Letters and digits follow the HID keyboard layout: 'c' is 0x04 + 2 = 0x06, '1' to '9' are
    // 0x1E to 0x26, and '0' comes after them at 0x27.
    if (name.size() == 1 && name[0] >= 'a' && name[0] <= 'z') {
        return 0x04 + (name[0] - 'a');
    }
    if (name.size() == 1 && name[0] >= '1' && name[0] <= '9') {
        return 0x1E + (name[0] - '1');
    }
    if (name == "0") {
        return 0x27;
    }
    // "f5" gives 0x3A + 4 = 0x3E. "f13" is out of range and falls through to the name table, which
    // does not have it.
    if (name.size() >= 2 && name[0] == 'f') {
        const std::optional<int> n = ParseInt(name.substr(1));
        if (n && *n >= 1 && *n <= 12) {
            return 0x3A + *n - 1;
        }
    }
    for (const KeyName& k : kKeyNames) {
        if (name == k.name) {
            return k.usage;
        }
    }
    return std::nullopt;
}

}  // namespace

// Runs KeyUsage in reverse and also covers the modifiers, returning lowercase names, e.g. 0x3E
// gives "f5" and 0x29 gives "esc".
std::string KeyNameOfUsage(int usage) {
    if (usage >= 0x04 && usage <= 0x1D) {
        return std::string(1, static_cast<char>('a' + (usage - 0x04)));
    }
    if (usage >= 0x1E && usage <= 0x26) {
        return std::string(1, static_cast<char>('1' + (usage - 0x1E)));
    }
    if (usage == 0x27) {
        return "0";
    }
    if (usage >= 0x3A && usage <= 0x45) {
        return "f" + std::to_string(usage - 0x3A + 1);
    }
    for (const KeyName& k : kKeyNames) {
        if (k.usage == usage) {
            return k.name;
        }
    }
    for (const ModifierName& m : kModifiers) {
        if (m.usage == usage) {
            return m.name;
        }
    }
    return {};
}

namespace {

// The name a combination's text gives the key of a HID usage: the window's name for it.
// A modifier as the key is spelt as the modifiers are ("RShift").
std::string ShownKeyName(int usage) {
    // Usages 0xE0 to 0xE7 are the eight modifiers in bit order. So 0xE5 becomes the mask 1 << 5 =
    // 0x20, the rshift bit, and KeyCombinationText spells it with no key.
    if (usage >= 0xE0 && usage <= 0xE7) {
        return commands::KeyCombinationText(1 << (usage - 0xE0), "");
    }
    for (const KeyName& k : kKeyNames) {
        if (k.usage == usage) {
            return k.shown;
        }
    }
    // Letters, digits and F-keys come back uppercased ("a" becomes "A", "f5" becomes "F5"). A
    // usage with no name at all gives "".
    std::string name = KeyNameOfUsage(usage);
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

const char* const kFireUsage = "fire takes COUNT (0 to 255) and INTERVAL (5 to 255)";

const char* kAllowed =
    "left, right, middle, back, forward, triple-click, key COMBINATION (e.g. key ctrl+shift+a), media NAME, "
    "system NAME, dpi cycle|up|down, special report-rate-cycle|lighting-cycle, fire COUNT INTERVAL, "
    "macro NAME-or-ID, disable";

}  // namespace

std::optional<std::pair<int, int>> ParseKeyCombination(const std::string& text) {
    // getline would silently drop a trailing empty part, so a trailing '+' is refused here. An
    // empty part in the middle, as in "ctrl++a", is refused in the loop.
    if (text.empty() || text.back() == '+') {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::istringstream in(platform::LowerAscii(text));
    std::string part;
    while (std::getline(in, part, '+')) {
        if (part.empty()) {
            return std::nullopt;
        }
        parts.push_back(part);
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    int modifiers = 0;
    // Every part but the last must be a modifier, and their bits are OR-ed. "ctrl+shift+a" gives
    // the mask 0x01 | 0x02 = 0x03 with usage 0x04; a repeated modifier just sets its bit again.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const auto m = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                    [&](const ModifierName& n) { return parts[i] == n.name; });
        if (m == std::end(kModifiers)) {
            return std::nullopt;
        }
        modifiers |= m->bit;
    }
    const std::string& last = parts.back();
    if (const std::optional<int> usage = KeyUsage(last)) {
        return std::make_pair(*usage, modifiers);
    }
    // The last part may also be a modifier name: "ctrl+rshift" gives usage 0xE5 with mask 0x01.
    const auto m = std::find_if(std::begin(kModifiers), std::end(kModifiers),
                                [&](const ModifierName& n) { return last == n.name; });
    if (m == std::end(kModifiers)) {
        return std::nullopt;
    }
    // A modifier as the key: alone it travels as a modifier, with others as a key.
    return std::make_pair(m->usage, modifiers);
}

std::optional<ParsedFunction> ParseKeyFunction(const std::vector<std::string>& words, std::string& error) {
    // The general list is the default error, so every failure that sets no narrower message
    // reports it, including empty words and unknown functions.
    error = std::string("functions: ") + kAllowed;
    if (words.empty()) {
        return std::nullopt;
    }
    const std::string first = platform::LowerAscii(words[0]);
    ParsedFunction f;
    if (first == "key") {
        const std::optional<std::pair<int, int>> combo =
            words.size() == 2 ? ParseKeyCombination(words[1]) : std::nullopt;
        if (!combo) {
            error =
                "key takes one combination such as ctrl+shift+a: modifiers ctrl, shift, alt, super "
                "(r-prefixed "
                "for the right ones) joined by + to a letter, digit, F1 to F12 or a key name";
            return std::nullopt;
        }
        f.type = kKeyCombination;
        f.value = combo->first;
        f.value2 = combo->second;
        f.desc = commands::KeyCombinationText(combo->second, ShownKeyName(combo->first));
        return f;
    }
    if (first == "fire") {
        // COUNT may be 0 but INTERVAL must be at least 5; if either is out of range, the whole
        // function is refused.
        if (words.size() != 3) {
            error = kFireUsage;
            return std::nullopt;
        }
        const std::optional<int> count = ParseInt(words[1]);
        const std::optional<int> interval = ParseInt(words[2]);
        if (!count || !interval || *count < 0 || *count > 255 || *interval < 5 || *interval > 255) {
            error = kFireUsage;
            return std::nullopt;
        }
        f.type = kFireKey;
        // value holds the interval and value2 the count, the order DescribeAssignment reads back:
        // "fire 3 50" is shown ending in "(3 x, 50)".
        f.value = *interval;
        f.value2 = *count;
        f.desc = GetText(kTextFireKey);
        return f;
    }
    if (first == "macro") {
        if (words.size() != 2) {
            error = "macro takes the macro's name or id";
            return std::nullopt;
        }
        f.type = kMacroFunction;
        // The name keeps the user's case and no desc is set; the caller resolves the name to a
        // macro.
        f.macro_name = words[1];
        return f;
    }
    if (first == "disable" && words.size() == 1) {
        f.type = kDisabled;
        f.value = 1;
        f.desc = GetText(kTextDisabled);
        return f;
    }
    // Entries are tried in table order and the first match wins. The first word was lowercased
    // above and the second is lowercased here, so capitals in either word make no difference.
    for (const ButtonFunctionEntry& n : commands::ButtonFunctionEntries()) {
        if (n.cliName == nullptr) {
            continue;
        }
        const std::string group = FamilyWord(n.type);
        const bool oneWord = group.empty() && words.size() == 1 && first == n.cliName;
        // "media" also finds the system functions, as both are keys of the consumer page.
        const bool grouped = words.size() == 2 && platform::LowerAscii(words[1]) == n.cliName &&
                             (first == group || (first == "media" && n.type == kSystemFunction));
        if (oneWord || grouped) {
            f.type = n.type;
            f.value = n.value;
            f.desc = TextOf(n);
            return f;
        }
    }
    return std::nullopt;
}

std::string DescribeAssignment(const KeyAssignment& a) {
    // Fire, disabled and macro assignments are described from their own stored values; everything
    // else goes through the function table.
    switch (a.macro_type) {
        case kFireKey:
            return GetText(kTextFireKeyShown) + " (" + std::to_string(a.macro_value2) + " x, " +
                   std::to_string(a.macro_value) + ")";
        case kDisabled:
            return GetText(kTextDisabled);
        case kMacroFunction:
            return "macro " + a.macro_desc;
        default:
            break;
    }
    // As the key list shows it: the function's own text, else the one it was stored with.
    const ButtonFunctionEntry* entry = commands::FindButtonFunction(a.macro_type, a.macro_value);
    // The table's text is used only for an entry shown in the key list that has a text id.
    // Otherwise the description stored with the assignment stands.
    if (entry != nullptr && (entry->shown & commands::kShownInKeyList) != 0 && entry->text != 0) {
        return TextOf(*entry);
    }
    return a.macro_desc;
}

std::optional<Macro> FindMacroNamed(SettingsDatabase& store, const std::string& name) {
    std::vector<Macro> macros;
    // Macros are compared in ListMacros order, so with duplicate names the first one wins.
    store.ListMacros(macros);
    for (const Macro& m : macros) {
        if (m.name == name) {
            return m;
        }
    }
    return std::nullopt;
}

std::optional<Macro> FindMacro(SettingsDatabase& store, const std::string& nameOrId) {
    // A numeric argument is tried as an id first, so a macro named "5" is reachable by name only
    // when no macro has id 5.
    if (const std::optional<int> id = ParseInt(nameOrId)) {
        std::vector<Macro> macros;
        store.ListMacros(macros);
        for (const Macro& m : macros) {
            if (m.macro_id == *id) {
                return m;
            }
        }
    }
    return FindMacroNamed(store, nameOrId);
}

std::vector<std::string> FunctionWords() {
    // The fixed forms come first. Family words and standalone names follow in table order, each
    // added once.
    std::vector<std::string> words = {"key", "fire", "macro", "disable"};
    for (const ButtonFunctionEntry& n : commands::ButtonFunctionEntries()) {
        if (n.cliName == nullptr) {
            continue;
        }
        const std::string group = FamilyWord(n.type);
        const std::string word = group.empty() ? n.cliName : group;
        if (std::find(words.begin(), words.end(), word) == words.end()) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace whisker::commandline
