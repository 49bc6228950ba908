// The rules of the keyboard capture: which virtual-key code and name a key event gives,
// and the modifier byte of a key combination.
#include "ui/input/KeyRules.h"

#include <gtest/gtest.h>

#include <utility>

namespace whisker::input {
namespace {

// Qt keys the cases use beyond those the rules name.
constexpr int kQtA = 'A';
constexpr int kQtZ = 'Z';
constexpr int kQt9 = '9';
constexpr int kQtPeriod = '.';
constexpr int kQtExclam = '!';
constexpr int kQtCyrillicEf = 0x424;
constexpr int kQtF13 = qtkey::kF1 + 12;
constexpr int kQtVolumeUp = 0x01000072;

constexpr Modifiers kShift{false, false, false, true};

struct EventCase {
    const char* what;
    KeyEventFacts facts;
    int code;
    const char* name;
};

// XKB keycodes are evdev + 8.
const EventCase kEvents[] = {
    // Sides of the modifiers come from the scan code.
    {"left Shift", {qtkey::kShift, 50, false, false, {}}, 0xA0, "Shift"},
    {"right Shift", {qtkey::kShift, 62, false, false, {}}, 0xA1, "RShift"},
    {"right Shift released", {qtkey::kShift, 62, false, true, {}}, 0xA1, "RShift"},
    {"left Ctrl", {qtkey::kControl, 37, false, false, {}}, 0xA2, "Ctrl"},
    {"right Ctrl", {qtkey::kControl, 105, false, false, {}}, 0xA3, "RCtrl"},
    {"left Alt", {qtkey::kAlt, 64, false, false, {}}, 0xA4, "Alt"},
    {"right Alt as AltGr", {qtkey::kAltGr, 108, false, false, {}}, 0xA5, "RAlt"},
    {"left Super", {qtkey::kSuperL, 133, false, false, {}}, 0x5B, "Windows"},
    {"right Super", {qtkey::kSuperR, 134, false, false, {}}, 0x5C, "RWindows"},
    {"Menu", {qtkey::kMenu, 135, false, false, {}}, 0x5D, "Application"},
    {"Shift without a scan code", {qtkey::kShift, 0, false, false, {}}, 0x10, "Shift"},
    // The keypad keeps its code with Num Lock off; the name says what the key does then.
    {"keypad 9, Num Lock off", {qtkey::kPageUp, 81, true, false, {}}, 0x69, "Page Up"},
    {"keypad 9, Num Lock on", {kQt9, 81, true, false, {}}, 0x69, "Num 9"},
    {"keypad 9 off, no scan code", {qtkey::kPageUp, 0, true, false, {}}, 0x69, "Page Up"},
    {"keypad 9 on, no scan code", {kQt9, 0, true, false, {}}, 0x69, "Num 9"},
    {"main Page Up", {qtkey::kPageUp, 112, false, false, {}}, 0x21, "Page Up"},
    {"keypad 5, Num Lock off", {qtkey::kClear, 84, true, false, {}}, 0x65, "Num 5"},
    {"keypad point, Num Lock off", {qtkey::kDelete, 91, true, false, {}}, 0x6E, "Delete"},
    {"keypad point, Num Lock on", {kQtPeriod, 91, true, false, {}}, 0x6E, "Num ."},
    {"keypad Enter", {qtkey::kEnter, 104, true, false, {}}, 0x6C, "Num Enter"},
    {"keypad Enter, no scan code", {qtkey::kEnter, 0, true, false, {}}, 0x6C, "Num Enter"},
    {"main Enter", {qtkey::kReturn, 36, false, false, {}}, 0x0D, "Enter"},
    // Characters: the place on the keyboard gives the code, the layout the name.
    {"A on a US layout", {kQtA, 38, false, false, {}}, 0x41, "A"},
    {"Z of a German layout (the US Y key)", {kQtZ, 29, false, false, {}}, 0x59, "Z"},
    {"Cyrillic EF (the US A key)", {kQtCyrillicEf, 38, false, false, {}}, 0x41, "\xD0\xA4"},
    {"1", {'1', 10, false, false, {}}, 0x31, "1"},
    {"0", {'0', 19, false, false, {}}, 0x30, "0"},
    {"M", {'M', 58, false, false, {}}, 0x4D, "M"},
    {"F10", {qtkey::kF1 + 9, 76, false, false, {}}, 0x79, "F10"},
    {"1 with Shift, no scan code", {kQtExclam, 0, false, false, {}}, 0x31, "!"},
    {"Space", {qtkey::kSpace, 65, false, false, {}}, 0x20, "Space"},
    {"Shift+Tab", {qtkey::kBacktab, 23, false, false, {}}, 0x09, "Tab"},
    {"F13", {kQtF13, 191, false, false, {}}, 0x7C, "F13"},
    {"Print Screen", {qtkey::kPrint, 107, false, false, {}}, 0x2C, "Print Screen"},
    {"Num Lock", {qtkey::kNumLock, 77, false, false, {}}, 0x90, "Num Lock"},
    {"Yen", {qtkey::kYen, 132, false, false, {}}, 0x89, "\xEF\xBF\xA5"},
    // With Shift held, a symbol is named by the key cap it is on; letters stay as typed.
    {"1 with Shift held", {kQtExclam, 10, false, false, kShift}, 0x31, "1"},
    {"minus with Shift held", {'_', 20, false, false, kShift}, 0xBD, "-"},
    {"A with Shift held", {kQtA, 38, false, false, kShift}, 0x41, "A"},
    {"Cyrillic EF with Shift held", {kQtCyrillicEf, 38, false, false, kShift}, 0x41, "\xD0\xA4"},
    {"F5 with Shift held", {qtkey::kF1 + 4, 71, false, false, kShift}, 0x74, "F5"},
};

TEST(KeyRulesTest, EventsGiveTheirCodeAndName) {
    for (const EventCase& c : kEvents) {
        const CapturedKey key = ResolveKey(c.facts);
        EXPECT_EQ(key.code, c.code) << c.what;
        EXPECT_EQ(key.name, c.name) << c.what;
        EXPECT_EQ(key.released, c.facts.released) << c.what;
        EXPECT_EQ(key.held.shift, c.facts.held.shift) << c.what;
        EXPECT_TRUE(key.Usable()) << c.what;
    }
}

TEST(KeyRulesTest, KeysWithoutACodeAreNotUsable) {
    // A media key: no virtual-key code the store knows, at any scan code.
    for (uint32_t scan : {0u, 123u, 300u}) {
        const CapturedKey key = ResolveKey({kQtVolumeUp, scan, false, false, {}});
        EXPECT_EQ(key.code, 0) << scan;
        EXPECT_TRUE(key.name.empty()) << scan;
        EXPECT_FALSE(key.Usable()) << scan;
    }
    EXPECT_FALSE(ResolveKey({}).Usable());
}

TEST(KeyRulesTest, OnlyTheSixSideModifiersAreLeftAlone) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(IsSideModifier(code), code >= 0xA0 && code <= 0xA5) << code;
}

TEST(KeyRulesTest, ModifierMask) {
    const std::pair<Modifiers, int> cases[] = {
        {{}, 0},
        {{false, false, false, true}, 0x02},
        {{true, false, false, false}, 0x01},
        {{false, true, false, false}, 0x08},
        {{false, false, true, false}, 0x04},
        {{true, false, true, false}, 0x05},
        {{true, true, true, true}, 0x0F},
    };
    for (const auto& [modifiers, mask] : cases) {
        EXPECT_EQ(ModifierMask(modifiers), mask);
        EXPECT_EQ(modifiers.Any(), mask != 0) << mask;
    }
}

}  // namespace
}  // namespace whisker::input
