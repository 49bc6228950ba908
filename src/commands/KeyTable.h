#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "commands/SettingsFrames.h"
#include "storage/StoreRecords.h"

// The key table (command 0x09): three bytes per button slot giving its function. Slots 0
// to 20 exist in the table; the firmware takes slots 0 to 8 in one frame.
namespace whisker::commands {

inline constexpr uint8_t kCmdKeyTable = 0x09;
inline constexpr size_t kKeyTableSize = 65;
inline constexpr int kKeySlots = 21;
inline constexpr size_t kKeyTableBytesSent = 27;

using KeyTable = std::array<uint8_t, kKeyTableSize>;
using KeySlot = std::array<uint8_t, 3>;

// Left, right, middle, fourth and fifth button, then DPI cycle; the rest 0.
KeyTable DefaultKeyTable();

// The macro a button plays, when it names one that exists.
using MacroLookup = std::function<std::optional<Macro>(int macroId)>;

// A key assignment's slot bytes; nothing when the assignment leaves the slot at its
// default (an unknown function type, or a macro that does not exist).
std::optional<KeySlot> EncodeKeyFunction(const KeyAssignment& assignment, const MacroLookup& macros);

// The default table with the layer-0 assignments applied in order. Rows for slots beyond
// the table are skipped.
KeyTable BuildKeyTable(const std::vector<KeyAssignment>& assignments, const MacroLookup& macros);

CommandFrame KeyTableFrame(const KeyTable& table);

}  // namespace whisker::commands
