/*
 * Translates a macro's stored events into the mouse's 4-byte records and the frames of command
 * 0x08, checks whether the mouse can play them, and pairs presses with releases for the editor.
 * MacroProblem checks a list without encoding it; EncodeMacroForDevice rejects nothing itself, it
 * skips rows of unknown type and clamps delays, and MacroPackets refuses more records than
 * kMaxMacroRecords. PairedEvent and HeldAtEnd both identify a key or button through PressedThing,
 * so they agree with the records on which events touch the same key.
 */
#include "commands/MacroEncoding.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "commands/ConversionTables.h"

namespace whisker::commands {

namespace {

// Each release code is its press code with bit 0x80 set.
constexpr uint8_t kKeyPress = 0x30;
constexpr uint8_t kKeyRelease = 0xB0;
constexpr uint8_t kModifierPress = 0x20;
constexpr uint8_t kModifierRelease = 0xA0;
constexpr uint8_t kButtonPress = 0x10;
constexpr uint8_t kButtonRelease = 0x90;

constexpr int kMaxRecordDelay = 0xFFFF;

void SetDelay(MacroRecord& record, int ms) {
    // Clamped to 1..65535, low byte first: 300 ms gives bytes 0x2C, 0x01, and 0 or a negative sum
    // gives 1 ms.
    const int delay = std::clamp(ms, 1, kMaxRecordDelay);
    record[1] = static_cast<uint8_t>(delay & 0xFF);
    record[2] = static_cast<uint8_t>(delay >> 8);
}

std::optional<MacroRecord> RecordOf(const MacroEvent& e) {
    const bool modifier = IsMacroModifierKey(e.value);
    switch (e.type) {
        case kEventKeyDown:
            // Every record starts with a delay of 1 ms, which stays when no delay row follows it;
            // modifier keys carry their modifier bit, other keys their HID usage.
            return modifier ? MacroRecord{kModifierPress, 1, 0, static_cast<uint8_t>(ModifierBit(e.value))}
                            : MacroRecord{kKeyPress, 1, 0, UsageOfKey(e.value)};
        case kEventKeyUp:
            return modifier ? MacroRecord{kModifierRelease, 1, 0, static_cast<uint8_t>(ModifierBit(e.value))}
                            : MacroRecord{kKeyRelease, 1, 0, UsageOfKey(e.value)};
        case kEventButtonDown:
            // Buttons carry the low byte of their value; delay rows and unknown types make no
            // record.
            return MacroRecord{kButtonPress, 1, 0, static_cast<uint8_t>(e.value & 0xFF)};
        case kEventButtonUp:
            return MacroRecord{kButtonRelease, 1, 0, static_cast<uint8_t>(e.value & 0xFF)};
        default:
            return std::nullopt;
    }
}

bool IsPress(int type) {
    return type == kEventKeyDown || type == kEventButtonDown;
}

bool IsRelease(int type) {
    return type == kEventKeyUp || type == kEventButtonUp;
}

// The key or button an event presses or releases, as the mouse tells them apart: its
// kind (plain key, modifier, button) and the code the record carries.
std::pair<int, int> PressedThing(const MacroEvent& e) {
    if (e.type == kEventButtonDown || e.type == kEventButtonUp) {
        // Kind 2 for buttons, 1 for modifiers, 0 for other keys; the kind keeps a button value and
        // a usage with the same number apart.
        return {2, e.value & 0xFF};
    }
    if (IsMacroModifierKey(e.value)) {
        return {1, ModifierBit(e.value)};
    }
    const int usage = UsageOfKey(e.value);
    // The offset 0x10000 keeps two different keys without a usage from both landing on usage 0 and
    // pairing with each other.
    return {0, usage != 0 ? usage : 0x10000 + e.value};  // a key without one stays itself
}

// The events sharing their time stamp with a press or a release: the editor's pairs.
std::vector<int> PairsByTimeStamp(const std::vector<MacroEvent>& events) {
    // Ordered map from time stamp to the indices of the press and release rows carrying it; delay
    // rows never take part.
    std::map<int, std::vector<size_t>> byStamp;
    for (size_t i = 0; i < events.size(); ++i) {
        if (IsPress(events[i].type) || IsRelease(events[i].type)) {
            byStamp[events[i].delay_time].push_back(i);
        }
    }
    std::vector<int> partner(events.size(), -1);
    for (const auto& [stamp, rows] : byStamp) {
        // Only stamps held by exactly two rows pair; with a third row at the stamp all of them are
        // left to the order-based pairing.
        if (rows.size() != 2) {
            continue;
        }
        const MacroEvent& a = events[rows[0]];
        const MacroEvent& b = events[rows[1]];
        // Down and up may come in either order, but a key row pairs only with a key row and a
        // button row only with a button row, not necessarily the same key. Example: key down at
        // row 2 and key up at row 7, both stamped 5, give partner[2] = 7 and partner[7] = 2.
        const bool keys = (a.type == kEventKeyDown && b.type == kEventKeyUp) ||
                          (a.type == kEventKeyUp && b.type == kEventKeyDown);
        const bool buttons = (a.type == kEventButtonDown && b.type == kEventButtonUp) ||
                             (a.type == kEventButtonUp && b.type == kEventButtonDown);
        if (keys || buttons) {
            partner[rows[0]] = static_cast<int>(rows[1]);
            partner[rows[1]] = static_cast<int>(rows[0]);
        }
    }
    return partner;
}

}  // namespace

int PairedEvent(const std::vector<MacroEvent>& events, size_t index) {
    // The whole list is paired again on every call, one pass over all events per call.
    std::vector<int> partner = PairsByTimeStamp(events);
    // The rest by order: each up event takes the latest open press of its key.
    std::map<std::pair<int, int>, std::vector<size_t>> open;
    for (size_t i = 0; i < events.size(); ++i) {
        const MacroEvent& e = events[i];
        // Rows already paired by time stamp, and delay rows, stay out of the open presses.
        if (partner[i] >= 0 || (!IsPress(e.type) && !IsRelease(e.type))) {
            continue;
        }
        std::vector<size_t>& presses = open[PressedThing(e)];
        if (IsPress(e.type)) {
            presses.push_back(i);
        } else if (!presses.empty()) {
            partner[i] = static_cast<int>(presses.back());
            partner[presses.back()] = static_cast<int>(i);
            presses.pop_back();
        }
    }
    // An index past the end gives -1.
    return index < partner.size() ? partner[index] : -1;
}

std::vector<size_t> HeldAtEnd(const std::vector<MacroEvent>& events) {
    std::map<std::pair<int, int>, size_t> held;  // the key and its last press
    for (size_t i = 0; i < events.size(); ++i) {
        const MacroEvent& e = events[i];
        if (IsPress(e.type)) {
            // A later press of the same key replaces the earlier index, and one release clears the
            // key however many presses came before, so down A, down A, up A leaves nothing held;
            // time-stamp pairs play no part here.
            held[PressedThing(e)] = i;
        } else if (IsRelease(e.type)) {
            held.erase(PressedThing(e));
        }
    }
    std::vector<size_t> presses;
    presses.reserve(held.size());
    for (const auto& [thing, index] : held) {
        presses.push_back(index);
    }
    // The map is ordered by key, so the indices are sorted back into event order.
    std::sort(presses.begin(), presses.end());
    return presses;
}

std::string MacroProblem(const std::vector<MacroEvent>& events) {
    size_t played = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const MacroEvent& e = events[i];
        // The first problem found is returned and the rows after it go unchecked.
        const std::string which = "event " + std::to_string(i + 1);
        switch (e.type) {
            case kEventDelay:
                // Delay rows are checked but not counted; a delay of 0 passes.
                if (e.value < 0) {
                    return which + " is a delay of " + std::to_string(e.value) + " ms";
                }
                continue;
            case kEventKeyDown:
            case kEventKeyUp:
                if (!IsMacroModifierKey(e.value) && UsageOfKey(e.value) == 0) {
                    return which + " is key code " + std::to_string(e.value) +
                           ", which the mouse cannot send";
                }
                break;
            case kEventButtonDown:
            case kEventButtonUp:
                if (std::find(std::begin(kMacroButtons), std::end(kMacroButtons), e.value) ==
                    std::end(kMacroButtons)) {
                    return which + " is mouse button " + std::to_string(e.value) +
                           ", which the mouse does not have";
                }
                break;
            default:
                return which + " has the unknown type " + std::to_string(e.type);
        }
        ++played;
    }
    // The count is checked only after every row has passed, so a bad row is reported before an
    // overlong macro.
    if (played > kMaxMacroRecords) {
        return std::to_string(played) + " key and button events; the mouse holds at most " +
               std::to_string(kMaxMacroRecords) + " in one macro";
    }
    return {};
}

std::vector<MacroRecord> EncodeMacroForDevice(const std::vector<MacroEvent>& events) {
    std::vector<MacroRecord> records;
    // Summed in 64 bits: recorded delays of up to 31 s each must not overflow.
    long long pending = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const MacroEvent& e = events[i];
        if (e.type == kEventDelay) {
            // pending collects every delay row since the last playable record.
            pending += e.value;
            // When the list ends on delay rows their sum goes to the last record, capped at 65535;
            // with no record yet they are dropped.
            if (i + 1 == events.size() && !records.empty()) {
                SetDelay(records.back(), static_cast<int>(std::min<long long>(pending, kMaxRecordDelay)));
            }
            continue;
        }
        // A row of a type the mouse cannot play is skipped whole: the delays around it
        // still belong to the record before it.
        const std::optional<MacroRecord> record = RecordOf(e);
        if (!record) {
            continue;
        }
        if (!records.empty()) {
            // The gathered delays become the delay after the previous record, negatives clamping
            // to 0 here and then to 1 ms in SetDelay. Example: down A, delay 30, delay 40, up A,
            // delay 10 give {0x30, 70, 0, usage} and {0xB0, 10, 0, usage}.
            SetDelay(records.back(), static_cast<int>(std::clamp<long long>(pending, 0, kMaxRecordDelay)));
        }
        // Reset also for the first record, which is how delays before it are dropped.
        pending = 0;
        records.push_back(*record);
    }
    return records;
}

std::optional<std::vector<CommandFrame>> MacroPackets(int keyIndex, const std::vector<MacroRecord>& records) {
    // Refused before building anything, which also keeps the count within 15 packets: 101 records
    // give 1 + 404 = 405 bytes, exactly 15 × 27.
    if (records.size() > kMaxMacroRecords) {
        return std::nullopt;
    }
    std::vector<uint8_t> buffer;
    buffer.reserve(1 + 4 * records.size());
    // Byte 0 of the stream is the button's key index, then each record's 4 bytes in order.
    buffer.push_back(static_cast<uint8_t>(keyIndex & 0xFF));
    for (const MacroRecord& r : records) {
        buffer.insert(buffer.end(), r.begin(), r.end());
    }
    const size_t total = buffer.size();
    // Ceiling division: 40 records make 161 bytes, so 6 packets, the last carrying 26.
    const size_t packets = (total + link::kPayloadSize - 1) / link::kPayloadSize;
    std::vector<CommandFrame> frames;
    // With no records the single packet carries just the key index.
    if (packets <= 1) {
        CommandFrame c{link::MakeFrame(kCmdMacroData, static_cast<uint8_t>(total)), link::kCommandTransfer};
        std::memcpy(c.frame.data() + link::kReqPayload, buffer.data(), total);
        frames.push_back(c);
        return frames;
    }
    // Later packets start from the previous one: past its length byte the tail of the
    // previous packet stays in place, as the firmware has always received it.
    link::ReportFrame frame = link::MakeFrame(kCmdMacroData, 0);
    for (size_t i = 0; i < packets; ++i) {
        const size_t offset = i * link::kPayloadSize;
        const size_t length = std::min(link::kPayloadSize, total - offset);
        // High nibble is the packet's index, low nibble the packet count: the third of 6 packets
        // is 0x26.
        frame[link::kReqPacket] = static_cast<uint8_t>(i * 16 + packets);
        frame[link::kReqLength] = static_cast<uint8_t>(length);
        std::memcpy(frame.data() + link::kReqPayload, buffer.data() + offset, length);
        frames.push_back(CommandFrame{frame, link::kCommandTransfer});
    }
    return frames;
}

}  // namespace whisker::commands
