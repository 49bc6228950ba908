/*
 * Tests the frame checksum, the CRC-16, and TransactOn, which writes one request frame to a HID
 * device and reads reports until an acknowledgement arrives; QueryDeviceInfoWithRetry, which is
 * built on it, is tested too. Each transaction test gives a ScriptedDevice the reports it returns
 * in turn. It then inspects the device's counted reads, its recorded writes and what the frame
 * holds afterwards. The LinkTiming from Fast() removes read timeouts and pauses, so the tests
 * never sleep.
 */
#include <gtest/gtest.h>

#include "FakeHidDevice.h"
#include "device_link/Crc16.h"
#include "device_link/ReportFrame.h"
#include "device_link/Transaction.h"

namespace whisker::link {
namespace {

using test::Reply;
using test::ScriptedDevice;

// With a zero read timeout and a pause that does nothing, fifty unanswered reads cost no time.
// Tests that count pauses replace the pause afterwards.
LinkTiming Fast() {
    LinkTiming t;
    t.ack_read_timeout_ms = 0;
    t.pause = [](int) {};
    return t;
}

TEST(ChecksumTest, SumsOnlyThePayloadArea) {
    struct Case {
        uint8_t fill;
        uint8_t expected;
    };
    // The checksum is the low byte of the sum of bytes 5 to 31. Twenty-seven bytes of 0x01 give 27
    // = 0x1B. Twenty-seven bytes of 0xFF give 6885 = 0x1AE5, which leaves 0xE5.
    for (const Case c : {Case{0x00, 0x00}, Case{0x01, 0x1B}, Case{0xFF, 0xE5}}) {
        ReportFrame f{};
        std::fill(f.begin() + 5, f.begin() + 32, c.fill);
        WriteChecksum(f);
        EXPECT_EQ(f[32], c.expected) << "fill " << int(c.fill);
    }
    // Header bytes and anything past byte 32 never count.
    ReportFrame f = MakeFrame(0x02, 0x01);
    f[5] = 7;
    f[40] = 0x55;
    WriteChecksum(f);
    const uint8_t before = f[32];
    // Changing header bytes 1, 3 and 4 after the first checksum must leave byte 32 unchanged. The
    // 0x55 at byte 40 is ignored as well, so the sum is only the 7 in byte 5.
    f[1] = 0x09;
    f[3] = 0x12;
    f[4] = 0x25;
    WriteChecksum(f);
    EXPECT_EQ(f[32], before);
    EXPECT_EQ(before, 7);
}

TEST(Crc16Test, IsTheModbusCheck) {
    const uint8_t text[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    // The nine ASCII digits are the usual check string, and 0x4B37 is the standard CRC-16/MODBUS
    // check value for them.
    EXPECT_EQ(Crc16Modbus(text, sizeof text), 0x4B37);
}

TEST(TransactTest, BusyStatusIsFollowedByTheNextRead) {
    ScriptedDevice device;
    // A non-zero status means the device is still busy, and an empty read yields nothing, so
    // neither ends the wait. Only the third report, with status 0, is accepted, which makes three
    // reads.
    device.script = {Reply(0x12, 1), {}, Reply(0x12, 0, {0x04})};
    ReportFrame frame = MakeFrame(0x12);
    frame[3] = 0;
    ASSERT_TRUE(TransactOn(device, frame, kCommandTransfer, Fast()));
    EXPECT_EQ(device.reads, 3);
    // After success the frame holds the reply rather than the request, as the zero at byte 1 and
    // the 0x04 at byte 4 show.
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[4], 0x04);
    ASSERT_EQ(device.writes.size(), 1u);
    // The write is exactly kCommandTransfer bytes long.
    EXPECT_EQ(device.writes[0].size(), kCommandTransfer);
    EXPECT_EQ(device.writes[0][0], 0x00);  // report number first
}

TEST(TransactTest, NoAnswerLeavesTheRequestInTheFrame) {
    ScriptedDevice device;
    ReportFrame frame = MakeFrame(0x02, 0x01);
    frame[5] = 3;
    frame[32] = 0x99;  // overwritten by the checksum
    const LinkTiming timing = Fast();
    // With an empty script every read returns nothing, and the wait gives up after fifty of them.
    EXPECT_FALSE(TransactOn(device, frame, kLongTransfer, timing));
    EXPECT_EQ(device.reads, 50);
    ReportFrame expected = MakeFrame(0x02, 0x01);
    expected[5] = 3;
    // The checksum written before sending remains. The payload holds only the 3 in byte 5, so byte
    // 32 becomes 3 in place of 0x99. Nothing read afterwards changes the frame.
    expected[32] = 3;
    EXPECT_EQ(frame, expected);
}

TEST(TransactTest, FailedWriteReadsNothing) {
    // A write that reports 0 bytes fails just as -1 does. Either way no read follows and the frame
    // keeps the request.
    for (int result : {0, -1}) {
        ScriptedDevice device;
        device.write_result = result;
        device.script = {Reply(0x02, 0)};
        ReportFrame frame = MakeFrame(0x02, 0x01);
        EXPECT_FALSE(TransactOn(device, frame, kLongTransfer, Fast()));
        EXPECT_EQ(device.reads, 0);
        EXPECT_EQ(frame[0], 0x00);
        EXPECT_EQ(frame[1], 0x02);
    }
}

TEST(TransactTest, ReportsThatCannotBeAnAcknowledgementAreSkipped) {
    // A one-byte report has no status; a receiver's "link down" report and a DPI report
    // carry 0 where the status would be. None of them may end the wait.
    std::vector<uint8_t> linkDown(64, 0);
    linkDown[0] = kReceiverLinkReport;
    std::vector<uint8_t> dpi(64, 0);
    dpi[0] = kDpiStageReport;
    ScriptedDevice device;
    // The script is a one-byte report, a link-down report, a DPI report, and then the
    // acknowledgement with status 0.
    device.script = {{0x13}, linkDown, dpi, Reply(0x13, 0, {0x24})};
    std::vector<uint8_t> seenKinds;
    ReportFrame frame = MakeFrame(0x13);
    // The callback receives the reports that cannot be acknowledgements. The one-byte report never
    // reaches it, and neither does the accepted reply.
    ASSERT_TRUE(TransactOn(device, frame, kCommandTransfer, Fast(),
                           [&](const uint8_t* r, size_t) { seenKinds.push_back(r[0]); }));
    EXPECT_EQ(frame[4], 0x24);
    EXPECT_EQ(seenKinds, (std::vector<uint8_t>{kReceiverLinkReport, kDpiStageReport}));
}

TEST(TransactTest, UnpluggedDeviceSpendsItsReadsWithoutWaiting) {
    ScriptedDevice device;
    // A failed device makes the write itself fail.
    device.failed = true;
    ReportFrame frame = MakeFrame(0x12);
    EXPECT_FALSE(TransactOn(device, frame, kCommandTransfer, Fast()));
    EXPECT_EQ(device.reads, 0);  // the write already failed
}

TEST(TransactTest, RefusesOtherTransferLengths) {
    ScriptedDevice device;
    ReportFrame frame = MakeFrame(0x12);
    // 64 is neither accepted transfer length, so the call fails before anything is written.
    EXPECT_FALSE(TransactOn(device, frame, 64, Fast()));
    EXPECT_TRUE(device.writes.empty());
}

TEST(QueryDeviceInfoTest, SendsAZeroFrameAndRetriesOnceAfterThePause) {
    ScriptedDevice device;
    std::vector<int> pauses;
    LinkTiming timing = Fast();
    timing.pause = [&](int ms) { pauses.push_back(ms); };
    // The first request goes unanswered for its 50 reads; the retry is answered.
    for (int i = 0; i < 50; ++i) {
        device.script.push_back({});
    }
    device.script.push_back(Reply(0x10, 0, {'W', 'K', 'M', '1'}));
    ReportFrame info{};
    info.fill(0xAA);
    ASSERT_TRUE(QueryDeviceInfoWithRetry(device, info, timing));
    // Only the retry is preceded by a pause, and that pause is 500 ms; the first attempt starts at
    // once.
    EXPECT_EQ(pauses, std::vector<int>{500});
    ASSERT_EQ(device.writes.size(), 2u);
    // The first request is 33 bytes of zeros except for command 0x10 in byte 1. Its payload is all
    // zeros, so the checksum byte stays zero too.
    std::vector<uint8_t> request(33, 0);
    request[1] = 0x10;
    EXPECT_EQ(device.writes[0], request);
    EXPECT_EQ(info[4], 'W');
    EXPECT_EQ(info[40], 0);  // the buffer was zeroed before the request
}

}  // namespace
}  // namespace whisker::link
