#pragma once

#include <cstdint>
#include <string>

// What a pressed key is, without Qt: the Windows virtual-key code the store, the exchange
// files and the HID usage table work with, and the name the user sees. KeyCapture (the Qt
// side, KeyCapture.h) reads a key event into KeyEventFacts and hands it here, so every
// rule below is tested with tables of events and no window.
//
// The code follows the key's place on the keyboard: the native scan code (the XKB keycode,
// evdev + 8, on X11 and Wayland alike) says which key it is, so left and right Shift, Ctrl,
// Alt and Super are told apart, a keypad key keeps its keypad code whether Num Lock is on
// or off, and a letter is the key at that place of a US keyboard, which is what the HID
// usage the mouse sends means. Without a scan code (0, or one this table does not know)
// the Qt key decides, with Qt's keypad flag for the keypad.
//
// The name follows what the key does in the user's layout: the character it types (as Qt
// reports it, upper case for letters), "Num " and the character for the keypad's digits
// and operators, and a fixed English name for the keys that type nothing ("Page Up",
// "Enter", "RShift", "Num Enter" ...). A keypad key with Num Lock off is named after what
// it does then ("Page Up" for keypad 9), while its code stays the keypad's.
namespace whisker::input {

// The Qt key values the rules read (Qt::Key; KeyCapture.cpp checks them against Qt's).
namespace qtkey {
inline constexpr int kSpace = 0x20;
inline constexpr int kYen = 0xA5;
inline constexpr int kEscape = 0x01000000;
inline constexpr int kTab = 0x01000001;
inline constexpr int kBacktab = 0x01000002;
inline constexpr int kBackspace = 0x01000003;
inline constexpr int kReturn = 0x01000004;
inline constexpr int kEnter = 0x01000005;
inline constexpr int kInsert = 0x01000006;
inline constexpr int kDelete = 0x01000007;
inline constexpr int kPause = 0x01000008;
inline constexpr int kPrint = 0x01000009;
inline constexpr int kSysReq = 0x0100000A;
inline constexpr int kClear = 0x0100000B;
inline constexpr int kHome = 0x01000010;
inline constexpr int kEnd = 0x01000011;
inline constexpr int kLeft = 0x01000012;
inline constexpr int kUp = 0x01000013;
inline constexpr int kRight = 0x01000014;
inline constexpr int kDown = 0x01000015;
inline constexpr int kPageUp = 0x01000016;
inline constexpr int kPageDown = 0x01000017;
inline constexpr int kShift = 0x01000020;
inline constexpr int kControl = 0x01000021;
inline constexpr int kMeta = 0x01000022;
inline constexpr int kAlt = 0x01000023;
inline constexpr int kCapsLock = 0x01000024;
inline constexpr int kNumLock = 0x01000025;
inline constexpr int kScrollLock = 0x01000026;
inline constexpr int kF1 = 0x01000030;
inline constexpr int kF24 = 0x01000047;
inline constexpr int kSuperL = 0x01000053;
inline constexpr int kSuperR = 0x01000054;
inline constexpr int kMenu = 0x01000055;
inline constexpr int kAltGr = 0x01001103;
}  // namespace qtkey

// Virtual-key codes with a meaning of their own to the rules.
namespace vk {
inline constexpr int kEnter = 0x0D;
inline constexpr int kShift = 0x10;  // either side, when the side is not known
inline constexpr int kControl = 0x11;
inline constexpr int kAlt = 0x12;
inline constexpr int kLeftWindows = 0x5B;
inline constexpr int kRightWindows = 0x5C;
inline constexpr int kKeypad0 = 0x60;
inline constexpr int kKeypad9 = 0x69;
inline constexpr int kKeypadEnter = 0x6C;
inline constexpr int kYen = 0x89;
inline constexpr int kLeftShift = 0xA0;
inline constexpr int kRightShift = 0xA1;
inline constexpr int kLeftControl = 0xA2;
inline constexpr int kRightControl = 0xA3;
inline constexpr int kLeftAlt = 0xA4;
inline constexpr int kRightAlt = 0xA5;
}  // namespace vk

// The modifiers of a key combination: the combination panel's toggles, or the modifier
// keys held down while a key was pressed.
struct Modifiers {
    bool ctrl = false;
    bool win = false;
    bool alt = false;
    bool shift = false;

    bool Any() const { return ctrl || win || alt || shift; }
};

// One key event as the capture saw it.
struct KeyEventFacts {
    int qtKey = 0;          // QKeyEvent::key()
    uint32_t scanCode = 0;  // QKeyEvent::nativeScanCode(): XKB keycode, 0 when unknown
    bool keypad = false;    // Qt::KeypadModifier was set
    bool released = false;  // a release, else a press
    Modifiers held;         // QKeyEvent::modifiers(): Ctrl, Meta (Win), Alt, Shift
};

// A captured key. Consumers act only on usable ones.
//
// A key pressed with Shift held is named after its key cap, not the symbol Shift makes of
// it ("1", not "!"), so that the name and `held` together say the whole shortcut. Letters
// are named in upper case anyway; a character outside ASCII keeps the name the layout
// gives it, as a US key cap would not be what the user sees.
struct CapturedKey {
    bool released = false;
    int code = 0;      // virtual-key code; 0 when the key has none
    std::string name;  // UTF-8; empty when the key has no name
    Modifiers held;    // the modifiers held down while the key went down or up

    bool Usable() const { return code != 0 && !name.empty(); }
};

CapturedKey ResolveKey(const KeyEventFacts& facts);

// The virtual-key code of the key at an XKB keycode; 0 for a keycode the table does not
// hold.
int VirtualKeyOfScanCode(uint32_t scanCode);
// The virtual-key code of what a Qt key means (`keypad`: it came from the keypad); 0 for a
// key without one.
int VirtualKeyOfQtKey(int qtKey, bool keypad);
// The name of a virtual-key code on its own (a US keyboard's key caps); empty when none.
std::string NameOfVirtualKey(int code);
// Left or right Shift, Ctrl or Alt (0xA0 to 0xA5): the keys a key field leaves alone, so
// that holding a modifier while pressing the key does not replace it.
bool IsSideModifier(int code);

// The HID modifier byte of a combination's modifiers (Ctrl 0x01, Shift 0x02, Alt 0x04,
// Win 0x08: the left keys' bits). Its text is commands::KeyCombinationText's.
int ModifierMask(const Modifiers& modifiers);

}  // namespace whisker::input
