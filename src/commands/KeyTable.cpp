/*
 * Turns a button's key assignments into the three-byte slots of the key table and packs the table
 * into a frame. BuildKeyTable starts from DefaultKeyTable and overwrites slots through
 * EncodeKeyFunction. That function encodes key combinations, macros, fire keys and disabled
 * buttons itself and hands every other function type to the button-function catalogue.
 * KeyTableFrame then sends only the first nine slots.
 */
#include "commands/KeyTable.h"

#include <algorithm>
#include <iterator>

#include "commands/ButtonFunctions.h"
#include "commands/ConversionTables.h"

namespace whisker::commands {

namespace {

// Function classes in byte 0 of a slot.
constexpr uint8_t kFireClass = 0x30;
constexpr uint8_t kSpecialClass = 0x60;
constexpr uint8_t kKeyClass = 0x70;
constexpr uint8_t kMacroClass = 0x90;

// One row per slot from slot 0 on, copied to byte 3 × row; the table's remaining bytes stay zero.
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

KeySlot KeyCombination(int usage, int modifiers) {
    // Only with no modifiers held and a usage in the modifier range 0xE0 to 0xE7; otherwise byte 1
    // gets the modifier mask and byte 2 ModifierBit of the usage.
    if (modifiers == 0 && usage >= 0xE0 && usage <= 0xE7) {
        // A modifier alone travels in the modifier byte.
        return {kKeyClass, Low(ModifierBit(usage)), 0x00};
    }
    return {kKeyClass, Low(modifiers), Low(ModifierBit(usage))};
}

std::optional<KeySlot> MacroSlot(const KeyAssignment& a, const MacroLookup& macros) {
    // An empty lookup counts as a missing macro, so the slot keeps whatever it held.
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
        // Any other play type repeats the macro play_times times, clamped to 255; fewer than one
        // leaves flag and count at 0.
        default:
            if (macro->play_times >= 1) {
                flag = 0x20;
                count = CountByte(macro->play_times);
            }
            break;
    }
    // Byte 1 is the button's own key code with the play flag OR-ed in: key_code 3, play type 0 and
    // 300 plays give {0x90, 0x23, 255}.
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
    switch (a.macro_type) {
        case kKeyCombination:
            return KeyCombination(a.macro_value, a.macro_value2);
        case kMacroFunction:
            return MacroSlot(a, macros);
        case kFireKey:
            return KeySlot{kFireClass, CountByte(a.macro_value), CountByte(a.macro_value2)};
        case kDisabled:
            return KeySlot{kSpecialClass, 0x00, 0x00};
        default:
            break;
    }
    // The functions of a menu: their own slot, else their family's slot for other values.
    if (const ButtonFunctionEntry* entry = FindButtonFunction(a.macro_type, a.macro_value)) {
        return entry->slot;
    }
    if (const ButtonFunctionFamily* family = FamilyOfType(a.macro_type)) {
        return family->otherValue;
    }
    return std::nullopt;
}

KeyTable BuildKeyTable(const std::vector<KeyAssignment>& assignments, const MacroLookup& macros) {
    KeyTable table = DefaultKeyTable();
    for (const KeyAssignment& a : assignments) {
        // Only layer 0 and key codes 0 to 20 are applied; key code 20 writes bytes 60 to 62.
        if (a.fn_layer != 0 || a.key_code < 0 || a.key_code >= kKeySlots) {
            continue;
        }
        // A later row for the same slot overwrites an earlier one; a row that encodes to nothing
        // leaves the slot as the earlier rows or the defaults left it.
        if (const std::optional<KeySlot> slot = EncodeKeyFunction(a, macros)) {
            std::copy(slot->begin(), slot->end(), table.begin() + 3 * a.key_code);
        }
    }
    return table;
}

CommandFrame KeyTableFrame(const KeyTable& table) {
    // 0x0F is what the firmware expects, although 27 bytes follow.
    CommandFrame c{link::MakeFrame(kCmdKeyTable, 0x0F), link::kCommandTransfer};
    // Only bytes 0 to 26, slots 0 to 8, go out; slots 9 to 20 are built but not sent.
    std::copy(table.begin(), table.begin() + kKeyTableBytesSent, c.frame.begin() + link::kReqPayload);
    return c;
}

}  // namespace whisker::commands
