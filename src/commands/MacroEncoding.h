#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/SettingsFrames.h"
#include "storage/StoreRecords.h"

// Macros as the mouse plays them: each stored event becomes a 4-byte record (type, delay
// after it in milliseconds, little-endian, and the key, modifier bit or button), and the
// records of one button travel in the packets of command 0x08.
namespace whisker::commands {

inline constexpr uint8_t kCmdMacroData = 0x08;

// Event types of a stored macro.
enum MacroEventType {
    kEventDelay = 1,
    kEventKeyDown = 2,
    kEventKeyUp = 3,
    kEventButtonDown = 4,
    kEventButtonUp = 5,
};

// The mouse buttons a macro event presses or releases, by their value.
inline constexpr int kMacroButtons[] = {1, 2, 4, 8, 16};  // left, right, middle, back, forward

using MacroRecord = std::array<uint8_t, 4>;

// Events in record_index order. Delay rows add up into the delay of the record before
// them (at least 1 ms, at most the 16 bits the record holds); delays before the first
// record are dropped.
std::vector<MacroRecord> EncodeMacroForDevice(const std::vector<MacroEvent>& events);

// The packet field holds the packet count in 4 bits, so a button's macro fits in at most
// 15 packets of 27 bytes: the key index and 101 records.
inline constexpr int kMaxMacroPackets = 15;
inline constexpr size_t kMaxMacroRecords = (kMaxMacroPackets * link::kPayloadSize - 1) / 4;

// Why the mouse cannot play `events` ("" when it can): an event of an unknown type, a key
// it has no HID usage for, a button it does not have, a negative delay, or more key and
// button events than one macro of the mouse holds (kMaxMacroRecords). Events are counted
// from 1 in the text.
std::string MacroProblem(const std::vector<MacroEvent>& events);

// Presses and releases. The mouse holds a key or button from a down event until an up
// event of the same key or button, also after the macro has ended: a macro whose last event
// of a key is a down event leaves that key held. "The same key" is what the mouse is sent:
// the HID usage or modifier bit of a key, the value of a button.
//
// A press and its release belong together, and an edit of one changes the other:
//  - A down and an up event that share a time stamp (delay_time), and are the only press
//    and release rows with it, are a pair wherever they stand: the macro page inserts a
//    press and its release so, whatever key they hold.
//  - Any other up event belongs to the latest down event of the same key before it that no
//    up event has taken yet, as the mouse plays them (recorded rows, the command line's
//    events and imported ones are paired so).
// The index of the event paired with `events[index]`, or -1 when it has none (or is no
// press or release).
int PairedEvent(const std::vector<MacroEvent>& events, size_t index);

// The down events after which the mouse still holds their key or button when the macro
// ends (the last event of that key or button is a down event), in event order.
std::vector<size_t> HeldAtEnd(const std::vector<MacroEvent>& events);

// The frames of command 0x08 for the records of the button at `keyIndex`; nothing when
// they need more packets than the firmware can count.
std::optional<std::vector<CommandFrame>> MacroPackets(int keyIndex, const std::vector<MacroRecord>& records);

}  // namespace whisker::commands
