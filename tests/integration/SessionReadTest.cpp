#include <gmock/gmock.h>

#include "SessionFixture.h"
#include "device_link/ConfigInterface.h"
#include "sim/UpgradeInterface.h"

// Reading the mouse into the store, the device list, notifications and the worker.
namespace whisker::test {
namespace {

using sim::Connection;
using ::testing::ElementsAre;
using namespace session;

class SessionReadTest : public SessionFixture {
protected:
    // Only M1, over its receiver.
    void ReceiverOnly() {
        sim->Unplug(kM1, Connection::kCable);
        sim->Unplug(kM2, Connection::kCable);
    }
    size_t SettingsReads() {
        size_t n = 0;
        for (uint8_t c = 0x11; c <= 0x17; ++c) {
            n += WrittenFrames(c).size();
        }
        return n;
    }
    static constexpr int kWait = 5000;  // a guard against hanging, never a measurement
};

TEST_F(SessionReadTest, FirstReadStoresTheMouseStateAndLaterReadsDoNot) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);

    const DeviceState s = session->State();
    EXPECT_EQ(s.device_type, kM1Type);
    EXPECT_TRUE(s.device_present);
    EXPECT_EQ(s.sensor_code, 17);
    EXPECT_EQ(s.dpi_max, 24000);
    EXPECT_EQ(s.report_rate_count, 6);
    EXPECT_EQ(s.firmware_version, 0x0105);
    EXPECT_EQ(s.battery_level, 100);
    EXPECT_EQ(s.link_state, 1);
    EXPECT_EQ(s.light_mode, 4);
    // The simulated mouse's factory stages: codes 8 .. 128 and 210 on the 50/100 scale.
    EXPECT_EQ(Config("dpi_group0_value"), "400");
    EXPECT_EQ(Config("dpi_group4_value"), "6400");
    EXPECT_EQ(Config("dpi_group5_value"), "11000");
    EXPECT_EQ(Config("dpi_index"), "2");
    EXPECT_EQ(Config("dpi_count"), "6");
    EXPECT_EQ(Config("dpi_group0_rgb"), "255");
    EXPECT_EQ(Config("report_rate"), "1");
    for (const char* line :
         {"title 51", "device-pages 1", "dpi-slider 50 24000 232 0", "battery 100 1", "list-select 1001"}) {
        EXPECT_TRUE(events.Contains(line)) << line;
    }
    EXPECT_TRUE(WrittenFrames(0x20).empty()) << "the version is read over the receiver only";
    EXPECT_EQ(SettingsReads(), 7u);

    // A replug of the same product reads the information again but no settings.
    store.SetConfigValue(Profile(), "dpi_group0_value", "900");
    ForgetTrace();
    Run(kJobDeviceRemoved);
    EXPECT_FALSE(WrittenFrames(0x10).empty());
    EXPECT_EQ(SettingsReads(), 0u);
    EXPECT_EQ(Config("dpi_group0_value"), "900");
}

TEST_F(SessionReadTest, ReceiverReadShowsTheFirmwareVersion) {
    ReceiverOnly();
    Run(kJobInitialRead);
    EXPECT_EQ(session->State().firmware_text, "105");
    EXPECT_TRUE(events.Contains("title 52"));
    EXPECT_TRUE(events.Contains("version-line Firmware Version: 1.05"));
    EXPECT_TRUE(events.Contains("update-button 580"));
}

TEST_F(SessionReadTest, NoDeviceShowsTheHomeScreen) {
    sim->Unplug(kM1, Connection::kCable);
    sim->Unplug(kM1, Connection::kReceiver);
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    EXPECT_FALSE(session->State().device_present);
    EXPECT_TRUE(events.Contains("title 50"));
    EXPECT_TRUE(events.Contains("home 0"));
    EXPECT_TRUE(WrittenTo("").empty());
}

TEST_F(SessionReadTest, ReceiverWithoutItsMouseReadsAsNotConnected) {
    ReceiverOnly();
    sim->SetMousePower(kM1, false);
    Run(kJobInitialRead);
    const DeviceState s = session->State();
    EXPECT_EQ(s.link_state, 0);
    EXPECT_EQ(SettingsReads(), 0u);
}

TEST_F(SessionReadTest, UnansweredCommandOverTheReceiverMarksTheLinkOnce) {
    ReceiverOnly();
    Run(kJobInitialRead);
    sim::FaultPlan silent;
    silent.no_reply = true;
    sim->SetFaults(kM1, Connection::kReceiver, silent);
    store.SetConfigValue(Profile(), "report_rate", "2");
    events.Clear();

    Run(kJobWriteReportRate);
    EXPECT_THAT(events.Lines(),
                ElementsAre("close-popups", "list-state 1001 1 1", "title 52", "list-state 101 1 1"));
    EXPECT_TRUE(session->State().receiver_link);
    EXPECT_EQ(Config("report_rate"), "2");

    events.Clear();
    Run(kJobWriteKeys);
    EXPECT_THAT(events.Lines(), ElementsAre("close-popups", "list-state 1001 1 1"));
}

TEST_F(SessionReadTest, WorkerRunsQueuedWritesOnceEachInOrder) {
    sim->Unplug(kM2, Connection::kCable);
    session->Start();
    session->PostDeviceJob(kJobInitialRead);
    ASSERT_TRUE(session->WaitIdle(kWait));
    ForgetTrace();
    store.SetConfigValue(Profile(), "report_rate", "4");
    store.SetConfigValue(Profile(), "dpi_index", "1");
    session->PostDeviceJob(kJobWriteReportRate);
    session->PostDeviceJob(kJobWriteDpiStages);
    session->PostDeviceJob(kJobWritePowerOptions);
    session->PostDeviceJob(kJobWriteReportRate);
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();

    std::vector<int> order;
    for (const auto& f : WrittenTo("")) {
        if (f[0] == 0 && f[1] < 0x10) {
            order.push_back(f[1]);
        }
    }
    EXPECT_THAT(order, ElementsAre(0x02, 0x03, 0x07, 0x02));
    EXPECT_EQ(Mouse().report_rate, 4);
    EXPECT_EQ(Mouse().dpi_stage, 0x16);
}

TEST_F(SessionReadTest, DpiButtonMovesTheStoredStage) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    session->Start();
    sim->PressDpiButton(kM1);
    ASSERT_TRUE(events.WaitFor("dpi-indicator 3200", kWait));
    session->Stop();
    EXPECT_TRUE(events.Contains("dpi-stage 3 3200"));
    EXPECT_EQ(Config("dpi_index"), "3");
    EXPECT_TRUE(events.Matching("dpi-count").empty()) << "the count did not change";
    EXPECT_TRUE(WrittenFrames(0x03).empty()) << "nothing is sent back";
}

TEST_F(SessionReadTest, DpiButtonReportWithAnotherStageCountStoresIt) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    // The mouse takes four stages while the pages still remember six.
    store.SetConfigValue(Profile(), "dpi_count", "4");
    Run(kJobWriteDpiStages);
    store.SetConfigValue(Profile(), "dpi_count", "6");
    session->Start();
    sim->PressDpiButton(kM1);
    ASSERT_TRUE(events.WaitFor("dpi-stage 3 3200", kWait));
    session->Stop();
    EXPECT_TRUE(events.Contains("dpi-count 4"));
    EXPECT_EQ(Config("dpi_count"), "4");
    EXPECT_EQ(Config("dpi_index"), "3");
}

TEST_F(SessionReadTest, ReceiverLinkLostAndBack) {
    ReceiverOnly();
    Run(kJobInitialRead);
    session->Start();
    events.Clear();

    sim->SetLinkUp(kM1, false);
    ASSERT_TRUE(events.WaitFor("home 0", kWait));
    EXPECT_TRUE(events.Contains("title 50"));
    EXPECT_TRUE(events.Contains("stop-recording"));
    EXPECT_TRUE(events.Contains("list-state 1001 1 0"));
    EXPECT_FALSE(session->State().receiver_link);

    events.Clear();
    sim->SetBattery(kM1, 1, 64);
    sim->SetLinkUp(kM1, true);
    ASSERT_TRUE(events.WaitFor("list-battery 1001 1 64", kWait));
    session->Stop();
    EXPECT_TRUE(events.Contains("title 52"));
    EXPECT_TRUE(events.Contains("device-pages 1"));
    EXPECT_TRUE(events.Contains("battery 64 1"));
    EXPECT_TRUE(events.Contains("refresh 31")) << "pages and version lines after the re-read";
    EXPECT_TRUE(session->State().receiver_link);
}

TEST_F(SessionReadTest, OpeningAnOfflineDeviceShowsAMessage) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    events.Clear();
    session->OpenSelectedDevice(kM2Type);
    EXPECT_THAT(events.Lines(), ElementsAre("message 57 56"));
    EXPECT_EQ(session->State().device_type, kM1Type);
}

TEST_F(SessionReadTest, ProfileSwitchWritesTheNewProfile) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    std::vector<ProfileRecord> profiles;
    store.ListProfiles(profiles);
    ASSERT_EQ(profiles.size(), 4u);
    store.SetConfigValue(profiles[2].profile, "report_rate", "8");
    session->Start();
    session->SwitchProfile(profiles[2].profile);
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();
    EXPECT_EQ(Mouse().report_rate, 8);
    EXPECT_EQ(store.GetActiveProfile(), profiles[2].profile);
    EXPECT_EQ(events.Matching("profile-name").back().back(), '3');
}

// ---------------------------------------------------------------- firmware

class SessionFirmwareTest : public SessionReadTest {
protected:
    std::vector<uint8_t> Image(size_t size) {
        std::vector<uint8_t> image(size);
        for (size_t i = 0; i < size; ++i) {
            image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        }
        return image;
    }
    // What the mouse keeps: whole blocks, the last one filled with 0xFF.
    static std::vector<uint8_t> Padded(std::vector<uint8_t> image) {
        image.resize((image.size() + 15) / 16 * 16, 0xFF);
        return image;
    }
    std::vector<int> Progress() {
        std::vector<int> p;
        for (const std::string& l : events.Matching("firmware-progress 592 ")) {
            p.push_back(std::stoi(l.substr(22)));
        }
        return p;
    }
};

TEST_F(SessionFirmwareTest, ImagesArriveWholeWithTheirProgress) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    struct Case {
        size_t size;
        std::vector<int> progress;
    };
    for (const Case& c :
         {Case{96, {55, 100, 100}}, Case{100, {55, 100, 100}}, Case{20, {100}}, Case{65536, {}}}) {
        SCOPED_TRACE(c.size);
        events.Clear();
        const std::vector<uint8_t> image = Image(c.size);
        session->SetFirmwareImage(image);
        Run(kJobFirmwareUpdate);
        const std::optional<sim::KeptImage> kept = sim->LastUpgrade(kM1);
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size, Padded(image).size());
        EXPECT_EQ(kept->sha256_hex, sim::Sha256Hex(Padded(image)));
        EXPECT_EQ(sim->RefusedUpgradeReports(kM1), 0);
        if (!c.progress.empty()) {
            EXPECT_EQ(Progress(), c.progress);
        } else {
            const std::vector<int> p = Progress();
            ASSERT_EQ(p.size(), 65536u / 48 + 1);
            EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
            EXPECT_EQ(p.back(), 100);
        }
        EXPECT_TRUE(events.Contains("update-dialog-closed"));
    }
}

TEST_F(SessionFirmwareTest, WithoutUpgradeInterfaceNothingIsTransferred) {
    ReceiverOnly();
    Run(kJobInitialRead);
    session->SetFirmwareImage(Image(96));
    Run(kJobFirmwareUpdate);
    EXPECT_FALSE(sim->LastUpgrade(kM1));
    EXPECT_EQ(Progress(), std::vector<int>{100});
}

}  // namespace
}  // namespace whisker::test

namespace whisker::test {
namespace {

using sim::Connection;
using namespace session;

class SessionJobsTest : public SessionFixture {
protected:
    std::vector<int> CommandsWritten() {
        std::vector<int> commands;
        for (const auto& f : WrittenTo("")) {
            if (f.size() > 1 && f[0] == 0) {
                commands.push_back(f[1]);
            }
        }
        return commands;
    }
};

// Each job of the table, after the first read, by the commands it puts on the wire.
TEST_F(SessionJobsTest, EveryJobSendsItsCommands) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    struct Case {
        int job;
        std::vector<int> commands;
    };
    const Case cases[] = {
        {kJobDeviceArrived, {0x10, 0x10}},  // discovery and the information read; settings read once only
        {kJobDeviceRemoved, {0x10, 0x10}}, {kJobOpenDevice, {0x10}},        {kJobWriteKeys, {0x09}},
        {kJobWriteLighting, {}},  // the profile has no lighting row for the mode yet
        {kJobWriteDpiStages, {0x03}},      {kJobWriteDpiColours, {0x04}},   {kJobWriteReportRate, {0x02}},
        {kJobWriteSensorOptions, {0x06}},  {kJobWritePowerOptions, {0x07}}, {kJobResetDpi, {0x03, 0x04}},
        {kJobSoftwareCheck, {}},           {kJobFirmwareCheck, {0x20}},     {kJobSoftwareDownload, {}},
        {kJobFirmwareUpdate, {}},  // no image given
    };
    for (const Case& c : cases) {
        ForgetTrace();
        Run(c.job);
        EXPECT_EQ(CommandsWritten(), c.commands) << "job " << c.job;
    }
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 0);
    std::lock_guard<std::mutex> lock(pause_mutex);
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 500), pauses.end()) << "job 3 waits before it reads";
}

TEST_F(SessionJobsTest, PlugEventsQueueTheirJobs) {
    sim->Unplug(kM2, Connection::kCable);
    sim->Unplug(kM1, Connection::kReceiver);
    Run(kJobInitialRead);
    const link::DeviceChangeMatcher matcher(
        modes, [this](const std::string& node) { return link::IsConfigInterface(*sim, node); });
    std::vector<int> jobs;
    sim->SetDeviceChangeListener([&](const link::DeviceChangeEvent& e) {
        const int job = session->UpdateUSBDevice(e, matcher);
        if (job != link::kNoJob) {
            jobs.push_back(job);
        }
    });
    session->Start();

    sim->Unplug(kM1, Connection::kCable);
    ASSERT_TRUE(session->WaitIdle(5000));
    EXPECT_EQ(jobs, std::vector<int>{kJobDeviceRemoved});
    EXPECT_FALSE(session->State().device_present);
    EXPECT_TRUE(events.Contains("title 50"));

    events.Clear();
    sim->Plug(kM1, Connection::kCable);
    ASSERT_TRUE(session->WaitIdle(5000));
    session->Stop();
    sim->SetDeviceChangeListener({});
    EXPECT_EQ(jobs, (std::vector<int>{kJobDeviceRemoved, kJobDeviceArrived}));
    EXPECT_TRUE(session->State().device_present);
    EXPECT_TRUE(events.Contains("title 51"));
}

}  // namespace
}  // namespace whisker::test
