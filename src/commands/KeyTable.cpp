#include "commands/KeyTable.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "commands/ConversionTables.h"

namespace whisker::commands {

namespace {

// Function classes in byte 0 of a slot.
constexpr uint8_t kMouseClass = 0x10;
constexpr uint8_t kFireClass = 0x30;
constexpr uint8_t kDpiClass = 0x40;
constexpr uint8_t kSpecialClass = 0x60;
constexpr uint8_t kKeyClass = 0x70;
constexpr uint8_t kConsumerClass = 0x80;
constexpr uint8_t kMacroClass = 0x90;

struct ValueSlot {
    int value;
    KeySlot bytes;
};

// One table per function type: the slot of each value, and the slot of any other value.
struct FunctionTable {
    int type;
    const ValueSlot* rows;
    size_t count;
    KeySlot other;
};

constexpr ValueSlot kMouseFunctions[] = {
    {1, {0x10, 0x01, 0x00}}, {2, {0x10, 0x04, 0x00}},
    {3, {0x10, 0x02, 0x00}}, {4, {0x30, 0x32, 0x03}},  // fire key, value 50, count 3
    {5, {0x10, 0x10, 0x00}}, {6, {0x10, 0x08, 0x00}},
    {7, {0x20, 0x01, 0x00}}, {8, {0x20, 0xFF, 0x00}},  // wheel up, wheel down
    {9, {0x10, 0x00, 0xF5}}, {10, {0x10, 0x00, 0xF6}},
};

// Consumer usages, low byte first.
constexpr ValueSlot kMultimediaFunctions[] = {
    {1, {0x80, 0x83, 0x01}}, {2, {0x80, 0xCD, 0x00}}, {3, {0x80, 0xB7, 0x00}}, {4, {0x80, 0xB6, 0x00}},
    {5, {0x80, 0xB5, 0x00}}, {6, {0x80, 0xE9, 0x00}}, {7, {0x80, 0xEA, 0x00}}, {8, {0x80, 0xE2, 0x00}},
};

constexpr ValueSlot kDpiFunctions[] = {
    {1, {0x40, 0x02, 0x00}},
    {2, {0x40, 0x03, 0x00}},
    {3, {0x40, 0x01, 0x00}},
};

constexpr ValueSlot kSystemFunctions[] = {
    {1, {0x80, 0x6F, 0x00}},  {2, {0x80, 0x70, 0x00}}, {3, {0x80, 0x92, 0x01}}, {4, {0x80, 0x94, 0x01}},
    {5, {0x80, 0x23, 0x02}},  {6, {0x80, 0x8A, 0x01}}, {7, {0x70, 0x08, 0x07}},  // left GUI + D
    {8, {0x70, 0x08, 0x2B}},                                                     // left GUI + Tab
    {9, {0x70, 0x01, 0x06}},                                                     // left Ctrl + C
    {10, {0x70, 0x01, 0x19}},                                                    // left Ctrl + V
    {11, {0x70, 0x01, 0x1B}},                                                    // left Ctrl + X
};

constexpr FunctionTable kFunctionTables[] = {
    {kMouseFunction, kMouseFunctions, std::size(kMouseFunctions), {kMouseClass, 0, 0}},
    {kMultimedia, kMultimediaFunctions, std::size(kMultimediaFunctions), {kConsumerClass, 0, 0}},
    {kDpiFunction, kDpiFunctions, std::size(kDpiFunctions), {kDpiClass, 0, 0}},
    // A special function other than 1 or 2 keeps the slot's default.
    {kSystemFunction, kSystemFunctions, std::size(kSystemFunctions), {kConsumerClass, 0, 0}},
};

constexpr uint8_t kDefaultSlots[][3] = {
    {0x10, 0x01, 0x00}, {0x10, 0x02, 0x00}, {0x10, 0x04, 0x00},
    {0x10, 0x08, 0x00}, {0x10, 0x10, 0x00}, {0x40, 0x01, 0x00},
};

uint8_t Low(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// A one-byte count on the wire: more than 255 is sent as 255 rather than wrapped.
uint8_t CountByte(int value) {
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

std::optional<KeySlot> FromTable(const FunctionTable& table, int value) {
    for (size_t i = 0; i < table.count; ++i) {
        if (table.rows[i].value == value) {
            return table.rows[i].bytes;
        }
    }
    return table.other;
}

KeySlot KeyCombination(int usage, int modifiers) {
    if (modifiers == 0 && usage >= 0xE0 && usage <= 0xE7) {
        // A modifier alone travels in the modifier byte.
        return {kKeyClass, Low(ModifierBit(usage)), 0x00};
    }
    return {kKeyClass, Low(modifiers), Low(ModifierBit(usage))};
}

std::optional<KeySlot> MacroSlot(const KeyAssignment& a, const MacroLookup& macros) {
    const std::optional<Macro> macro = macros ? macros(a.macro_value) : std::nullopt;
    if (!macro) {
        return std::nullopt;
    }
    uint8_t flag = 0;
    uint8_t count = 0;
    switch (macro->play_type) {
        case 1:
        case 3:
            flag = 0x10;
            break;
        case 2:
            flag = 0x40;
            break;
        default:
            if (macro->play_times >= 1) {
                flag = 0x20;
                count = CountByte(macro->play_times);
            }
            break;
    }
    return KeySlot{kMacroClass, static_cast<uint8_t>(Low(a.key_code) | flag), count};
}

}  // namespace

KeyTable DefaultKeyTable() {
    KeyTable table{};
    for (size_t slot = 0; slot < std::size(kDefaultSlots); ++slot) {
        std::copy(std::begin(kDefaultSlots[slot]), std::end(kDefaultSlots[slot]), table.begin() + 3 * slot);
    }
    return table;
}

std::optional<KeySlot> EncodeKeyFunction(const KeyAssignment& a, const MacroLookup& macros) {
    for (const FunctionTable& t : kFunctionTables) {
        if (t.type == a.macro_type) {
            return FromTable(t, a.macro_value);
        }
    }
    switch (a.macro_type) {
        case kKeyCombination:
            return KeyCombination(a.macro_value, a.macro_value2);
        case kMacroFunction:
            return MacroSlot(a, macros);
        case kSpecialFunction:
            if (a.macro_value == 1 || a.macro_value == 2) {
                return a.macro_value == 1 ? KeySlot{kSpecialClass, 0x04, 0x00}
                                          : KeySlot{kSpecialClass, 0x01, 0x00};
            }
            return std::nullopt;
        case kFireKey:
            return KeySlot{kFireClass, CountByte(a.macro_value), CountByte(a.macro_value2)};
        case kDisabled:
            return KeySlot{kSpecialClass, 0x00, 0x00};
        default:
            return std::nullopt;
    }
}

KeyTable BuildKeyTable(const std::vector<KeyAssignment>& assignments, const MacroLookup& macros) {
    KeyTable table = DefaultKeyTable();
    for (const KeyAssignment& a : assignments) {
        if (a.fn_layer != 0 || a.key_code < 0 || a.key_code >= kKeySlots) {
            continue;
        }
        if (const std::optional<KeySlot> slot = EncodeKeyFunction(a, macros)) {
            std::copy(slot->begin(), slot->end(), table.begin() + std::ptrdiff_t{3} * a.key_code);
        }
    }
    return table;
}

CommandFrame KeyTableFrame(const KeyTable& table) {
    // 0x0F is what the firmware expects, although 27 bytes follow.
    CommandFrame c{link::MakeFrame(kCmdKeyTable, 0x0F), link::kCommandTransfer};
    std::copy(table.begin(), table.begin() + kKeyTableBytesSent, c.frame.begin() + link::kReqPayload);
    return c;
}

}  // namespace whisker::commands
