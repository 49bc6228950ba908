/*
 * Serves the key page's view of button functions. The function menus are built once from the
 * button-function table, and bindings are turned into key-list text from that table or the
 * language texts. Fire-panel input is clamped to its ranges. Macro names made in one of the listed
 * languages are reworded into the viewer's language.
 */
#include "ui/pages/keys/KeyFunctions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include "app/TextTable.h"
#include "commands/ButtonFunctions.h"
#include "settings/WholeNumber.h"

namespace whisker::ui::keys {

namespace {

// The words a macro name is made of in the five languages that name macros.
struct MacroWords {
    int lcid;
    const char* custom;
    const char* copy;
};
// Each row pairs a language id with its words. TranslateMacroName finds the viewer's row by lcid
// and matches the name against the other rows. Two rows share the same copy word, and the copy
// loop skips a word equal to the viewer's own.
constexpr MacroWords kMacroWords[] = {
    {0x804, "自定义", "复制"},   {0x409, "Custom", "Copy"},          {0x404, "自定義", "複製"},
    {0x411, "カスタム", "複製"}, {0x419, "Пользоват", "Копировать"},
};

bool StartsWith(const std::string& text, const std::string& start) {
    // When `text` is shorter than `start`, compare sees only the shorter text, which differs, so
    // the result is false.
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The whole number at the start of `text` (0 when none), clamped to [low, high].
int ClampLeadingNumber(const std::string& text, int low, int high) {
    // Only leading digits count: "12ab" reads 12, while "ab12" and "-5" read 0 because the first
    // character stops the scan.
    const auto digits = std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
    const std::string number(text.begin(), digits);
    int64_t value = 0;
    if (!number.empty()) {
        // Digits too many for 64 bits are simply a very large number.
        value = settings::ParseWholeNumber(number).value_or(INT64_MAX);
    }
    // The clamp keeps the value in range. For the interval, "300" becomes 255 and "" becomes 5.
    return static_cast<int>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

const std::vector<FunctionMenu>& FunctionMenus() {
    // The menus are the button-function table's families, each with its menu's entries.
    static const std::vector<FunctionMenu> menus = [] {
        std::vector<FunctionMenu> built;
        for (const commands::ButtonFunctionFamily& family : commands::ButtonFunctionFamilies()) {
            FunctionMenu menu{family.type, family.captionText, {}};
            for (const commands::ButtonFunctionEntry& entry : commands::ButtonFunctionEntries()) {
                // Entries keep the table's order. A family without menu entries, such as the macro
                // menu, gets an empty list.
                if (entry.type == family.type && (entry.shown & commands::kShownInMenu) != 0)
                    menu.entries.push_back({entry.value, entry.text, entry.fixedText});
            }
            built.push_back(std::move(menu));
        }
        return built;
    }();
    return menus;
}

const FunctionMenu* MenuOfType(int type) {
    for (const FunctionMenu& menu : FunctionMenus()) {
        if (menu.type == type)
            return &menu;
    }
    return nullptr;
}

std::string EntryText(const MenuEntry& entry) {
    // A text of 0 means the entry uses its fixed text instead of a language text.
    return entry.text != 0 ? GetText(entry.text) : std::string(entry.fixedText);
}

int ClampFireCount(const std::string& text) {
    return ClampLeadingNumber(text, kFireCountMin, kFireCountMax);
}

int ClampFireInterval(const std::string& text) {
    return ClampLeadingNumber(text, kFireIntervalMin, kFireIntervalMax);
}

std::string BindingText(const KeyAssignment& a, int lcid) {
    switch (a.macro_type) {
        case kMacroFunction:
            return TranslateMacroName(a.macro_desc, lcid, GetText(kTextCustomMacro));
        case kFireKey:
            return GetText(kTextFireKeyBinding);
        case kDisabled:
            return GetText(kTextDisabled);
        default:
            break;
    }
    // Other types are looked up by type and value. Only an entry marked for the key list and
    // having a text is used; otherwise the stored description is shown.
    const commands::ButtonFunctionEntry* entry = commands::FindButtonFunction(a.macro_type, a.macro_value);
    if (entry != nullptr && (entry->shown & commands::kShownInKeyList) != 0 && entry->text != 0)
        return GetText(entry->text);
    return a.macro_desc;
}

std::string TranslateMacroName(const std::string& name, int lcid, const std::string& customWord) {
    const auto own = std::find_if(std::begin(kMacroWords), std::end(kMacroWords),
                                  [lcid](const MacroWords& w) { return w.lcid == lcid; });
    if (own == std::end(kMacroWords))
        return name;
    std::string shown = name;
    for (const MacroWords& other : kMacroWords) {
        // Only the first other row whose custom word starts the name is replaced, and the viewer's
        // own prefix stays. For example, "Custom3" seen under another row becomes `customWord` +
        // "3".
        if (&other != own && StartsWith(shown, other.custom)) {
            shown = customWord + shown.substr(std::string(other.custom).size());
            break;
        }
    }
    for (const MacroWords& other : kMacroWords) {
        const std::string copy = other.copy;
        // A trailing copy word from another row is cut at its first occurrence. The blanks before
        // it are trimmed, so exactly one blank precedes the viewer's copy word.
        if (&other == own || copy == own->copy || !EndsWith(shown, copy))
            continue;
        std::string before = shown.substr(0, shown.find(copy));
        // The copy format puts its own blank between the name and the word.
        while (!before.empty() && before.back() == ' ')
            before.pop_back();
        shown = before + " " + own->copy;
        break;
    }
    return shown;
}

}  // namespace whisker::ui::keys
