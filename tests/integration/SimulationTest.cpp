/*
 * Exercises the simulation itself rather than a session: the firmware transfer on the upgrade
 * interface, the JSON state file that keeps mice between runs, and the HID trace file that logs
 * each write and read. Each test drives the simulated transport or a DeviceManager directly and
 * checks bytes, digests or file contents.
 */
#include <fstream>
#include <nlohmann/json.hpp>

#include "SimFixture.h"
#include "device_link/Crc16.h"
#include "device_link/HidTrace.h"
#include "support/TestSupport.h"
#include "support/UpgradeReports.h"

namespace whisker::test {
namespace {

using sim::Connection;
using Bytes = std::vector<uint8_t>;

using SimulationTest = SimFixture;

TEST_F(SimulationTest, FirmwareTransferOnTheUpgradeInterface) {
    sim->Unplug(kM2, Connection::kCable);
    // The M1 reports firmware 0x0106 once an upgrade completes, so the info read below can show
    // whether the transfer took effect.
    sim->SetFirmwareAfterUpgrade(kM1, 0x0106);
    Rescan(kM1Type);
    const auto current = manager->CurrentDevice();
    ASSERT_TRUE(current);
    std::string upgradePath;
    // Picks the current device's interface on usage page 0xFFEF, usage 0, which carries the
    // upgrade reports.
    for (const auto& d : sim->Enumerate()) {
        if (d.vid == current->vid && d.pid == current->pid && d.usage_page == 0xFFEF && d.usage == 0) {
            upgradePath = d.path;
            break;
        }
    }
    auto upgrade = sim->Open(upgradePath);
    ASSERT_TRUE(upgrade);
    Bytes image(100);
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<uint8_t>(i);
    }
    // A control report 0x02, three data reports and a control report 0x06; each write is expected
    // to report all 64 bytes written.
    for (const Bytes& r : {UpgradeControl(0x02, 0x01), UpgradeData(image, 0, 3), UpgradeData(image, 3, 3),
                           UpgradeData(image, 6, 1), UpgradeControl(0x06, 0x02)}) {
        ASSERT_EQ(upgrade->Write(r.data(), r.size()), 64);
    }
    Bytes padded = image;
    // The simulator's digest covers the image padded with 0xFF to 112 bytes, so the 100-byte image
    // alone would not match.
    padded.resize(112, 0xFF);
    ASSERT_TRUE(sim->LastUpgrade(kM1));
    EXPECT_EQ(sim->LastUpgrade(kM1)->sha256_hex, sim::Sha256Hex(padded));

    link::ReportFrame info{};
    ASSERT_TRUE(manager->QueryDeviceInfo(info, current->index));
    // 0x0106 comes back low byte first: info[8] is 0x06 and info[9] is 0x01.
    EXPECT_EQ(info[8], 0x06);
    EXPECT_EQ(info[9], 0x01);

    // A gap is refused: the write fails and nothing answers the host's follow-up read.
    const Bytes start = UpgradeControl(0x02, 0x01);
    ASSERT_EQ(upgrade->Write(start.data(), start.size()), 64);
    const Bytes gap = UpgradeData(image, 1, 3);
    // After a fresh 0x02 control report, data starting at offset 1 instead of 0 is refused: Write
    // returns -1 and the read that follows gets 0 bytes.
    EXPECT_EQ(upgrade->Write(gap.data(), gap.size()), -1);
    uint8_t buffer[64];
    EXPECT_EQ(upgrade->Read(buffer, sizeof buffer, 1), 0);
}

TEST_F(SimulationTest, StateFileKeepsTheMiceBetweenRuns) {
    ScopedTempDir dir;
    const std::string file = dir / "sim.json";
    {
        // The inner scope ends this simulation, leaving the state file behind for the checks
        // below.
        sim::Simulation simulation(modes, file);
        link::DeviceManager m(simulation.Transport());
        m.Rescan(modes);
        m.SetSelectedType(kM2Type);
        link::ReportFrame rate = link::MakeFrame(0x02, 0x01);
        // Byte 5 of a report-rate frame carries the rate, here 0x04 for the M2.
        rate[5] = 0x04;
        ASSERT_TRUE(m.Transact(rate, link::kLongTransfer));
        simulation.Transport()->Unplug(kM1, Connection::kReceiver);
    }
    const auto json = nlohmann::json::parse(ReadFileBytes(file), nullptr, false);
    ASSERT_FALSE(json.is_discarded());
    EXPECT_EQ(json["products"].size(), 2u);

    sim::Simulation again(modes, file);
    EXPECT_EQ(again.Transport()->Settings(kM2)->report_rate, 0x04);
    EXPECT_EQ(again.Transport()->Settings(kM1)->report_rate, sim::MouseSettings::Factory().report_rate);
    for (const auto& d : again.Transport()->Enumerate()) {
        EXPECT_NE(d.pid, 0x0008);
    }

    // A file that does not parse is not fatal: the simulation starts from the same defaults as the
    // fixture's.
    WriteFileBytes(file, "{ broken");
    sim::Simulation fresh(modes, file);
    EXPECT_EQ(fresh.Transport()->Enumerate().size(), sim->Enumerate().size()) << "defaults";
}

TEST_F(SimulationTest, HidTraceRecordsWritesAndReads) {
    ScopedTempDir dir;
    const std::string file = dir / "hid.txt";
    sim->Unplug(kM2, Connection::kCable);
    sim->Unplug(kM1, Connection::kReceiver);
    link::LinkTiming timing;
    timing.ack_read_timeout_ms = 1;
    link::DeviceManager traced(link::WithHidTrace(sim, file), timing);
    traced.Rescan(modes);
    traced.SetSelectedType(kM1Type);
    link::ReportFrame read = link::MakeFrame(0x12);
    read[3] = 0;
    ASSERT_TRUE(traced.Transact(read, link::kCommandTransfer));
    const std::string path = traced.Entries()[0].path;

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 4u) << "information request and reply, command and reply";
    // The information request as traced: 00 10 followed by 31 zero bytes, 33 bytes in all.
    std::string request = "W " + path + " 00 10";
    for (int i = 0; i < 31; ++i) {
        request += " 00";
    }
    EXPECT_EQ(lines[0], request);
    EXPECT_EQ(lines[1].rfind("R " + path + " 10 00 00 00 57 4B 4D 31", 0), 0u) << lines[1];
    // Each byte takes three characters, a space and two hex digits, after the "R " prefix: 2 +
    // path length + 99 for a 33-byte reply.
    EXPECT_EQ(lines[1].size(), 2 + path.size() + 33 * 3) << "33 bytes as delivered";
    EXPECT_EQ(lines[3].rfind("R " + path + " 12 00", 0), 0u) << lines[3];
}

}  // namespace
}  // namespace whisker::test
