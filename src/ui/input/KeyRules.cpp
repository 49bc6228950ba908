#include "ui/input/KeyRules.h"

#include <iterator>
#include <string>
#include <utility>

namespace whisker::input {

namespace {

struct CodePair {
    int from;
    int code;
};

// XKB keycodes (evdev + 8) by their place on a US keyboard: runs of keys side by side
// whose codes follow each other, the letter rows, then the keys one by one.
struct ScanRun {
    int firstScan;
    int lastScan;
    int firstCode;
};
constexpr ScanRun kScanRuns[] = {
    {10, 18, '1'},     // 1 .. 9
    {67, 76, 0x70},    // F1 .. F10
    {191, 202, 0x7C},  // F13 .. F24
};

struct LetterRow {
    int firstScan;
    const char* letters;
};
constexpr LetterRow kLetterRows[] = {{24, "QWERTYUIOP"}, {38, "ASDFGHJKL"}, {52, "ZXCVBNM"}};

constexpr CodePair kScanCodes[] = {
    {9, 0x1B},                 // Esc
    {19, '0'},                 //
    {20, 0xBD},                // -
    {21, 0xBB},                // =
    {22, 0x08},                // Backspace
    {23, 0x09},                // Tab
    {34, 0xDB},                // [
    {35, 0xDD},                // ]
    {36, 0x0D},                // Enter
    {37, vk::kLeftControl},    //
    {47, 0xBA},                // ;
    {48, 0xDE},                // '
    {49, 0xC0},                // `
    {50, vk::kLeftShift},      //
    {51, 0xDC},                // backslash
    {59, 0xBC},                // ,
    {60, 0xBE},                // .
    {61, 0xBF},                // /
    {62, vk::kRightShift},     //
    {63, 0x6A},                // keypad *
    {64, vk::kLeftAlt},        //
    {65, 0x20},                // Space
    {66, 0x14},                // Caps Lock
    {77, 0x90},                // Num Lock
    {78, 0x91},                // Scroll Lock
    {79, 0x67},                // keypad 7
    {80, 0x68},                // keypad 8
    {81, 0x69},                // keypad 9
    {82, 0x6D},                // keypad -
    {83, 0x64},                // keypad 4
    {84, 0x65},                // keypad 5
    {85, 0x66},                // keypad 6
    {86, 0x6B},                // keypad +
    {87, 0x61},                // keypad 1
    {88, 0x62},                // keypad 2
    {89, 0x63},                // keypad 3
    {90, 0x60},                // keypad 0
    {91, 0x6E},                // keypad .
    {94, 0xE2},                // the key beside left Shift on 102-key keyboards
    {95, 0x7A},                // F11
    {96, 0x7B},                // F12
    {104, vk::kKeypadEnter},   //
    {105, vk::kRightControl},  //
    {106, 0x6F},               // keypad /
    {107, 0x2C},               // Print Screen
    {108, vk::kRightAlt},      //
    {110, 0x24},               // Home
    {111, 0x26},               // Up
    {112, 0x21},               // Page Up
    {113, 0x25},               // Left
    {114, 0x27},               // Right
    {115, 0x23},               // End
    {116, 0x28},               // Down
    {117, 0x22},               // Page Down
    {118, 0x2D},               // Insert
    {119, 0x2E},               // Delete
    {127, 0x13},               // Pause
    {132, vk::kYen},           //
    {133, vk::kLeftWindows},   // left Super
    {134, vk::kRightWindows},  // right Super
    {135, 0x5D},               // Menu
};

// Qt keys that type nothing, by the virtual-key code of what they do.
constexpr CodePair kQtKeys[] = {
    {qtkey::kEscape, 0x1B},
    {qtkey::kTab, 0x09},
    {qtkey::kBacktab, 0x09},
    {qtkey::kBackspace, 0x08},
    {qtkey::kReturn, 0x0D},
    {qtkey::kEnter, vk::kKeypadEnter},
    {qtkey::kInsert, 0x2D},
    {qtkey::kDelete, 0x2E},
    {qtkey::kPause, 0x13},
    {qtkey::kPrint, 0x2C},
    {qtkey::kSysReq, 0x2C},
    {qtkey::kClear, 0x0C},
    {qtkey::kHome, 0x24},
    {qtkey::kEnd, 0x23},
    {qtkey::kLeft, 0x25},
    {qtkey::kUp, 0x26},
    {qtkey::kRight, 0x27},
    {qtkey::kDown, 0x28},
    {qtkey::kPageUp, 0x21},
    {qtkey::kPageDown, 0x22},
    {qtkey::kShift, vk::kShift},
    {qtkey::kControl, vk::kControl},
    {qtkey::kMeta, vk::kLeftWindows},
    {qtkey::kAlt, vk::kAlt},
    {qtkey::kCapsLock, 0x14},
    {qtkey::kNumLock, 0x90},
    {qtkey::kScrollLock, 0x91},
    {qtkey::kSuperL, vk::kLeftWindows},
    {qtkey::kSuperR, vk::kRightWindows},
    {qtkey::kMenu, 0x5D},
    {qtkey::kAltGr, vk::kRightAlt},
    {qtkey::kSpace, 0x20},
    {qtkey::kYen, vk::kYen},
};

// The keypad's keys with Num Lock off, by the code of the key they stand for.
constexpr CodePair kKeypadNavigation[] = {
    {0x2D, 0x60}, {0x23, 0x61}, {0x28, 0x62}, {0x22, 0x63}, {0x25, 0x64}, {0x0C, 0x65},
    {0x27, 0x66}, {0x24, 0x67}, {0x26, 0x68}, {0x21, 0x69}, {0x2E, 0x6E},
};

// Characters of a US keyboard, by the key that types them (with or without Shift).
constexpr CodePair kUsCharacters[] = {
    {'-', 0xBD},  {'_', 0xBD}, {'=', 0xBB}, {'+', 0xBB}, {'[', 0xDB},  {'{', 0xDB}, {']', 0xDD}, {'}', 0xDD},
    {'\\', 0xDC}, {'|', 0xDC}, {';', 0xBA}, {':', 0xBA}, {'\'', 0xDE}, {'"', 0xDE}, {'`', 0xC0}, {'~', 0xC0},
    {',', 0xBC},  {'<', 0xBC}, {'.', 0xBE}, {'>', 0xBE}, {'/', 0xBF},  {'?', 0xBF}, {'!', '1'},  {'@', '2'},
    {'#', '3'},   {'$', '4'},  {'%', '5'},  {'^', '6'},  {'&', '7'},   {'*', '8'},  {'(', '9'},  {')', '0'},
};

// The keypad's digits and operators as characters.
constexpr CodePair kKeypadCharacters[] = {
    {'*', 0x6A}, {'+', 0x6B}, {'-', 0x6D}, {'.', 0x6E}, {',', 0x6E}, {'/', 0x6F},
};

struct CodeName {
    int code;
    const char* name;
};

// Names that hold whatever the layout says: the modifiers by side and the keys whose
// name says where they are.
constexpr CodeName kFixedNames[] = {
    {vk::kLeftShift, "Shift"},
    {vk::kRightShift, "RShift"},
    {vk::kLeftControl, "Ctrl"},
    {vk::kRightControl, "RCtrl"},
    {vk::kLeftAlt, "Alt"},
    {vk::kRightAlt, "RAlt"},
    {vk::kLeftWindows, "Windows"},
    {vk::kRightWindows, "RWindows"},
    {0x5D, "Application"},
    {0x2C, "Print Screen"},
    {0x13, "Pause"},
    {0x90, "Num Lock"},
    {vk::kKeypadEnter, "Num Enter"},
    {vk::kYen, "\xEF\xBF\xA5"},  // U+FFE5 fullwidth yen
};

// Names of the keys that type nothing, and of the US key caps for the rest.
constexpr CodeName kNames[] = {
    {0x08, "Backspace"}, {0x09, "Tab"},         {0x0C, "Num 5"},
    {0x0D, "Enter"},     {vk::kShift, "Shift"}, {vk::kControl, "Ctrl"},
    {vk::kAlt, "Alt"},   {0x14, "Caps Lock"},   {0x1B, "Esc"},
    {0x20, "Space"},     {0x21, "Page Up"},     {0x22, "Page Down"},
    {0x23, "End"},       {0x24, "Home"},        {0x25, "Left"},
    {0x26, "Up"},        {0x27, "Right"},       {0x28, "Down"},
    {0x2D, "Insert"},    {0x2E, "Delete"},      {0x6A, "Num *"},
    {0x6B, "Num +"},     {0x6D, "Num -"},       {0x6E, "Num Del"},
    {0x6F, "Num /"},     {0x91, "Scroll Lock"}, {0xBA, ";"},
    {0xBB, "="},         {0xBC, ","},           {0xBD, "-"},
    {0xBE, "."},         {0xBF, "/"},           {0xC0, "`"},
    {0xDB, "["},         {0xDC, "\\"},          {0xDD, "]"},
    {0xDE, "'"},         {0xE2, "\\"},
};

template <typename Table>
int Find(const Table& table, int from) {
    for (const CodePair& pair : table) {
        if (pair.from == from)
            return pair.code;
    }
    return 0;
}

template <typename Table>
const char* FindName(const Table& table, int code) {
    for (const CodeName& entry : table) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

bool IsKeypadCharacterCode(int code) {
    return code >= vk::kKeypad0 && code <= 0x6F && code != vk::kKeypadEnter;
}

// The character a Qt key stands for, when it is one that prints (Qt gives letters in
// upper case); 0 otherwise.
char32_t PrintedCharacter(int qtKey) {
    if (qtKey <= 0x20 || qtKey >= 0x110000 || (qtKey >= 0x7F && qtKey < 0xA0) ||
        (qtKey >= 0xD800 && qtKey < 0xE000)) {
        return 0;
    }
    return static_cast<char32_t>(qtKey);
}

std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// An ASCII character that is not a letter: with Shift held, the symbol Shift makes of a
// key ("!" of the 1 key, "_" of the minus key).
bool IsShiftedSymbol(int qtKey) {
    const char32_t c = PrintedCharacter(qtKey);
    return c != 0 && c < 0x80 && !(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z');
}

std::string NameOf(int code, int qtKey) {
    if (const char* fixed = FindName(kFixedNames, code))
        return fixed;
    if (const char32_t c = PrintedCharacter(qtKey)) {
        // The keypad's digits and operators say where they come from.
        return IsKeypadCharacterCode(code) ? "Num " + Utf8(c) : Utf8(c);
    }
    // What the key does now (Page Up for keypad 9 with Num Lock off), else the key itself.
    if (const int meaning = VirtualKeyOfQtKey(qtKey, false)) {
        std::string name = NameOfVirtualKey(meaning);
        if (!name.empty())
            return name;
    }
    return NameOfVirtualKey(code);
}

}  // namespace

int VirtualKeyOfScanCode(uint32_t scanCode) {
    if (scanCode == 0 || scanCode > 255)
        return 0;
    const int scan = static_cast<int>(scanCode);
    for (const ScanRun& run : kScanRuns) {
        if (scan >= run.firstScan && scan <= run.lastScan)
            return run.firstCode + (scan - run.firstScan);
    }
    for (const LetterRow& row : kLetterRows) {
        const int at = scan - row.firstScan;
        if (at >= 0 && at < static_cast<int>(std::char_traits<char>::length(row.letters)))
            return row.letters[at];
    }
    return Find(kScanCodes, scan);
}

int VirtualKeyOfQtKey(int qtKey, bool keypad) {
    if (keypad) {
        if (qtKey >= '0' && qtKey <= '9')
            return vk::kKeypad0 + (qtKey - '0');
        if (const int code = Find(kKeypadCharacters, qtKey))
            return code;
        if (qtKey == qtkey::kReturn || qtKey == qtkey::kEnter)
            return vk::kKeypadEnter;
        if (const int code = Find(kKeypadNavigation, Find(kQtKeys, qtKey)))
            return code;
    }
    if ((qtKey >= 'A' && qtKey <= 'Z') || (qtKey >= '0' && qtKey <= '9'))
        return qtKey;
    if (qtKey >= 'a' && qtKey <= 'z')
        return qtKey - 'a' + 'A';
    if (qtKey >= qtkey::kF1 && qtKey <= qtkey::kF24)
        return 0x70 + (qtKey - qtkey::kF1);
    if (const int code = Find(kUsCharacters, qtKey))
        return code;
    return Find(kQtKeys, qtKey);
}

std::string NameOfVirtualKey(int code) {
    if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z'))
        return std::string(1, static_cast<char>(code));
    if (code >= vk::kKeypad0 && code <= vk::kKeypad9)
        return "Num " + std::to_string(code - vk::kKeypad0);
    if (code >= 0x70 && code <= 0x87)
        return "F" + std::to_string(code - 0x70 + 1);
    if (const char* fixed = FindName(kFixedNames, code))
        return fixed;
    const char* name = FindName(kNames, code);
    return name ? name : std::string();
}

bool IsSideModifier(int code) {
    return code >= vk::kLeftShift && code <= vk::kRightAlt;
}

CapturedKey ResolveKey(const KeyEventFacts& facts) {
    CapturedKey key;
    key.released = facts.released;
    key.held = facts.held;
    key.code = VirtualKeyOfScanCode(facts.scanCode);
    if (key.code == 0)
        key.code = VirtualKeyOfQtKey(facts.qtKey, facts.keypad);
    if (key.code == 0)
        return key;
    key.name = NameOf(key.code, facts.qtKey);
    if (facts.held.shift && IsShiftedSymbol(facts.qtKey)) {
        // The key cap under the symbol; the Shift that made it is in `held`.
        std::string capName = NameOfVirtualKey(key.code);
        if (!capName.empty())
            key.name = std::move(capName);
    }
    return key;
}

int ModifierMask(const Modifiers& modifiers) {
    return (modifiers.ctrl ? 0x01 : 0) | (modifiers.shift ? 0x02 : 0) | (modifiers.alt ? 0x04 : 0) |
           (modifiers.win ? 0x08 : 0);
}

}  // namespace whisker::input
