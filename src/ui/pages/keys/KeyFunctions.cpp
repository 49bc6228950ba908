#include "ui/pages/keys/KeyFunctions.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "app/TextTable.h"
#include "settings/WholeNumber.h"

namespace whisker::ui::keys {

namespace {

// Texts of the functions by value, for the key list.
struct ValueText {
    int value;
    int text;
};

constexpr ValueText kMouseTexts[] = {{1, 106}, {2, 108}, {3, 107}, {4, 180}, {5, 109},
                                     {6, 110}, {7, 112}, {8, 113}, {9, 114}, {10, 115}};
constexpr ValueText kMultimediaTexts[] = {{1, 120}, {2, 121}, {3, 124}, {4, 122},
                                          {5, 123}, {6, 117}, {7, 118}, {8, 119}};
constexpr ValueText kSpecialTexts[] = {{1, 151}, {3, 152}, {4, 153}, {5, 154}, {6, 155}};
constexpr ValueText kSystemTexts[] = {{1, 127}, {2, 128}, {3, 129}, {4, 130}, {5, 131}, {6, 132},
                                      {7, 133}, {8, 134}, {9, 31},  {10, 32}, {11, 36}};

template <size_t N>
std::string TextOrDescription(const ValueText (&table)[N], const KeyAssignment& a) {
    for (const ValueText& row : table) {
        if (row.value == a.macro_value)
            return GetText(row.text);
    }
    return a.macro_desc;
}

// The words a macro name is made of in the five languages that name macros.
struct MacroWords {
    int lcid;
    const char* custom;
    const char* copy;
};
constexpr MacroWords kMacroWords[] = {
    {0x804, "自定义", "复制"},   {0x409, "Custom", "Copy"},          {0x404, "自定義", "複製"},
    {0x411, "カスタム", "複製"}, {0x419, "Пользоват", "Копировать"},
};

bool StartsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The whole number at the start of `text` (0 when none), clamped to [low, high].
int ClampLeadingNumber(const std::string& text, int low, int high) {
    const auto digits = std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; });
    const std::string number(text.begin(), digits);
    int64_t value = 0;
    if (!number.empty()) {
        // Digits too many for 64 bits are simply a very large number.
        value = settings::ParseWholeNumber(number).value_or(INT64_MAX);
    }
    return static_cast<int>(std::clamp<int64_t>(value, low, high));
}

}  // namespace

const std::vector<FunctionMenu>& FunctionMenus() {
    static const std::vector<FunctionMenu> menus = {
        {kMouseFunction,
         105,
         {{1, 106, nullptr},
          {3, 107, nullptr},
          {2, 108, nullptr},
          {5, 109, nullptr},
          {6, 110, nullptr},
          {4, 180, nullptr}}},
        {kMultimedia,
         116,
         {{6, 117, nullptr},
          {7, 118, nullptr},
          {8, 119, nullptr},
          {1, 120, nullptr},
          {2, 121, nullptr},
          {4, 122, nullptr},
          {5, 123, nullptr},
          {3, 124, nullptr}}},
        {kMacroFunction, 125, {}},
        {kSystemFunction,
         126,
         {{1, 127, nullptr},
          {2, 128, nullptr},
          {3, 129, nullptr},
          {4, 130, nullptr},
          {5, 131, nullptr},
          {6, 132, nullptr},
          {7, 133, nullptr},
          {8, 134, nullptr},
          {9, 31, nullptr},
          {11, 36, nullptr},
          {10, 32, nullptr}}},
        {kDpiFunction, 140, {{3, 142, nullptr}, {1, 0, "DPI +"}, {2, 0, "DPI -"}}},
        {kSpecialFunction, 150, {{1, 151, nullptr}, {2, 181, nullptr}}},
    };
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
        case kMouseFunction:
            return TextOrDescription(kMouseTexts, a);
        case kMultimedia:
            return TextOrDescription(kMultimediaTexts, a);
        case kMacroFunction:
            return TranslateMacroName(a.macro_desc, lcid, GetText(kTextCustomMacro));
        case kSpecialFunction:
            return TextOrDescription(kSpecialTexts, a);
        case kFireKey:
            return GetText(kTextFireKeyBinding);
        case kSystemFunction:
            return TextOrDescription(kSystemTexts, a);
        case kDisabled:
            return GetText(kTextDisabled);
        default:
            return a.macro_desc;
    }
}

std::string TranslateMacroName(const std::string& name, int lcid, const std::string& customWord) {
    const auto own = std::find_if(std::begin(kMacroWords), std::end(kMacroWords),
                                  [lcid](const MacroWords& w) { return w.lcid == lcid; });
    if (own == std::end(kMacroWords))
        return name;
    std::string shown = name;
    for (const MacroWords& other : kMacroWords) {
        if (&other != own && StartsWith(shown, other.custom)) {
            shown = customWord + shown.substr(std::string(other.custom).size());
            break;
        }
    }
    for (const MacroWords& other : kMacroWords) {
        const std::string copy = other.copy;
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
