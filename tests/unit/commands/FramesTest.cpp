/*
 * Checks the bytes of the command frames sent to the mouse. Each frame has byte 0 zero, then a
 * header of command, status, packet field and length, then the payload from byte 5. The settings
 * frames encode DPI stages, report rate, stage colours, sensor and power options, reset and
 * lighting. The key table builds one 3-byte slot per key from stored assignments, and the macro
 * lookup supplies macros. Macro events turn into 4-byte device records, with delays folded in.
 * Those records are packed into numbered packets, and helpers pair each press with its release and
 * find keys still held at the end.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "commands/KeyTable.h"
#include "commands/MacroEncoding.h"
#include "commands/SettingsFrames.h"

namespace whisker::commands {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Copies the half-open range [from, to) of a frame.
std::vector<uint8_t> Bytes(const link::ReportFrame& f, size_t from, size_t to) {
    return std::vector<uint8_t>(f.begin() + static_cast<long>(from), f.begin() + static_cast<long>(to));
}

// Header bytes 1 to 4: command, status, packet field, length byte.
std::vector<uint8_t> Header(const CommandFrame& c) {
    return Bytes(c.frame, 1, 5);
}

// The limits are sensor 17, 50..24000. The stage byte 0x24 carries the stage argument 2 in the
// high nibble and the count 4 in the low nibble. Each stage is sent as two identical 16-bit codes,
// low byte first. Values above the maximum are clamped to 24000 (code 232), and values below the
// minimum to 50 (code 1).
TEST(SettingsFramesTest, DpiStagesCarryStageByteAndClampedCodes) {
    const DpiLimits limits{17, 50, 24000};
    const CommandFrame c = DpiStagesFrame(2, 4, {800, 1600, 24000, 30000, 10, 12000}, limits);
    EXPECT_EQ(c.transfer, 33u);
    EXPECT_THAT(Header(c), ElementsAre(0x03, 0x00, 0x01, 0x25));
    EXPECT_EQ(c.frame[5], 0x24);
    EXPECT_THAT(Bytes(c.frame, 6, 30),
                ElementsAre(16, 0, 16, 0, 32, 0, 32, 0, 0xE8, 0, 0xE8, 0,  // 800, 1600, 24000
                            0xE8, 0, 0xE8, 0,                              // above the maximum
                            1, 0, 1, 0,                                    // below the minimum
                            220, 0, 220, 0));
    // Six stages take bytes 6..29, and the bytes after them stay zero.
    EXPECT_THAT(Bytes(c.frame, 30, 33), ElementsAre(0, 0, 0));
}

// transfer is the number of bytes sent, either 65 or 33. A multi-byte value keeps only its low
// bytes: report rate 0x110 is sent as 0x10. Colours are sent as 3 bytes each, low byte first, so
// 0x1ABCDEF loses its top bits.
TEST(SettingsFramesTest, FixedLayoutCommands) {
    struct Case {
        const char* name;
        CommandFrame command;
        size_t transfer;
        std::vector<uint8_t> header;
        std::vector<uint8_t> payload;  // from byte 5
    };
    const Case cases[] = {
        {"report rate", ReportRateFrame(0x110), 65, {0x02, 0, 1, 0x01}, {0x10, 0}},
        {"colours",
         DpiColoursFrame({0xFF, 0x00FF00, 0xFF0000, 0x123456, 0, 0x1ABCDEF}),
         65,
         {0x04, 0, 1, 0x12},
         {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0x56, 0x34, 0x12, 0, 0, 0, 0xEF, 0xCD, 0xAB, 0}},
        {"sensor options", SensorOptionsFrame(2, 0x0C), 65, {0x06, 0, 1, 0x05}, {2, 1, 1, 0, 0, 0}},
        {"sensor option 0x08 only", SensorOptionsFrame(1, 0x08 | 0x10), 65, {0x06, 0, 1, 0x05}, {1, 1, 0, 0}},
        {"power options", PowerOptionsFrame(30, 1, 0, 8), 65, {0x07, 0, 1, 0x04}, {30, 1, 0, 8, 0}},
        {"factory reset", FactoryResetFrame(), 33, {0x0F, 0, 1, 0x01}, {0xFF, 0}},
        {"lighting control", LightingControlFrame(), 33, {0x0E, 0, 1, 0x04}, {0x42, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.command.transfer, c.transfer);
        EXPECT_EQ(c.command.frame[0], 0);
        EXPECT_EQ(Header(c.command), c.header);
        EXPECT_EQ(Bytes(c.command.frame, 5, 5 + c.payload.size()), c.payload);
    }
}

// Byte 6 packs brightness 3 in the high nibble and speed 2 in the low nibble, giving 0x32. The
// colour values 0x010203 * (i + 1) make every colour byte distinct.
TEST(SettingsFramesTest, LightingLayoutByMode) {
    LightSetting light;
    light.brightness = 3;
    light.speed = 2;
    for (int i = 0; i < kLightColourCount; ++i) {
        light.color_value[i] = 0x010203 * (i + 1);
    }
    struct Case {
        int mode;
        uint8_t length;
        size_t bytes;  // payload bytes that are not 0 by layout
    };
    // The length byte depends on the mode. Modes 0, 4 and 5 send only mode and level (2 bytes).
    // Mode 1 adds one byte and mode 3 adds one colour (5 bytes).
    for (const Case& c : {Case{0, 2, 2}, Case{1, 3, 3}, Case{3, 5, 5}, Case{4, 2, 2}, Case{5, 2, 2}}) {
        light.mode = c.mode;
        const std::optional<CommandFrame> f = LightingFrame(light);
        ASSERT_TRUE(f) << c.mode;
        EXPECT_EQ(f->frame[4], c.length) << c.mode;
        EXPECT_EQ(f->frame[5], c.mode);
        EXPECT_EQ(f->frame[6], 0x32);
        // Every byte after the mode's payload, up to byte 31, must be zero.
        for (size_t i = 5 + c.bytes; i < 32; ++i) {
            EXPECT_EQ(f->frame[i], 0) << "mode " << c.mode << " byte " << i;
        }
    }
    light.mode = 3;
    // Mode 3's colour 0x010203 is sent low byte first.
    EXPECT_THAT(Bytes(LightingFrame(light)->frame, 7, 10), ElementsAre(0x03, 0x02, 0x01));

    // Seven colours: 24 payload bytes, 2, level, 7, then 21 colour bytes.
    light.mode = 2;
    // Mode 2 sends seven colours in 24 payload bytes, each colour i as bytes 3i, 2i, i.
    const CommandFrame seven = *LightingFrame(light);
    EXPECT_THAT(Header(seven), ElementsAre(0x05, 0, 1, 0x18));
    EXPECT_THAT(Bytes(seven.frame, 5, 8), ElementsAre(2, 0x32, 7));
    std::vector<uint8_t> colours;
    for (int i = 1; i <= 7; ++i) {
        colours.insert(colours.end(),
                       {static_cast<uint8_t>(3 * i), static_cast<uint8_t>(2 * i), static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(Bytes(seven.frame, 8, 29), colours);
    EXPECT_EQ(seven.frame[29], 0);

    light.mode = 6;
    EXPECT_FALSE(LightingFrame(light)) << "an unknown mode is not sent";
}

// BuildKeyTable with no assignments and no macros gives the default table, which starts at frame
// byte 5. WriteChecksum has to run before the comparison because byte 32 holds the checksum.
TEST(KeyTableTest, DefaultFrameIsByteExact) {
    CommandFrame c = KeyTableFrame(BuildKeyTable({}, {}));
    link::WriteChecksum(c.frame);
    EXPECT_EQ(c.transfer, 33u);
    EXPECT_THAT(Bytes(c.frame, 0, 23),
                ElementsAre(0x00, 0x09, 0x00, 0x01, 0x0F, 0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04,
                            0x00, 0x10, 0x08, 0x00, 0x10, 0x10, 0x00, 0x40, 0x01, 0x00));
    EXPECT_THAT(Bytes(c.frame, 23, 32), ElementsAreArray(std::vector<uint8_t>(9, 0)));
    EXPECT_EQ(c.frame[32], 0xB0);
}

KeyAssignment Assign(int key, int type, int value, int value2 = 0) {
    KeyAssignment a;
    a.key_code = key;
    a.macro_type = type;
    a.macro_value = value;
    a.macro_value2 = value2;
    return a;
}

// The lookup returns the macro with the matching id, or nullopt. Id 99 matches none, so that
// assignment keeps the key's default slot.
TEST(KeyTableTest, FunctionEncodings) {
    Macro once;
    once.macro_id = 7;
    once.play_type = 1;
    Macro counted;
    counted.macro_id = 8;
    counted.play_type = 0;
    counted.play_times = 300;
    Macro hold;
    hold.macro_id = 9;
    hold.play_type = 2;
    const MacroLookup macros = [&](int id) -> std::optional<Macro> {
        for (const Macro& m : {once, counted, hold}) {
            if (m.macro_id == id) {
                return m;
            }
        }
        return std::nullopt;
    };
    struct Case {
        KeyAssignment a;
        std::optional<KeySlot> slot;
    };
    // For type 4 on key 3, the second slot byte keeps 3 in its low nibble for all three macros.
    // The high nibble changes with the macro's play type (0x13, 0x23, 0x43). Types 7 and 4 cap
    // counts at 0xFF, and value 1000 is sent as 0xFF.
    const Case cases[] = {
        {Assign(0, 1, 2), KeySlot{0x10, 0x04, 0x00}},
        {Assign(0, 1, 4), KeySlot{0x30, 0x32, 0x03}},
        {Assign(0, 1, 8), KeySlot{0x20, 0xFF, 0x00}},
        {Assign(0, 1, 10), KeySlot{0x10, 0x00, 0xF6}},
        {Assign(0, 1, 77), KeySlot{0x10, 0x00, 0x00}},
        {Assign(0, 2, 0xE1, 0), KeySlot{0x70, 0x02, 0x00}},     // left Shift alone
        {Assign(0, 2, 0x06, 0x01), KeySlot{0x70, 0x01, 0x06}},  // Ctrl + C
        {Assign(0, 2, 0xE1, 0x01), KeySlot{0x70, 0x01, 0x02}},
        {Assign(0, 3, 1), KeySlot{0x80, 0x83, 0x01}},
        {Assign(0, 3, 8), KeySlot{0x80, 0xE2, 0x00}},
        {Assign(0, 3, 9), KeySlot{0x80, 0x00, 0x00}},
        {Assign(3, 4, 7), KeySlot{0x90, 0x13, 0x00}},
        {Assign(3, 4, 8), KeySlot{0x90, 0x23, 0xFF}},  // 300 plays are sent as 255
        {Assign(3, 4, 9), KeySlot{0x90, 0x43, 0x00}},
        {Assign(3, 4, 99), std::nullopt},  // no such macro: default kept
        {Assign(0, 5, 1), KeySlot{0x40, 0x02, 0x00}},
        {Assign(0, 5, 4), KeySlot{0x40, 0x00, 0x00}},
        {Assign(0, 6, 1), KeySlot{0x60, 0x04, 0x00}},
        {Assign(0, 6, 3), std::nullopt},
        {Assign(0, 7, 40, 5), KeySlot{0x30, 40, 5}},
        {Assign(0, 7, 40, 1000), KeySlot{0x30, 40, 0xFF}},
        {Assign(0, 8, 5), KeySlot{0x80, 0x23, 0x02}},
        {Assign(0, 8, 11), KeySlot{0x70, 0x01, 0x1B}},
        {Assign(0, 8, 12), KeySlot{0x80, 0x00, 0x00}},
        {Assign(0, 9, 123), KeySlot{0x60, 0x00, 0x00}},
        {Assign(0, 10, 1), std::nullopt},
    };
    // A nullopt result means the assignment does not change the key's default slot.
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeKeyFunction(c.a, macros), c.slot)
            << "type " << c.a.macro_type << " value " << c.a.macro_value;
    }
}

// The row for key k lands at table bytes 3k..3k+2, so key 20 fills bytes 60..62. Key 21 would
// start at byte 63 and key -1 lies below 0, so both are skipped. Key 5's type 10 encodes to
// nothing, so the default 0x40 0x01 0x00 stays.
TEST(KeyTableTest, RowsLandInTheirSlotsAndOutOfRangeRowsAreSkipped) {
    const KeyTable t = BuildKeyTable(
        {Assign(1, 3, 1), Assign(20, 9, 0), Assign(21, 9, 0), Assign(-1, 9, 0), Assign(5, 10, 0)}, {});
    EXPECT_THAT(std::vector<uint8_t>(t.begin() + 3, t.begin() + 6), ElementsAre(0x80, 0x83, 0x01));
    EXPECT_THAT(std::vector<uint8_t>(t.begin() + 60, t.begin() + 63), ElementsAre(0x60, 0, 0));
    EXPECT_THAT(std::vector<uint8_t>(t.begin() + 15, t.begin() + 18), ElementsAre(0x40, 0x01, 0x00));
    EXPECT_EQ(t[63], 0);
    EXPECT_EQ(t[64], 0);
}

MacroEvent Event(int type, int value) {
    MacroEvent e;
    e.type = type;
    e.value = value;
    return e;
}

// A record is type, delay low byte, delay high byte, then code. Presses use 0x30, modifiers 0x20
// and buttons 0x10, and a release adds 0x80. Delays add up onto the previous record: 300 + 400 =
// 700 = 0x02BC. A record that gets no delay takes 1 ms.
TEST(MacroEncodingTest, DelaysFoldIntoThePreviousRecord) {
    using R = MacroRecord;
    struct Case {
        const char* name;
        std::vector<MacroEvent> events;
        std::vector<R> records;
    };
    const Case cases[] = {
        {"key with pause",
         {Event(kEventKeyDown, 'A'), Event(kEventDelay, 100), Event(kEventKeyUp, 'A')},
         {R{0x30, 100, 0, 0x04}, R{0xB0, 1, 0, 0x04}}},
        {"trailing delay",
         {Event(kEventKeyDown, 'A'), Event(kEventDelay, 100), Event(kEventKeyUp, 'A'),
          Event(kEventDelay, 20)},
         {R{0x30, 100, 0, 0x04}, R{0xB0, 20, 0, 0x04}}},
        {"delays add up",
         {Event(kEventKeyDown, 'A'), Event(kEventDelay, 300), Event(kEventDelay, 400),
          Event(kEventKeyUp, 'A')},
         {R{0x30, 0xBC, 0x02, 0x04}, R{0xB0, 1, 0, 0x04}}},
        {"modifiers",
         {Event(kEventKeyDown, 0xA0), Event(kEventKeyUp, 0xA0), Event(kEventKeyDown, 0x5B),
          Event(kEventKeyUp, 0x5B)},
         {R{0x20, 1, 0, 0x02}, R{0xA0, 1, 0, 0x02}, R{0x20, 1, 0, 0x08}, R{0xA0, 1, 0, 0x08}}},
        {"right Windows and Application are plain keys",
         {Event(kEventKeyDown, 0x5C), Event(kEventKeyUp, 0x5D)},
         {R{0x30, 1, 0, 0xE7}, R{0xB0, 1, 0, 0x65}}},
        {"buttons",
         {Event(kEventButtonDown, 0x104), Event(kEventButtonUp, 4)},
         {R{0x10, 1, 0, 4}, R{0x90, 1, 0, 4}}},
        {"zero delay becomes 1 ms; leading delay dropped",
         {Event(kEventDelay, 50), Event(kEventKeyDown, 'B'), Event(kEventDelay, 0), Event(kEventKeyUp, 'B')},
         {R{0x30, 1, 0, 0x05}, R{0xB0, 1, 0, 0x05}}},
        {"rows of unknown types are skipped",
         {Event(kEventKeyDown, 'B'), Event(kEventDelay, 40), Event(99, 0), Event(kEventDelay, 7),
          Event(kEventKeyUp, 'B')},
         {R{0x30, 47, 0, 0x05}, R{0xB0, 1, 0, 0x05}}},
        {"delays beyond 16 bits are held at the most the record holds",
         {Event(kEventKeyDown, 'B'), Event(kEventDelay, 31000), Event(kEventDelay, 31000),
          Event(kEventDelay, 31000), Event(kEventKeyUp, 'B')},
         {R{0x30, 0xFF, 0xFF, 0x05}, R{0xB0, 1, 0, 0x05}}},
        {"only delays", {Event(kEventDelay, 10), Event(kEventDelay, 20)}, {}},
    };
    // Delays before the first record have nothing to fold into and are dropped, so a list with
    // only delays encodes to no records.
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeMacroForDevice(c.events), c.records) << c.name;
    }
}

// Presses, releases and delays with their time stamps, for the pairing.
std::vector<MacroEvent> Stamped(const std::vector<std::tuple<int, int, int>>& rows) {
    std::vector<MacroEvent> events;
    for (const auto& [type, value, stamp] : rows) {
        events.push_back(Event(type, value));
        events.back().delay_time = stamp;
    }
    return events;
}

// PairedEvent returns the index of the partner row, or -1. A stamp shared by exactly two rows
// pairs them even when they are apart or their keys differ. Otherwise a release pairs with the
// latest open press of the same event kind and value.
TEST(MacroPairsTest, APressAndItsReleaseArePairedByTheirStampElseByOrder) {
    constexpr int kDown = kEventKeyDown;
    constexpr int kUp = kEventKeyUp;
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int>> rows;
        std::vector<int> partners;  // of each row
    };
    const Case cases[] = {
        {"recorded: stamps of their own, paired by order",
         {{kDown, 'A', 7}, {kEventDelay, 20, 8}, {kUp, 'A', 9}},
         {2, -1, 0}},
        {"the same key pressed twice: each release takes the latest open press",
         {{kDown, 'A', 1}, {kDown, 'A', 2}, {kUp, 'A', 3}, {kUp, 'A', 4}},
         {3, 2, 1, 0}},
        {"an inserted pair stays one when moved apart, and when its keys differ",
         {{kUp, 'A', 5}, {kDown, 'B', 6}, {kDown, 'C', 5}, {kUp, 'B', 9}},
         {2, 3, 0, 1}},
        {"a stamp three rows share pairs nothing by itself",
         {{kDown, 'A', 0}, {kUp, 'B', 0}, {kUp, 'A', 0}},
         {2, -1, 0}},
        {"a release with no press before it, a key and a button of one value",
         {{kUp, 'A', 1}, {kDown, 'A', 2}, {kEventButtonDown, 1, 3}, {kUp, 1, 4}},
         {-1, -1, -1, -1}},
        {"buttons pair as keys do", {{kEventButtonDown, 4, 1}, {kEventButtonUp, 4, 2}}, {1, 0}},
    };
    for (const Case& c : cases) {
        const std::vector<MacroEvent> events = Stamped(c.rows);
        std::vector<int> partners;
        for (size_t i = 0; i < events.size(); ++i) {
            partners.push_back(PairedEvent(events, i));
        }
        EXPECT_EQ(partners, c.partners) << c.name;
    }
}

// HeldAtEnd lists the indices of presses that no later release of the same kind and value lets go.
// A key up with a button's value does not release the button.
TEST(MacroPairsTest, AKeyWhoseLastEventIsAPressIsHeldAtTheEnd) {
    constexpr int kDown = kEventKeyDown;
    constexpr int kUp = kEventKeyUp;
    constexpr int kLeftCtrl = 0xA2;
    struct Case {
        const char* name;
        std::vector<std::tuple<int, int, int>> rows;
        std::vector<size_t> held;
    };
    const Case cases[] = {
        {"pressed and released", {{kDown, 'A', 1}, {kEventDelay, 10, 2}, {kUp, 'A', 3}}, {}},
        {"pressed only", {{kDown, 'A', 1}, {kEventDelay, 10, 2}}, {0}},
        {"the release of another key", {{kDown, 'A', 1}, {kUp, 'C', 1}}, {0}},
        {"released before it is pressed", {{kUp, 'A', 1}, {kDown, 'A', 2}}, {1}},
        {"pressed twice, one release lets go", {{kDown, 'A', 1}, {kDown, 'A', 2}, {kUp, 'A', 3}}, {}},
        {"a modifier and a button",
         {{kDown, kLeftCtrl, 1}, {kEventButtonDown, 2, 2}, {kDown, 'A', 3}, {kUp, 'A', 4}},
         {0, 1}},
        {"a button released as a key is not released", {{kEventButtonDown, 1, 1}, {kUp, 1, 2}}, {0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeldAtEnd(Stamped(c.rows)), c.held) << c.name;
    }
}

// Seven 4-byte records make a buffer of 29 bytes: 28 for the records and one more in front. Byte 4
// counts the buffer bytes in a packet, at most 27, so the first packet carries 27 and the second
// 2. Byte 5 of the first packet is the macro id 3.
TEST(MacroPacketsTest, SevenRecordsTakeTwoPackets) {
    std::vector<MacroRecord> records;
    for (uint8_t i = 0; i < 7; ++i) {
        records.push_back({0x30, 1, 0, static_cast<uint8_t>(4 + i)});
    }
    const auto packets = MacroPackets(3, records);
    ASSERT_TRUE(packets);
    ASSERT_EQ(packets->size(), 2u);
    const link::ReportFrame& first = (*packets)[0].frame;
    const link::ReportFrame& second = (*packets)[1].frame;
    EXPECT_THAT(Bytes(first, 1, 6), ElementsAre(0x08, 0x00, 0x02, 27, 3));
    // The second packet's byte 3 differs from the first's: 0x12 instead of 0x02.
    EXPECT_THAT(Bytes(second, 1, 5), ElementsAre(0x08, 0x00, 0x12, 2));
    // Bytes 27 and 28 of the buffer: the last two bytes of the seventh record.
    EXPECT_THAT(Bytes(second, 5, 7), ElementsAre(0x00, 0x0A));
    // The rest of the second packet still holds the first packet's bytes.
    EXPECT_EQ(Bytes(second, 7, 32), Bytes(first, 7, 32));
}

// Six records make 25 buffer bytes, which fit in one packet.
TEST(MacroPacketsTest, SinglePacketAndTheLimit) {
    const auto one = MacroPackets(2, std::vector<MacroRecord>(6, MacroRecord{0x10, 1, 0, 1}));
    ASSERT_TRUE(one);
    ASSERT_EQ(one->size(), 1u);
    EXPECT_THAT(Bytes((*one)[0].frame, 1, 6), ElementsAre(0x08, 0, 0x01, 25, 2));

    // kMaxMacroRecords fills 15 packets, the last of them full with 27 bytes. One record more
    // makes MacroPackets return nullopt rather than add packets.
    const auto most = MacroPackets(0, std::vector<MacroRecord>(kMaxMacroRecords, MacroRecord{0x10, 1, 0, 1}));
    ASSERT_TRUE(most);
    EXPECT_EQ(most->size(), 15u);
    EXPECT_EQ(most->back().frame[3], 0xEF);
    EXPECT_EQ(most->back().frame[4], 27);
    EXPECT_FALSE(MacroPackets(0, std::vector<MacroRecord>(kMaxMacroRecords + 1, MacroRecord{0x10, 1, 0, 1})));
}

}  // namespace
}  // namespace whisker::commands
