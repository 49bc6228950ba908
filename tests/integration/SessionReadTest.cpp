/*
 * Drives the device session end to end against the simulator. The tests cover first and repeated
 * reads into the store and DeviceState, the device list and event lines, the worker's queue, DPI
 * button reports, receiver link loss and recovery, profile switching, firmware transfer, and the
 * commands each job puts on the wire. Results are checked three ways: the DeviceState snapshot,
 * the store's config values, and command bytes parsed back from the HID trace. Most tests unplug
 * M2's cable first so M1 is the only mouse found. Tests that start the worker stop it before their
 * final checks.
 */
#include <gmock/gmock.h>

#include "SessionFixture.h"
#include "descriptions/ConfigKeys.h"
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
    // Counts written frames with commands 0x11 through 0x17; a first read is expected to send
    // seven of them and a replug none.
    size_t SettingsReads() {
        size_t n = 0;
        for (uint8_t c = 0x11; c <= 0x17; ++c) {
            n += WrittenFrames(c).size();
        }
        return n;
    }
};

TEST_F(SessionReadTest, FirstReadStoresTheMouseStateAndLaterReadsDoNot) {
    sim->Unplug(kM2, Connection::kCable);
    EXPECT_TRUE(Run(kJobInitialRead).Succeeded());

    const DeviceState s = session->State();
    EXPECT_EQ(s.device_type, kM1Type);
    EXPECT_TRUE(s.device_present);
    EXPECT_TRUE(s.device_open);
    EXPECT_EQ(s.connected_by, ConnectedBy::kCable);
    EXPECT_EQ(s.mice_online, 2) << "M1 answers over its cable and over its receiver";
    EXPECT_EQ(s.slider.step_text, "50");
    EXPECT_EQ(s.slider.max_text, "24000");
    EXPECT_EQ(s.slider.max_position, 232);
    EXPECT_EQ(s.slider.scale, 0);
    EXPECT_EQ(s.battery_status, 1);
    EXPECT_EQ(s.sensor_code, 17);
    EXPECT_EQ(s.dpi_max, 24000);
    EXPECT_EQ(s.report_rate_count, 6);
    EXPECT_EQ(s.firmware_version, 0x0105);
    EXPECT_EQ(s.battery_level, 100);
    EXPECT_EQ(s.link_state, 1);
    EXPECT_EQ(s.light_mode, 4);
    // The simulated mouse's factory stages: codes 8 .. 128 on the 50 DPI part of the
    // sensor's scale and 220 (12000) on its 100 DPI part.
    EXPECT_EQ(Config(config::StageKey(0, config::kStageValue)), "400");
    EXPECT_EQ(Config(config::StageKey(4, config::kStageValue)), "6400");
    EXPECT_EQ(Config(config::StageKey(5, config::kStageValue)), "12000");
    EXPECT_EQ(Config(config::kDpiIndex), "2");
    EXPECT_EQ(Config(config::kDpiCount), "6");
    EXPECT_EQ(Config(config::StageKey(0, config::kStageRgb)), "255");
    EXPECT_EQ(Config(config::kReportRate), "1");
    // The device list shows the cable of M1 with its battery.
    ASSERT_EQ(s.devices.size(), 1u);
    EXPECT_EQ(s.devices[0].device_type, kM1Type);
    EXPECT_EQ(s.devices[0].mode, kModeUsbCable);
    EXPECT_EQ(s.devices[0].online, link::kOnline);
    EXPECT_EQ(s.devices[0].release, 0x0105u);
    EXPECT_EQ(s.devices[0].battery_level, 100);
    EXPECT_EQ(s.devices[0].battery_status, 1);
    EXPECT_EQ(s.stage.count, 6);
    EXPECT_EQ(s.stage.index, 2);
    EXPECT_TRUE(WrittenFrames(0x20).empty()) << "the version is read over the receiver only";
    EXPECT_EQ(SettingsReads(), 7u);

    // A replug of the same product reads the information again but no settings.
    store.SetConfigValue(Profile(), config::StageKey(0, config::kStageValue), "900");
    ForgetTrace();
    // The removal job still sends 0x10 frames to rediscover what is plugged in, but with the same
    // product present it reads no settings.
    Run(kJobDeviceRemoved);
    EXPECT_FALSE(WrittenFrames(0x10).empty());
    EXPECT_EQ(SettingsReads(), 0u);
    EXPECT_EQ(Config(config::StageKey(0, config::kStageValue)), "900");
}

TEST_F(SessionReadTest, ReceiverReadShowsTheFirmwareVersion) {
    ReceiverOnly();
    Run(kJobInitialRead);
    const DeviceState s = session->State();
    EXPECT_EQ(s.firmware_text, "105");
    EXPECT_EQ(s.connected_by, ConnectedBy::kReceiver);
    EXPECT_NE(events.ChangedAspects() & kStateVersions, 0u);
}

// With nothing plugged, the read fails before any frame is written, and the result names no
// command (0).
TEST_F(SessionReadTest, NoDeviceLeavesNothingConnected) {
    sim->Unplug(kM1, Connection::kCable);
    sim->Unplug(kM1, Connection::kReceiver);
    sim->Unplug(kM2, Connection::kCable);
    const JobResult result = Run(kJobInitialRead);
    EXPECT_EQ(result.failure, JobFailure::kNoDevice);
    EXPECT_EQ(result.command, 0);
    const DeviceState s = session->State();
    EXPECT_FALSE(s.device_present);
    EXPECT_FALSE(s.device_open);
    EXPECT_EQ(s.connected_by, ConnectedBy::kNothing);
    EXPECT_EQ(s.mice_online, 0);
    EXPECT_TRUE(s.devices.empty());
    EXPECT_TRUE(WrittenTo("").empty());
}

TEST_F(SessionReadTest, ReceiverWithoutItsMouseReadsAsNotConnected) {
    ReceiverOnly();
    // The receiver stays plugged but its mouse is off, so the read finds no device and sends no
    // settings reads.
    sim->SetMousePower(kM1, false);
    EXPECT_EQ(Run(kJobInitialRead).failure, JobFailure::kNoDevice);
    const DeviceState s = session->State();
    EXPECT_FALSE(s.device_present);
    // The receiver cannot say who its mouse is: nothing is listed.
    EXPECT_FALSE(s.device_open);
    EXPECT_EQ(s.connected_by, ConnectedBy::kNothing);
    EXPECT_EQ(s.mice_online, 0);
    EXPECT_EQ(s.link_state, 0);
    EXPECT_EQ(SettingsReads(), 0u);
}

TEST_F(SessionReadTest, UnansweredCommandOverTheReceiverMarksTheLinkOnce) {
    ReceiverOnly();
    Run(kJobInitialRead);
    sim::FaultPlan silent;
    silent.no_reply = true;
    sim->SetFaults(kM1, Connection::kReceiver, silent);
    store.SetConfigValue(Profile(), config::kReportRate, "2");
    // Cleared so that only this job's event lines are compared.
    events.Clear();

    Run(kJobWriteReportRate);
    EXPECT_THAT(
        events.Lines(),
        ElementsAre("close-popups", "changed device-list", "changed connection", "changed device-list",
                    "job 11 failed report rate (command 0x02): the mouse did not answer"));
    const DeviceState s = session->State();
    // An unanswered command leaves the receiver link and both listed entries online; only the job
    // fails.
    EXPECT_TRUE(s.receiver_link);
    EXPECT_EQ(s.connected_by, ConnectedBy::kReceiver);
    // The mouse's entry and the receiver's own stay listed as online.
    for (int type : {kM1Type, link::kDeviceTypeWithoutId}) {
        const std::optional<ListedDevice> listed = Listed(type);
        ASSERT_TRUE(listed) << type;
        EXPECT_EQ(listed->mode, kModeReceiver) << type;
        EXPECT_EQ(listed->online, link::kOnline) << type;
    }
    EXPECT_EQ(Config(config::kReportRate), "2");

    // The second failure adds no "changed connection" line and a single "changed device-list", so
    // the link change is announced only once.
    events.Clear();
    Run(kJobWriteKeys);
    EXPECT_THAT(events.Lines(),
                ElementsAre("close-popups", "changed device-list",
                            "job 6 failed key table (command 0x09): the mouse did not answer"));
}

// Each posted job runs once and in posting order: the report rate posted twice gives two "job 11
// done" lines and two 0x02 frames, without merging.
TEST_F(SessionReadTest, WorkerRunsQueuedWritesOnceEachInOrder) {
    sim->Unplug(kM2, Connection::kCable);
    session->Start();
    session->PostDeviceJob(kJobInitialRead);
    ASSERT_TRUE(session->WaitIdle(kWait));
    ForgetTrace();
    store.SetConfigValue(Profile(), config::kReportRate, "4");
    store.SetConfigValue(Profile(), config::kDpiIndex, "1");
    session->PostDeviceJob(kJobWriteReportRate);
    session->PostDeviceJob(kJobWriteDpiStages);
    session->PostDeviceJob(kJobWritePowerOptions);
    session->PostDeviceJob(kJobWriteReportRate);
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();
    EXPECT_THAT(events.Matching("job "),
                ElementsAre("job 1 done", "job 11 done", "job 9 done", "job 13 done", "job 11 done"));

    std::vector<int> order;
    for (const auto& f : WrittenTo("")) {
        // Commands below 0x10 are the writes; discovery and reads use 0x10 and above and are left
        // out of the order.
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
    // The press moves the mouse from stored index 2 to 3; the session updates the store and state
    // from the mouse's report without writing 0x03 back.
    sim->PressDpiButton(kM1);
    ASSERT_TRUE(events.WaitFor("dpi-indicator 3200", kWait));
    session->Stop();
    const DeviceState s = session->State();
    EXPECT_EQ(s.stage.index, 3);
    EXPECT_EQ(s.stage_dpi, 3200);
    EXPECT_EQ(s.stage.count, 6) << "the count did not change";
    EXPECT_NE(events.ChangedAspects() & kStateDpiStage, 0u);
    EXPECT_EQ(Config(config::kDpiIndex), "3");
    EXPECT_EQ(Config(config::kDpiCount), "6");
    EXPECT_TRUE(WrittenFrames(0x03).empty()) << "nothing is sent back";
}

TEST_F(SessionReadTest, DpiButtonReportWithAnotherStageCountStoresIt) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    // The mouse takes four stages while the pages still remember six.
    store.SetConfigValue(Profile(), config::kDpiCount, "4");
    Run(kJobWriteDpiStages);
    store.SetConfigValue(Profile(), config::kDpiCount, "6");
    session->Start();
    sim->PressDpiButton(kM1);
    ASSERT_TRUE(events.WaitFor("dpi-indicator 3200", kWait));
    session->Stop();
    const DeviceState s = session->State();
    EXPECT_EQ(s.stage.count, 4);
    EXPECT_EQ(s.stage.index, 3);
    EXPECT_EQ(s.stage_dpi, 3200);
    EXPECT_EQ(Config(config::kDpiCount), "4");
    EXPECT_EQ(Config(config::kDpiIndex), "3");
}

TEST_F(SessionReadTest, ReceiverLinkLostAndBack) {
    ReceiverOnly();
    Run(kJobInitialRead);
    session->Start();
    events.Clear();

    // Dropping the link closes the device and sets the receiver link false, but the M1 entry stays
    // listed as offline rather than removed.
    sim->SetLinkUp(kM1, false);
    // The count of mice online is the last thing the link-down report changes.
    ASSERT_TRUE(WaitForState([](const DeviceState& s) { return s.mice_online == 0; }));
    DeviceState s = session->State();
    EXPECT_EQ(s.connected_by, ConnectedBy::kNothing);
    EXPECT_FALSE(s.device_open);
    EXPECT_FALSE(s.receiver_link);
    EXPECT_TRUE(events.Contains("stop-recording"));
    EXPECT_TRUE(events.Contains("close-popups"));
    std::optional<ListedDevice> listed = Listed(kM1Type);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->mode, kModeReceiver);
    EXPECT_EQ(listed->online, link::kOffline);

    events.Clear();
    // The battery is set before the link returns so that the report sent on link-up carries 64,
    // which the wait below looks for.
    sim->SetBattery(kM1, 1, 64);
    sim->SetLinkUp(kM1, true);
    // The battery of the link-up report is the last thing it changes.
    ASSERT_TRUE(WaitForState([](const DeviceState& st) {
        for (const ListedDevice& d : st.devices) {
            if (d.device_type == kM1Type && d.battery_level == 64) {
                return true;
            }
        }
        return false;
    }));
    session->Stop();
    s = session->State();
    EXPECT_EQ(s.connected_by, ConnectedBy::kReceiver);
    EXPECT_TRUE(s.device_open);
    EXPECT_EQ(s.mice_online, 1);
    EXPECT_EQ(s.battery_level, 64);
    EXPECT_EQ(s.battery_status, 1);
    listed = Listed(kM1Type);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->online, link::kOnline);
    EXPECT_EQ(listed->battery_status, 1);
    // Both aspect bits must be present, not just one, so the mask is compared to itself after the
    // AND.
    const unsigned reread = kStateDevicePages | kStateVersions;
    EXPECT_EQ(events.ChangedAspects() & reread, reread) << "pages and version after the re-read";
    EXPECT_TRUE(s.receiver_link);
}

TEST_F(SessionReadTest, OpeningAnOfflineDeviceIsToldAsUnavailable) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    events.Clear();
    // M2 was unplugged before the read, so opening it fails with kNoDevice, an "unavailable" event
    // comes first, and M1 stays the current device.
    const JobResult result = Run(JobRequest::OpenDevice(kM2Type));
    EXPECT_EQ(result.failure, JobFailure::kNoDevice);
    EXPECT_THAT(events.Lines(),
                ElementsAre("unavailable " + std::to_string(kM2Type), "job 4 failed no mouse is connected"));
    EXPECT_EQ(session->State().device_type, kM1Type);
}

TEST_F(SessionReadTest, ProfileSwitchWritesTheNewProfile) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    std::vector<ProfileRecord> profiles;
    store.ListProfiles(profiles);
    ASSERT_EQ(profiles.size(), 4u);
    // Only the third profile gets report rate 8, so the mouse reaching 8 shows that the switch
    // wrote the new profile's settings.
    store.SetConfigValue(profiles[2].profile, config::kReportRate, "8");
    session->Start();
    session->PostJob(JobRequest::SwitchProfile(profiles[2].profile));
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();
    EXPECT_EQ(Mouse().report_rate, 8);
    EXPECT_EQ(store.GetActiveProfile(), profiles[2].profile);
    const DeviceState s = session->State();
    EXPECT_EQ(s.profile, profiles[2].profile);
    EXPECT_EQ(Profile(), profiles[2].profile);
    ASSERT_FALSE(s.profile_name.empty());
    EXPECT_EQ(s.profile_name.back(), '3');
    EXPECT_TRUE(events.Contains("job 5 done"));
}

// ---------------------------------------------------------------- firmware

class SessionFirmwareTest : public SessionReadTest {
protected:
    std::vector<uint8_t> Image(size_t size) {
        std::vector<uint8_t> image(size);
        for (size_t i = 0; i < size; ++i) {
            // Multiplying by 7 repeats every 256 bytes; adding i >> 8 shifts each 256-byte run so
            // blocks at different offsets differ.
            image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
        }
        return image;
    }
    // What the mouse keeps: whole blocks, the last one filled with 0xFF.
    static std::vector<uint8_t> Padded(std::vector<uint8_t> image) {
        // Rounds up to a multiple of 16 and fills with 0xFF: 100 bytes become 112, while 96 bytes
        // stay 96.
        image.resize((image.size() + 15) / 16 * 16, 0xFF);
        return image;
    }
    std::vector<int> Progress() {
        std::vector<int> p;
        for (const std::string& l : events.Matching("progress 592 ")) {
            // The 13 characters of "progress 592 " are skipped and the number after them is
            // parsed.
            p.push_back(std::stoi(l.substr(13)));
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
        EXPECT_TRUE(Run(JobRequest::FirmwareUpdate(image)).Succeeded());
        const std::optional<sim::KeptImage> kept = sim->LastUpgrade(kM1);
        ASSERT_TRUE(kept);
        // The kept size is the padded size, so a 100-byte image is compared against 112 bytes and
        // the hash covers the 0xFF fill.
        EXPECT_EQ(kept->size, Padded(image).size());
        EXPECT_EQ(kept->sha256_hex, sim::Sha256Hex(Padded(image)));
        EXPECT_EQ(sim->RefusedUpgradeReports(kM1), 0);
        if (!c.progress.empty()) {
            EXPECT_EQ(Progress(), c.progress);
        } else {
            const std::vector<int> p = Progress();
            // Integer division gives 65536 / 48 = 1365, and one more report makes 1366.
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
    // Over the receiver the transfer is refused before anything is sent, and a refused
    // transfer never shows as done.
    EXPECT_EQ(Run(JobRequest::FirmwareUpdate(Image(96))).failure, JobFailure::kNeedsCable);
    EXPECT_FALSE(sim->LastUpgrade(kM1));
    EXPECT_TRUE(Progress().empty());
}

TEST_F(SessionFirmwareTest, AnImageBeyondTheBlockNumbersIsRefusedWhole) {
    sim->Unplug(kM2, Connection::kCable);
    Run(kJobInitialRead);
    // The trace is emptied so the check below proves that the refused job wrote no frame at all.
    ForgetTrace();
    // 65536 blocks of 16 bytes are all 16-bit block numbers address; one more would wrap.
    EXPECT_EQ(Run(JobRequest::FirmwareUpdate(Image(65536 * 16 + 1))).failure, JobFailure::kImageTooLarge);
    EXPECT_TRUE(WrittenTo("").empty());
    EXPECT_FALSE(sim->LastUpgrade(kM1));
    EXPECT_TRUE(Progress().empty());
}

}  // namespace
}  // namespace whisker::test

namespace whisker::test {
namespace {

using sim::Connection;
using namespace session;

class SessionJobsTest : public SessionFixture {
protected:
    // Lists the command byte of every report-0 frame in order, reads and writes alike, so each
    // case can be compared to its exact wire sequence.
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
        JobFailure failure;
        uint8_t command = 0;  // the command the result names
    };
    const JobFailure ok = JobFailure::kNone;
    const Case cases[] = {
        // Discovery (M1's cable and its receiver) and the information read; settings are
        // read once only.
        {kJobDeviceArrived, {0x10, 0x10, 0x10}, ok},
        {kJobDeviceRemoved, {0x10, 0x10, 0x10}, ok},
        {kJobOpenDevice, {0x10}, ok},
        {kJobWriteKeys, {0x09}, ok},
        // The profile has no lighting row for the mode yet: the lighting is not written.
        {kJobWriteLighting, {}, JobFailure::kIncomplete, 0x05},
        {kJobWriteDpiStages, {0x03}, ok},
        {kJobWriteDpiColours, {0x04}, ok},
        {kJobWriteReportRate, {0x02}, ok},
        {kJobWriteSensorOptions, {0x06}, ok},
        {kJobWritePowerOptions, {0x07}, ok},
        {kJobResetDpi, {0x03, 0x04}, ok},
        {kJobSoftwareCheck, {}, ok},
        {kJobFirmwareCheck, {0x20}, ok},
        {kJobSoftwareDownload, {}, ok},
        {kJobFirmwareUpdate, {}, JobFailure::kIncomplete},  // no image given
    };
    // All cases run in order on the same session; each clears the trace first so only that job's
    // frames are compared.
    for (const Case& c : cases) {
        ForgetTrace();
        const JobResult result = Run(c.job);
        EXPECT_EQ(CommandsWritten(), c.commands) << "job " << c.job;
        EXPECT_EQ(result.job, c.job);
        EXPECT_EQ(result.failure, c.failure) << "job " << c.job << ": " << result.Describe();
        EXPECT_EQ(result.command, c.command) << "job " << c.job;
    }
    // The table passes only if the simulated firmware rejected none of the frames written over the
    // cable.
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 0);
    // The recorded pauses are read under pause_mutex.
    std::lock_guard<std::mutex> lock(pause_mutex);
    EXPECT_NE(std::find(pauses.begin(), pauses.end(), 500), pauses.end()) << "job 3 waits before it reads";
}

TEST_F(SessionJobsTest, PlugEventsQueueTheirJobs) {
    sim->Unplug(kM2, Connection::kCable);
    sim->Unplug(kM1, Connection::kReceiver);
    Run(kJobInitialRead);
    // The matcher decides from the session's modes and the simulator's config interface check
    // which device changes concern the session.
    const link::DeviceChangeMatcher matcher(
        modes, [this](const std::string& node) { return link::IsConfigInterface(*sim, node); });
    std::vector<int> jobs;
    // Each simulated plug or unplug is passed to UpdateUSBDevice; only events that map to a job
    // are recorded.
    sim->SetDeviceChangeListener([&](const link::DeviceChangeEvent& e) {
        const int job = session->UpdateUSBDevice(e, matcher);
        if (job != link::kNoJob) {
            jobs.push_back(job);
        }
    });
    session->Start();

    sim->Unplug(kM1, Connection::kCable);
    ASSERT_TRUE(session->WaitIdle(kWait));
    EXPECT_EQ(jobs, std::vector<int>{kJobDeviceRemoved});
    EXPECT_FALSE(session->State().device_present);
    EXPECT_EQ(session->State().connected_by, ConnectedBy::kNothing);

    events.Clear();
    sim->Plug(kM1, Connection::kCable);
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();
    // The listener is cleared before jobs and matcher, which it captures by reference, go out of
    // scope.
    sim->SetDeviceChangeListener({});
    EXPECT_EQ(jobs, (std::vector<int>{kJobDeviceRemoved, kJobDeviceArrived}));
    EXPECT_TRUE(session->State().device_present);
    EXPECT_EQ(session->State().connected_by, ConnectedBy::kCable);
}

}  // namespace
}  // namespace whisker::test
