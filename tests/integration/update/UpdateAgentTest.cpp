/*
 * Integration tests run an UpdateAgent beside a SessionHost that drives simulated mice, with
 * firmware packages served by a LocalHttpsServer, and check when the agent checks, prompts and
 * flashes. SetUp builds the host with a worker, a HID trace file and hotplug watching. It also
 * points the agent's settings at the server, its CA and the built-in public key. Start must come
 * next, so the agent exists before the host's first read. Tests judge outcomes through the agent's
 * status, recorded session events, the simulator's record of kept images and a count of upgrade
 * reports in the trace.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "host/SessionHost.h"
#include "sim/SimulatedTransport.h"
#include "sim/UpgradeInterface.h"
#include "support/LocalHttpsServer.h"
#include "support/TestSupport.h"
#include "support/UpdatePackages.h"
#include "update/UpdateAgent.h"

namespace whisker::test {
namespace {

using update::CheckState;
using update::UpdateError;

constexpr const char* kM1 = "Whisker M1";
// Limit passed to every WaitIdle call before a test gives up waiting.
constexpr int kWait = 10000;

// The update agent beside a device session over the simulated mice, wired as the window
// wires it, against a local server that serves the M1's firmware.
class UpdateAgentTest : public ::testing::Test {
protected:
    // Runs the process preparation before the host is built, then builds a host that simulates
    // devices and writes every HID report to the trace file that UpgradeReportsWritten reads.
    void SetUp() override {
        host::SessionHost::PrepareProcess();
        host::HostOptions options;
        options.simulate = true;
        options.start_worker = true;
        options.trace_hid = TracePath();
        options.watch_hotplug = true;
        host_ = std::make_unique<host::SessionHost>(options);
        host_->Events().AddListener(&events_);
        settings_.http.ca_file = server_.CaFile();
        settings_.http.proxy = "";
        settings_.http.stall_timeout_ms = 1000;
        settings_.http.download_timeout_ms = 5000;
        // Sends the agent's firmware requests to the local server under /fw/m1, where
        // ServeFirmware places the version file and archive.
        settings_.firmware_base_override = server_.Url("/fw/m1");
        settings_.public_key = update::ParsePublicKey(update::kBuiltInPublicKey);
        // The download folder lies under the temporary home from ScopedXdgHome, so nothing lands
        // in the real user's cache.
        settings_.download_folder = home_.Root() + "/cache/updates/";
    }
    // The agent goes first because it was built from the host's session, manager and events. The
    // listener is removed before the host that owns the event source is destroyed.
    void TearDown() override {
        agent_.reset();
        host_->Events().RemoveListener(&events_);
        host_.reset();
    }
    // Starts the agent and the worker; the first read of the mouse checks its firmware.
    bool Start() {
        // The agent is created before host_->Start so it is in place when the worker's first read
        // triggers the firmware check. Start reports success only if both the session and the
        // agent then go idle.
        agent_ = std::make_unique<update::UpdateAgent>(host_->Session(), host_->Manager(), host_->Events(),
                                                       settings_);
        host_->Start();
        return host_->Session().WaitIdle(kWait) && agent_->WaitIdle(kWait);
    }
    std::string TracePath() const { return home_.Root() + "/hid.trace"; }
    // Reports written to the upgrade interface (report 5, command 2).
    int UpgradeReportsWritten() const {
        std::ifstream trace(TracePath());
        int count = 0;
        for (std::string line; std::getline(trace, line);) {
            std::istringstream fields(line);
            std::string direction, path, id, command;
            if (fields >> direction >> path >> id >> command && direction == "W" && id == "05" &&
                command == "02")
                ++count;
        }
        return count;
    }
    // Collects, in order, the percentages from events recorded as "progress <text> <percent>" for
    // one stage text id.
    std::vector<int> ProgressOf(int text) const {
        std::vector<int> p;
        const std::string prefix = "progress " + std::to_string(text) + " ";
        for (const std::string& l : events_.Matching(prefix)) {
            p.push_back(std::stoi(l.substr(prefix.size())));
        }
        return p;
    }
    sim::SimulatedTransport& Sim() { return *host_->Simulator(); }
    // Polls up to 1000 times at 5 ms, about 5 seconds, then evaluates once more so a condition met
    // at the last moment still counts.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    // Uses EXPECT rather than ASSERT because ASSERT cannot be used in a function that returns a
    // value. A timeout is recorded, and the status is returned anyway.
    update::UpdateStatus UpdateAndWait() {
        agent_->UpdateFirmware();
        EXPECT_TRUE(agent_->WaitIdle(kWait));
        return agent_->Status();
    }

    ScopedXdgHome home_;
    LocalHttpsServer server_;
    update::UpdateSettings settings_;
    std::unique_ptr<host::SessionHost> host_;
    session::RecordingSessionEvents events_;
    std::unique_ptr<update::UpdateAgent> agent_;
    // The image is 4800 filler bytes plus a 24-byte text tail, 4824 bytes in all, which is not a
    // multiple of 16; AGoodPackageFlashesTheMouse relies on that when it pads.
    const std::string image_ = std::string(4800, '\x6B') + "whisker m1 firmware 1.06";
};

// The first read prompts once. Repeating the initial read does not prompt again, but
// CheckFirmware(true) prompts a second time for the same version. No report is written to the
// upgrade interface at any point.
TEST_F(UpdateAgentTest, TheReadOfTheMouseChecksItsFirmwareAndPromptsOncePerVersion) {
    ServeFirmware(server_, "/fw/m1", "106",
                  MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey()));
    ASSERT_TRUE(Start());
    const update::UpdateStatus s = agent_->Status();
    EXPECT_EQ(s.firmware.state, CheckState::kNewer);
    EXPECT_EQ(s.firmware.server_version, "106");
    EXPECT_TRUE(s.firmware_target == DemoM1Cable());
    EXPECT_EQ(events_.Matching("update-prompt 2").size(), 1u);

    // Read again (a replug): the same version is not offered twice unasked.
    host_->Session().PostJob(session::JobRequest::Of(session::kJobInitialRead));
    ASSERT_TRUE(host_->Session().WaitIdle(kWait) && agent_->WaitIdle(kWait));
    EXPECT_EQ(events_.Matching("update-prompt 2").size(), 1u);
    agent_->CheckFirmware(true);
    ASSERT_TRUE(agent_->WaitIdle(kWait));
    EXPECT_EQ(events_.Matching("update-prompt 2").size(), 2u);
    EXPECT_EQ(UpgradeReportsWritten(), 0);  // nothing is flashed unasked
}

// The simulated mice's firmware is on no server: the window asks only when the user does.
TEST_F(UpdateAgentTest, WithoutChecksAfterReadsOnlyAskedChecksReachTheServer) {
    // With check_after_read off, Start makes no request and the state stays kUnknown. Only the
    // explicitly posted firmware-check job fetches the mouse version file, which then reads as
    // newer.
    ServeFirmware(server_, "/fw/m1", "106",
                  MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey()));
    settings_.check_after_read = false;
    ASSERT_TRUE(Start());
    EXPECT_TRUE(server_.Requests().empty());
    EXPECT_EQ(agent_->Status().firmware.state, CheckState::kUnknown);
    host_->Session().PostJob(
        session::JobRequest::Of(session::kJobFirmwareCheck));  // a job posted is asked for
    ASSERT_TRUE(host_->Session().WaitIdle(kWait) && agent_->WaitIdle(kWait));
    EXPECT_EQ(server_.Requests(), std::vector<std::string>{"/fw/m1/mouse/version"});
    EXPECT_EQ(agent_->Status().firmware.state, CheckState::kNewer);
}

// A correctly signed package for the M1 over its cable must end with no problem and no refused
// upgrade report. The simulator must have kept an image matching the padded hash.
TEST_F(UpdateAgentTest, AGoodPackageFlashesTheMouse) {
    ServeFirmware(server_, "/fw/m1", "106",
                  MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey()));
    ASSERT_TRUE(Start());
    const update::UpdateStatus s = UpdateAndWait();
    ASSERT_TRUE(s.last.ended);
    EXPECT_EQ(s.last.kind, update::UpdateKind::kFirmware);
    EXPECT_TRUE(s.last.problem.Ok()) << s.last.problem.detail;
    const std::optional<sim::KeptImage> kept = Sim().LastUpgrade(kM1);
    ASSERT_TRUE(kept);
    std::string padded = image_;
    // The kept image is compared in its padded form, 0xFF up to a 16-byte boundary: (4824 + 15) /
    // 16 * 16 = 4832 bytes, so 8 padding bytes are appended before hashing.
    padded.resize((image_.size() + 15) / 16 * 16, '\xFF');
    EXPECT_EQ(kept->sha256_hex, update::Sha256Hex(padded.data(), padded.size()));
    EXPECT_EQ(Sim().RefusedUpgradeReports(kM1), 0);
    // Every stage in order, each ending at 100.
    EXPECT_EQ(ProgressOf(update::kTextDownloading).back(), 100);
    EXPECT_EQ(ProgressOf(update::kTextExtracting).back(), 100);
    EXPECT_EQ(ProgressOf(update::kTextUpdatingFirmware).back(), 100);
    EXPECT_EQ(ProgressOf(update::kTextFinished), std::vector<int>{100});
    EXPECT_TRUE(events_.Contains("job 27 done"));
}

// Each bad package replaces the good one under the same URLs before UpdateAndWait. A flipped bit
// in the middle of the archive, a foreign key or an empty signature gives kSignature. An image
// signed for device type 1002 gives kWrongProduct. In every case no upgrade report is written and
// no flashing or finished progress appears.
TEST_F(UpdateAgentTest, RefusedPackagesWriteNoUpgradeReport) {
    session::FirmwareTarget m2 = DemoM1Cable();
    m2.device_type = 1002;
    const FirmwarePackage good = MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey());
    std::string flipped = good.archive;
    flipped[flipped.size() / 2] ^= 0x01;
    struct Case {
        const char* what;
        FirmwarePackage package;
        UpdateError error;
    };
    const Case cases[] = {
        {"a flipped byte in the archive", {flipped, good.archive_statement}, UpdateError::kSignature},
        {"a foreign key", MakeFirmwarePackage("106", image_, DemoM1Cable(), ForeignTestSigningKey()),
         UpdateError::kSignature},
        {"an empty signature", {good.archive, ""}, UpdateError::kSignature},
        {"an image signed for another product", MakeFirmwarePackage("106", image_, m2, DemoTestSigningKey()),
         UpdateError::kWrongProduct},
    };
    // The good package is served first so that Start's check finds version 106 newer before the
    // bad ones replace it.
    ServeFirmware(server_, "/fw/m1", "106", good);
    ASSERT_TRUE(Start());
    for (const Case& c : cases) {
        ServeFirmware(server_, "/fw/m1", "106", c.package);
        const update::UpdateStatus s = UpdateAndWait();
        EXPECT_EQ(s.last.problem.error, c.error) << c.what << ": " << s.last.problem.detail;
        EXPECT_EQ(UpgradeReportsWritten(), 0) << c.what;
        EXPECT_TRUE(ProgressOf(update::kTextUpdatingFirmware).empty()) << c.what;
        EXPECT_TRUE(ProgressOf(update::kTextFinished).empty()) << c.what;
    }
    // Across all cases the simulator never kept an image.
    EXPECT_FALSE(Sim().LastUpgrade(kM1));
}

// The check bound the image to the M1 over its cable, so Execute with any other target fails with
// kDeviceChanged.
TEST_F(UpdateAgentTest, OnlyTheMouseTheCheckSawOverItsCableIsUpdated) {
    ServeFirmware(server_, "/fw/m1", "106",
                  MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey()));
    ASSERT_TRUE(Start());
    ASSERT_EQ(agent_->Status().firmware.state, CheckState::kNewer);
    const std::vector<uint8_t> image(image_.begin(), image_.end());
    session::DeviceSession& session = host_->Session();

    // The worker sends a bound image to that very mouse only.
    session::FirmwareTarget m2{1002, 0x1209, 0x0009, kModeUsbCable};
    session::FirmwareTarget receiver{1001, 0x1209, 0x0008, kModeReceiver};
    for (const session::FirmwareTarget& other : {m2, receiver}) {
        EXPECT_EQ(session.Execute(session::JobRequest::FirmwareUpdate(image, other)).failure,
                  session::JobFailure::kDeviceChanged);
    }
    // Opening the M2 checks its firmware instead: the M1's image is not for it.
    ASSERT_TRUE(session.Execute(session::JobRequest::OpenDevice(1002)).Succeeded());
    ASSERT_TRUE(agent_->WaitIdle(kWait));
    EXPECT_TRUE(agent_->Status().firmware_target == m2);
    EXPECT_EQ(UpdateAndWait().last.problem.error, UpdateError::kWrongProduct);

    // The M1 over its receiver only: the cable is asked for, by the agent and the worker.
    ASSERT_TRUE(session.Execute(session::JobRequest::OpenDevice(1001)).Succeeded());
    // With the cable unplugged the manager falls back to the receiver. The agent still sees a
    // newer version but refuses with kNeedsCable, and a FirmwareUpdate job sent straight to the
    // worker is refused the same way.
    Sim().Unplug(kM1, sim::Connection::kCable);
    ASSERT_TRUE(WaitFor([&] { return host_->Manager().CurrentMode() == kModeReceiver; }));
    ASSERT_TRUE(session.WaitIdle(kWait) && agent_->WaitIdle(kWait));
    ASSERT_EQ(agent_->Status().firmware.state, CheckState::kNewer);
    EXPECT_EQ(UpdateAndWait().last.problem.error, UpdateError::kNeedsCable);
    EXPECT_EQ(session.Execute(session::JobRequest::FirmwareUpdate(image)).failure,
              session::JobFailure::kNeedsCable);
    // After all these refusals no upgrade report was written and the simulator kept nothing.
    EXPECT_EQ(UpgradeReportsWritten(), 0);
    EXPECT_FALSE(Sim().LastUpgrade(kM1));
}

// The archive stalls after 10 bytes. Meanwhile five report-rate writes must each finish within 500
// ms, showing the download does not hold the session's worker. The 1000 ms stall limit then ends
// the update within 4 seconds as kServer.
TEST_F(UpdateAgentTest, AStalledServerEndsWithinItsTimeoutWhileMouseJobsKeepRunning) {
    const FirmwarePackage good = MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey());
    ServeFirmware(server_, "/fw/m1", "106", good);
    ASSERT_TRUE(Start());
    HttpReply stall = HttpReply::Text(good.archive);
    stall.way = HttpReply::Way::kStall;
    stall.cut = 10;
    server_.Serve("/fw/m1/mouse/" + update::FirmwareArchiveName("106"), stall);

    const auto start = std::chrono::steady_clock::now();
    agent_->UpdateFirmware();
    // While the download hangs, the mouse takes its writes at once.
    for (int i = 0; i < 5; ++i) {
        const auto jobStart = std::chrono::steady_clock::now();
        EXPECT_TRUE(
            host_->Session().Execute(session::JobRequest::Of(session::kJobWriteReportRate)).Succeeded());
        EXPECT_LT(std::chrono::steady_clock::now() - jobStart, std::chrono::milliseconds(500));
    }
    // Checked after the writes, so the download was still pending while they ran.
    EXPECT_TRUE(agent_->Status().busy);
    ASSERT_TRUE(agent_->WaitIdle(kWait));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    EXPECT_EQ(agent_->Status().last.problem.error, UpdateError::kServer);
    EXPECT_EQ(UpgradeReportsWritten(), 0);
}

// A 60 s stall limit leaves cancellation as the only way out. Destroying the agent 300 ms into the
// stalled download must return within 3 seconds.
TEST_F(UpdateAgentTest, ClosingDuringADownloadCancelsIt) {
    const FirmwarePackage good = MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey());
    ServeFirmware(server_, "/fw/m1", "106", good);
    settings_.http.stall_timeout_ms = 60000;
    ASSERT_TRUE(Start());
    HttpReply stall = HttpReply::Text(good.archive);
    stall.way = HttpReply::Way::kStall;
    stall.cut = 10;
    server_.Serve("/fw/m1/mouse/" + update::FirmwareArchiveName("106"), stall);
    agent_->UpdateFirmware();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto start = std::chrono::steady_clock::now();
    agent_.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // The session no longer hands it anything.
    EXPECT_TRUE(host_->Session().Execute(session::JobRequest::Of(session::kJobFirmwareCheck)).Succeeded());
}

}  // namespace
}  // namespace whisker::test
