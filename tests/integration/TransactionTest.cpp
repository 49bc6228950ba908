/*
 * Runs single DeviceManager transactions against the simulated M1 over its cable and checks their
 * effect through the simulator's settings and counters. The cases cover settings written and read
 * back, frames the firmware refuses, a busy reply before an answer, the full timeout with no
 * answer, no traffic without a current device, and a macro sent in two packets. SetUp unplugs M2's
 * cable so that the rescan for M1's type settles on the cable mode.
 */
#include "SimFixture.h"

namespace whisker::test {
namespace {

using sim::Connection;

class TransactionTest : public SimFixture {
protected:
    // Every test depends on this state: M1 current and reached over its cable.
    void SetUp() override {
        sim->Unplug(kM2, Connection::kCable);
        Rescan(kM1Type);
        ASSERT_EQ(manager->CurrentMode(), kModeUsbCable);
    }
};

TEST_F(TransactionTest, SettingsReachTheMouseAndReadBack) {
    link::ReportFrame rate = link::MakeFrame(0x02, 0x01);
    rate[5] = 0x08;
    // Sent with kLongTransfer. The same command sent with kCommandTransfer is refused in the test
    // below.
    ASSERT_TRUE(manager->Transact(rate, link::kLongTransfer));
    EXPECT_EQ(sim->Settings(kM1)->report_rate, 0x08);

    link::ReportFrame read = link::MakeFrame(0x12);
    read[3] = 0x00;
    ASSERT_TRUE(manager->Transact(read, link::kCommandTransfer));
    // Transact leaves the reply in the frame. Byte 0 echoes the command, and byte 4 holds the 0x08
    // written in the first transaction.
    EXPECT_EQ(read[0], 0x12);
    EXPECT_EQ(read[4], 0x08);
    // No frame was refused along the way, so both replies above were real answers.
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 0);
}

TEST_F(TransactionTest, EncodingFaultsAreRefusedByTheFirmware) {
    // The DPI stage command carries 0x25 in its length byte; its payload size is wrong.
    link::ReportFrame dpi = link::MakeFrame(0x03, 25);
    EXPECT_FALSE(manager->Transact(dpi, link::kCommandTransfer));
    EXPECT_EQ(dpi[1], 0x05) << "the last report read is the refusal";
    // The report rate travels in a long frame.
    link::ReportFrame rate = link::MakeFrame(0x02, 0x01);
    EXPECT_FALSE(manager->Transact(rate, link::kCommandTransfer));
    // One refusal is counted for each of the two frames sent in this test.
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 2);
}

TEST_F(TransactionTest, BusyThenAcknowledged) {
    sim->SetFaults(kM1, Connection::kCable, sim::FaultPlan{false, 1, 0, 0, 0});
    link::ReportFrame read = link::MakeFrame(0x12);
    read[3] = 0x00;
    const int readsBefore = sim->Counters(kM1, Connection::kCable)->reads;
    ASSERT_TRUE(manager->Transact(read, link::kCommandTransfer));
    // One busy reply from the fault plan makes Transact read twice: the busy reply, then the
    // answer.
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->reads - readsBefore, 2);
    EXPECT_EQ(read[1], 0x00);
}

TEST_F(TransactionTest, NoAnswerWithTheRealTimeouts) {
    // The one test that waits the full 50 x 30 ms.
    sim->Unplug(kM1, Connection::kReceiver);
    // A manager of the test's own, scanned and given M1's type by hand. This test waits out this
    // manager's timeouts.
    link::DeviceManager real(sim);
    real.Rescan(modes);
    real.SetSelectedType(kM1Type);
    sim->SetFaults(kM1, Connection::kCable, sim::FaultPlan{true, 0, 0, 0, 0});
    link::ReportFrame frame = link::MakeFrame(0x07, 0x04);
    frame[5] = 1;
    frame[6] = 2;
    const int readsBefore = sim->Counters(kM1, Connection::kCable)->reads;
    EXPECT_FALSE(real.Transact(frame, link::kLongTransfer));
    // Every one of the 50 reads came back empty, since the fault plan never answers.
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->reads - readsBefore, 50);
    link::ReportFrame expected = link::MakeFrame(0x07, 0x04);
    expected[5] = 1;
    expected[6] = 2;
    expected[32] = 3;
    // Compared whole: only byte 32 differs from the request, so no reply bytes may have been
    // written into the frame.
    EXPECT_EQ(frame, expected);
}

TEST_F(TransactionTest, NoCurrentDeviceMeansNoTraffic) {
    // M2's cable was unplugged in SetUp, and none of these values selects the plugged-in M1.
    for (int selected : {0, kM2Type, 4242}) {
        manager->SetSelectedType(selected);
        link::ReportFrame frame = link::MakeFrame(0x02, 0x01);
        // A marker in byte 32, so that any byte Transact wrote before giving up would show in the
        // comparison below.
        frame[32] = 0x77;
        const link::ReportFrame before = frame;
        const int framesBefore = sim->Counters(kM1, Connection::kCable)->frames;
        EXPECT_FALSE(manager->Transact(frame, link::kLongTransfer)) << selected;
        EXPECT_EQ(frame, before) << "not even the checksum";
        // The frame counter did not move, so nothing was written to M1 either.
        EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->frames, framesBefore);
    }
}

TEST_F(TransactionTest, MacroInSeveralPacketsAndKeyTable) {
    // Seven events: 29 bytes with the key index, two packets.
    std::vector<uint8_t> buffer = {4};
    for (uint8_t i = 1; i <= 28; ++i) {
        buffer.push_back(i);
    }
    link::ReportFrame packet = link::MakeFrame(0x08, 27);
    packet[3] = 0x02;
    std::copy(buffer.begin(), buffer.begin() + 27, packet.begin() + 5);
    ASSERT_TRUE(manager->Transact(packet, link::kCommandTransfer));
    packet = link::MakeFrame(0x08, 2);
    packet[3] = 0x12;
    std::copy(buffer.begin() + 27, buffer.end(), packet.begin() + 5);
    ASSERT_TRUE(manager->Transact(packet, link::kCommandTransfer));
    // The stored macro for key 4 is the 28 bytes after the key index, joined from both packets.
    EXPECT_EQ(sim->Settings(kM1)->macros.at(4), std::vector<uint8_t>(buffer.begin() + 1, buffer.end()));

    // A single command frame whose byte 5 must land in entry 0 of the key table.
    link::ReportFrame keys = link::MakeFrame(0x09, 0x0F);
    keys[5] = 0x60;
    ASSERT_TRUE(manager->Transact(keys, link::kCommandTransfer));
    EXPECT_EQ(sim->Settings(kM1)->key_table[0], 0x60);
}

}  // namespace
}  // namespace whisker::test
