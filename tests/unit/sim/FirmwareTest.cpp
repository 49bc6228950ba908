/*
 * Checks the simulated mouse firmware at two levels. CheckFrame judges a raw request frame by
 * itself and returns one FrameStatus. VirtualMouse executes frames against its settings and
 * answers with a Report whose byte 1 is the status and whose read data starts at byte 4. Every
 * frame comes from test::Request, so the checksum is valid unless a case edits bytes afterwards.
 * Each fixture test starts from a fresh mouse, while the refusal table builds a new mouse for
 * every case.
 */
#include <gtest/gtest.h>

#include "SimFrames.h"
#include "sim/FrameRules.h"
#include "sim/VirtualMouse.h"

namespace whisker::sim {
namespace {

using test::Request;

// The four kStatusOk cases prove the checker accepts well-formed frames, so the refusals that
// follow are not a blanket reject. The packet byte holds a zero-based index in its high nibble and
// a count in its low nibble: 0x13 is index 1 of 3, while 0x22 has index 2 with a count of 2 and is
// past the end. The length byte is a per-command code, not the payload size: dpi takes 0x25 but
// refuses 25.
TEST(FrameRulesTest, ChecksEveryFieldTheFirmwareChecks) {
    struct Case {
        const char* name;
        std::vector<uint8_t> frame;
        FrameStatus status;
    };
    std::vector<Case> cases = {
        {"report rate", Request(0x02, 0x01, 0x01, {3}, 65), kStatusOk},
        {"dpi stages", Request(0x03, 0x01, 0x25, {0x24, 16, 0, 16, 0}), kStatusOk},
        {"read", Request(0x13, 0x00, 0x00), kStatusOk},
        {"macro packet 2 of 3", Request(0x08, 0x13, 27), kStatusOk},
        {"short transfer", Request(0x02, 0x01, 0x01, {3}, 33), kStatusBadTransfer},
        {"long transfer of a short command", Request(0x09, 0x01, 0x0F, {}, 65), kStatusBadTransfer},
        {"dpi length as the payload size", Request(0x03, 0x01, 25), kStatusBadLength},
        {"key table length", Request(0x09, 0x01, 27), kStatusBadLength},
        {"packet field 0 on a setting", Request(0x07, 0x00, 0x04, {}, 65), kStatusBadPacket},
        {"read sent as a single packet", Request(0x10, 0x01, 0x00), kStatusBadPacket},
        {"macro packet index past count", Request(0x08, 0x22, 27), kStatusBadPacket},
        {"unknown command", Request(0x30, 0x01, 0x00), kStatusUnknownCommand},
    };
    // These cases are built separately because they need a byte changed after Request has written
    // a valid checksum.
    std::vector<uint8_t> badSum = Request(0x02, 0x01, 0x01, {3}, 65);
    // Flipping one bit at byte 32 of a 65-byte rate request must be reported as a checksum
    // mismatch.
    badSum[32] ^= 1;
    cases.push_back({"checksum", badSum, kStatusBadChecksum});
    std::vector<uint8_t> tail = Request(0x02, 0x01, 0x01, {3}, 65);
    // A nonzero byte at 50, past the checksum of a 65-byte transfer, makes the whole transfer bad
    // rather than being ignored.
    tail[50] = 1;
    cases.push_back({"bytes past the checksum", tail, kStatusBadTransfer});
    std::vector<uint8_t> status = Request(0x02, 0x01, 0x01, {3}, 65);
    // Request leaves byte 2 at zero; setting it is expected to come back as a header fault.
    status[2] = 1;
    cases.push_back({"status byte set", status, kStatusBadHeader});
    std::vector<uint8_t> numbered = Request(0x02, 0x01, 0x01, {3}, 65);
    // Byte 0 is the report number, which Request leaves at 0; a 5 there is also a header fault.
    numbered[0] = 5;
    cases.push_back({"report number", numbered, kStatusBadHeader});
    // The case name goes into the failure message, so a mismatch names the rule that broke.
    for (const Case& c : cases) {
        EXPECT_EQ(CheckFrame(c.frame.data(), c.frame.size()), c.status) << c.name;
    }
}

// The fixture holds one VirtualMouse whose identity fields reappear in the information reply. Send
// passes the vector's own size, so that size is the transfer length the firmware checks.
class VirtualMouseTest : public ::testing::Test {
protected:
    Report Send(const std::vector<uint8_t>& frame) { return mouse.Execute(frame.data(), frame.size()); }

    // The fourth identity field, 0x20, is the value the refusal table further down passes as its
    // capability byte.
    VirtualMouse mouse{MouseIdentity{"WKM1", 0x0105, 17, 0x20}};
};

TEST_F(VirtualMouseTest, InformationReplyLayout) {
    mouse.BatteryState() = Battery{2, 55};
    // The third argument to Execute shows up at byte 14 of the reply; 33 is the transfer length of
    // a read.
    const Report r = mouse.Execute(Request(0x10, 0, 0).data(), 33, 1);
    // Expected bytes: command 0x10, then the status and two zero bytes, then the id, then 0x0105
    // low byte first (0x05, 0x01), then 17 and 0x20, then battery 2 and 55 as set above, then the
    // 1 passed in.
    const std::vector<uint8_t> head(r.begin(), r.begin() + 15);
    EXPECT_EQ(head,
              (std::vector<uint8_t>{0x10, 0, 0, 0, 'W', 'K', 'M', '1', 0x05, 0x01, 17, 0x20, 2, 55, 1}));
    // Command 0x20 returns the same 0x0105 in the other byte order: 0x01 at byte 4, then 0x05.
    const Report v = Send(Request(0x20, 0, 0));
    EXPECT_EQ(v[4], 0x01);
    EXPECT_EQ(v[5], 0x05);
}

TEST_F(VirtualMouseTest, SettingsWrittenAreReadBack) {
    // Each write's status byte must be 0, or the read-backs below would compare against factory
    // values.
    EXPECT_EQ(Send(Request(0x02, 1, 1, {4}, 65))[1], 0);
    std::vector<uint8_t> dpi = {0x24};
    // Six stages of four bytes after the stage byte 0x24 make 25 payload bytes. Stage values run
    // 0xE8, 0xE7, and so on, so a shifted read-back would not match.
    for (int i = 0; i < 6; ++i) {
        dpi.insert(dpi.end(), {static_cast<uint8_t>(0xE8 - i), 0x00, static_cast<uint8_t>(0xE8 - i), 0x00});
    }
    EXPECT_EQ(Send(Request(0x03, 1, 0x25, dpi))[1], 0);
    EXPECT_EQ(Send(Request(0x06, 1, 5, {2, 1, 0}, 65))[1], 0);
    // Command 0x12 reads back the rate code 4 that was written first.
    EXPECT_EQ(Send(Request(0x12, 0, 0))[4], 4);
    // Only the stage byte and the first stage are compared: reply bytes 4 to 8 against dpi[0..4].
    const Report stages = Send(Request(0x13, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(stages.begin() + 4, stages.begin() + 9),
              std::vector<uint8_t>(dpi.begin(), dpi.begin() + 5));
    // The three bytes written with command 0x06 come back from 0x16 at bytes 4 to 6.
    const Report sensor = Send(Request(0x16, 0, 0));
    EXPECT_EQ(std::vector<uint8_t>(sensor.begin() + 4, sensor.begin() + 7), (std::vector<uint8_t>{2, 1, 0}));
}

TEST_F(VirtualMouseTest, LightingLengthFollowsTheMode) {
    struct Case {
        uint8_t mode;
        uint8_t length;
        uint8_t status;
    };
    // Each lighting mode needs its own length byte: 2 for modes 0, 4 and 5, 3 for mode 1, and 5
    // for mode 3. Mode 1 sent with length 2 is a length fault. Mode 6 is a payload fault, so the
    // mode value is checked as well as the length.
    for (const Case c : {Case{0, 2, 0}, Case{1, 3, 0}, Case{3, 5, 0}, Case{4, 2, 0}, Case{5, 2, 0},
                         Case{1, 2, kStatusBadLength}, Case{6, 2, kStatusBadPayload}}) {
        EXPECT_EQ(Send(Request(0x05, 1, c.length, {c.mode, 0x45, 0}, 65))[1], c.status) << int(c.mode);
    }
    // Mode 2 carries 21 colour bytes after mode, 0x45 and 7. That is 3 + 21 = 24 bytes, which is
    // the length byte 0x18 sent below.
    std::vector<uint8_t> wave = {2, 0x45, 7};
    for (int i = 0; i < 21; ++i) {
        wave.push_back(static_cast<uint8_t>(i + 1));
    }
    EXPECT_EQ(Send(Request(0x05, 1, 0x18, wave, 65))[1], 0);
    // Payload byte i + 1 lands at light_colours[i], so the 21st colour, value 21, sits at index
    // 20.
    EXPECT_EQ(mouse.Settings().light_colours[20], 21);
    // Read-back command 0x15 returns the mode and the 0x45 byte at bytes 4 and 5.
    const Report r = Send(Request(0x15, 0, 0));
    EXPECT_EQ(r[4], 2);
    EXPECT_EQ(r[5], 0x45);
}

TEST_F(VirtualMouseTest, MacroPacketsAreReassembledPerKey) {
    // Seven events: key index and 28 event bytes = 29 bytes in two packets (27 + 2).
    std::vector<uint8_t> buffer = {3};
    for (uint8_t i = 0; i < 28; ++i) {
        buffer.push_back(i);
    }
    // Packet 0x02, the first of two, carries buffer[0..26]: key 3 followed by 26 event bytes.
    const std::vector<uint8_t> first(buffer.begin(), buffer.begin() + 27);
    // The last packet's unused bytes still hold the first packet's: they are not read.
    std::vector<uint8_t> second = first;
    // The second packet's two real bytes are buffer[27] and buffer[28]; its length byte 2 tells
    // the firmware how many to take.
    second[0] = buffer[27];
    second[1] = buffer[28];
    EXPECT_EQ(Send(Request(0x08, 0x02, 27, first))[1], 0);
    EXPECT_EQ(Send(Request(0x08, 0x12, 2, second))[1], 0);
    // The stored macro holds the 28 event bytes without the key index.
    ASSERT_EQ(mouse.Settings().macros.count(3), 1u);
    EXPECT_EQ(mouse.Settings().macros.at(3), std::vector<uint8_t>(buffer.begin() + 1, buffer.end()));

    // A single-packet macro for key 4; then a second packet without its first is refused.
    EXPECT_EQ(Send(Request(0x08, 0x01, 5, {4, 1, 2, 3, 4}))[1], 0);
    EXPECT_EQ(mouse.Settings().macros.at(4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Packet 0x12 without a preceding 0x02 has nothing to join, so it is a packet fault rather
    // than a payload fault.
    EXPECT_EQ(Send(Request(0x08, 0x12, 2, second))[1], kStatusBadPacket);
    // Broken records and keys beyond the table are refused too.
    EXPECT_EQ(Send(Request(0x08, 0x01, 4, {5, 1, 2, 3}))[1], kStatusBadPayload);
    // These four event bytes have the same shape that key 4 was accepted with, so only key index
    // 21 can cause this refusal.
    EXPECT_EQ(Send(Request(0x08, 0x01, 5, {21, 1, 2, 3, 4}))[1], kStatusBadPayload);
}

TEST_F(VirtualMouseTest, FactoryResetRestoresSettingsAndMacros) {
    // Non-factory state is put in place first: a key table of 27 bytes of 0x60 and a macro on key
    // 4.
    Send(Request(0x09, 1, 0x0F, std::vector<uint8_t>(27, 0x60)));
    Send(Request(0x08, 0x01, 5, {4, 1, 2, 3, 4}));
    // Reset takes 0xFF as its payload byte; 0x00 is refused.
    EXPECT_EQ(Send(Request(0x0F, 1, 1, {0x00}))[1], kStatusBadPayload);
    EXPECT_EQ(Send(Request(0x0F, 1, 1, {0xFF}))[1], 0);
    EXPECT_EQ(mouse.Settings().key_table, MouseSettings::Factory().key_table);
    EXPECT_TRUE(mouse.Settings().macros.empty());
    // After the reset, ordinary writes are still accepted, as shown here with command 0x0E and
    // packet 1.
    EXPECT_EQ(Send(Request(0x0E, 1, 4, {0x42}))[1], 0);
}

// A value the firmware cannot take fails the frame loudly and leaves the mouse as it was.
TEST_F(VirtualMouseTest, ValuesOutsideWhatTheMouseTakesAreRefused) {
    // Every stage is 0x10 bytes, so only the stage byte set by dpi differs between cases. Request
    // takes the payload by value when dpi is called, so each case keeps its own byte even though
    // the vector is shared.
    std::vector<uint8_t> stages(25, 0x10);
    const auto dpi = [&](uint8_t stageByte) {
        stages[0] = stageByte;
        return Request(0x03, 1, 0x25, stages);
    };
    std::vector<uint8_t> keys(27, 0);
    // keys[0] = 0x10 is the only nonzero byte of the accepted table; oddKeys differs from it in
    // one byte.
    keys[0] = 0x10;
    std::vector<uint8_t> oddKeys = keys;
    oddKeys[9] = 0x50;  // the fourth slot's class
    // Rate codes 0x01 and 0x08 pass with capability 0x00. Code 0x10 needs 0x10, code 0x40 needs
    // 0x40, and 0x20 is not enough for 0x40. For the stage byte, the high nibble is a zero-based
    // index that must stay below the low-nibble count: 0x56 and 0x01 pass, while 0x33, 0x00 and
    // 0x07 fail.
    const struct {
        const char* name;
        std::vector<uint8_t> frame;
        uint8_t capability;
        uint8_t status;
    } cases[] = {
        {"1000 Hz", Request(0x02, 1, 1, {0x01}, 65), 0x00, kStatusOk},
        {"125 Hz", Request(0x02, 1, 1, {0x08}, 65), 0x00, kStatusOk},
        {"2000 Hz on five rates", Request(0x02, 1, 1, {0x10}, 65), 0x10, kStatusOk},
        {"8000 Hz on seven rates", Request(0x02, 1, 1, {0x40}, 65), 0x40, kStatusOk},
        {"2000 Hz on four rates", Request(0x02, 1, 1, {0x10}, 65), 0x00, kStatusBadValue},
        {"8000 Hz on six rates", Request(0x02, 1, 1, {0x40}, 65), 0x20, kStatusBadValue},
        {"rate code 255 (a -1 cut to a byte)", Request(0x02, 1, 1, {0xFF}, 65), 0x40, kStatusBadValue},
        {"rate code 3", Request(0x02, 1, 1, {0x03}, 65), 0x40, kStatusBadValue},
        {"stage 6 of 6", dpi(0x56), 0x20, kStatusOk},
        {"stage 1 of 1", dpi(0x01), 0x20, kStatusOk},
        {"no stages", dpi(0x00), 0x20, kStatusBadValue},
        {"seven stages", dpi(0x07), 0x20, kStatusBadValue},
        {"stage 3 of 3", dpi(0x33), 0x20, kStatusBadValue},
        {"lift-off 2, options on", Request(0x06, 1, 5, {2, 1, 1}, 65), 0x20, kStatusOk},
        {"lift-off 0", Request(0x06, 1, 5, {0, 0, 0}, 65), 0x20, kStatusBadValue},
        {"lift-off 3", Request(0x06, 1, 5, {3, 0, 0}, 65), 0x20, kStatusBadValue},
        {"sensor option 2", Request(0x06, 1, 5, {1, 2, 0}, 65), 0x20, kStatusBadValue},
        {"power options", Request(0x07, 1, 4, {255, 1, 0, 20}, 65), 0x20, kStatusOk},
        {"response time 251", Request(0x07, 1, 4, {3, 1, 1, 251}, 65), 0x20, kStatusBadValue},
        {"response time 3", Request(0x07, 1, 4, {3, 1, 1, 3}, 65), 0x20, kStatusBadValue},
        {"wake-up switch 2", Request(0x07, 1, 4, {3, 2, 1, 4}, 65), 0x20, kStatusBadValue},
        {"key table", Request(0x09, 1, 0x0F, keys), 0x20, kStatusOk},
        {"unknown key class", Request(0x09, 1, 0x0F, oddKeys), 0x20, kStatusBadValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new mouse with its own capability byte, so an accepted write in one
        // case cannot change the baseline that a later refused case compares against.
        VirtualMouse fresh{MouseIdentity{"WKM1", 0x0105, 17, c.capability}};
        const Report reply = fresh.Execute(c.frame.data(), c.frame.size());
        EXPECT_EQ(reply[1], c.status);
        // A refused frame must leave all five touched settings equal to MouseSettings::Factory();
        // accepted frames are not checked here.
        if (c.status != kStatusOk) {
            const MouseSettings factory = MouseSettings::Factory();
            EXPECT_EQ(fresh.Settings().report_rate, factory.report_rate);
            EXPECT_EQ(fresh.Settings().dpi_stage, factory.dpi_stage);
            EXPECT_EQ(fresh.Settings().liftoff, factory.liftoff);
            EXPECT_EQ(fresh.Settings().power, factory.power);
            EXPECT_EQ(fresh.Settings().key_table, factory.key_table);
        }
    }
}

TEST_F(VirtualMouseTest, DpiButtonCyclesThroughTheStages) {
    // Stage byte 0x23 holds index 2 in the high nibble and count 3 in the low nibble.
    mouse.Settings().dpi_stage = 0x23;  // stage 2 of 3
    // Index 2 + 1 reaches the count 3, so the first press wraps to index 0 and reports 0x03 in
    // byte 1; the second press gives 0x13.
    EXPECT_EQ(mouse.PressDpiButton()[1], 0x03);
    EXPECT_EQ(mouse.PressDpiButton()[1], 0x13);
    // The third press is back at 0x23, and the report it returns starts with 0xC2.
    const Report r = mouse.PressDpiButton();
    EXPECT_EQ(r[0], 0xC2);
    EXPECT_EQ(r[1], 0x23);
}

}  // namespace
}  // namespace whisker::sim
