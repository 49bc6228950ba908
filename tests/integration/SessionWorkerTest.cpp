#include <gmock/gmock.h>

#include <chrono>
#include <map>
#include <thread>
#include <utility>

#include "SessionFixture.h"
#include "commands/ConversionTables.h"
#include "commands/KeyTable.h"
#include "commands/SettingsFrames.h"
#include "descriptions/ConfigKeys.h"

// The worker thread against requests from other threads: a profile switch or a store change
// that arrives while a whole-profile write runs, a worker asleep on the mouse, and requests
// still queued when the worker stops.
namespace whisker::test {
namespace {

using sim::Connection;
using ::testing::ElementsAre;
using namespace session;

// What a profile holds, chosen so that every frame of a whole-profile write shows whose
// values it carries.
struct ProfileValues {
    int key1_type = 0;  // the function of button 1: type and value
    int key1_value = 0;
    int brightness = 0;  // of lighting mode 4
    int dpi0 = 0;        // stage 1
    int rgb0 = 0;        // colour of stage 1
    int report_rate = 0;
    int liftoff = 0;
    int sleep_light = 0;
};

// A command and the byte of its frame that tells the profiles apart.
using Signature = std::pair<int, int>;

constexpr int kSensor = 17;  // the simulated M1's sensor

class SessionWorkerTest : public SessionFixture {
protected:
    void SetUp() override {
        sim->Unplug(kM2, Connection::kCable);
        ASSERT_TRUE(Run(kJobInitialRead).Succeeded());
        std::vector<ProfileRecord> profiles;
        store.ListProfiles(profiles);
        ASSERT_GE(profiles.size(), 2u);
        first = profiles[0].profile;
        second = profiles[1].profile;
        ASSERT_EQ(Profile(), first);
    }

    void Store(ProfileId profile, const ProfileValues& v) {
        const std::pair<std::string, int> config[] = {
            {config::StageKey(0, config::kStageValue), v.dpi0},
            {config::StageKey(0, config::kStageRgb), v.rgb0},
            {config::kReportRate, v.report_rate},
            {config::kLiftoffHeight, v.liftoff},
            {config::kSleepLight, v.sleep_light},
        };
        for (const auto& [key, value] : config) {
            ASSERT_TRUE(store.SetConfigValue(profile, key, std::to_string(value))) << key;
        }
        KeyAssignment key;
        key.profile = profile;
        key.key_code = 1;
        key.macro_type = v.key1_type;
        key.macro_value = v.key1_value;
        ASSERT_TRUE(store.SetKeyAssignment(key));
        LightSetting light;
        light.profile = profile;
        light.mode = 4;
        light.brightness = v.brightness;
        light.status = 1;
        ASSERT_NE(store.AddLight(light), 0);
    }

    // A whole-profile write of `v`, frame by frame in the order it goes out.
    static std::vector<Signature> Expected(const ProfileValues& v) {
        const int keyByte = v.key1_type == 2 ? 0x70 : 0x80;  // a modifier key, or a multimedia key
        return {{commands::kCmdKeyTable, keyByte},
                {commands::kCmdLighting, v.brightness * 16},
                {commands::kCmdDpiStages, commands::DpiToCode(kSensor, v.dpi0)},
                {commands::kCmdDpiColours, v.rgb0 & 0xFF},
                {commands::kCmdReportRate, v.report_rate},
                {commands::kCmdSensorOptions, v.liftoff},
                {commands::kCmdPowerOptions, v.sleep_light}};
    }

    static std::vector<Signature> Concat(std::vector<Signature> a, const std::vector<Signature>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }

    // The settings frames written, each as its command and the byte Expected looks at.
    std::vector<Signature> Written() const {
        std::vector<Signature> out;
        for (const auto& f : WrittenTo("")) {
            if (f.size() < 8 || f[0] != 0 || f[1] >= 0x10) {
                continue;
            }
            const int command = f[1];
            int value = f[5];
            if (command == commands::kCmdKeyTable) {
                value = f[8];  // button 1's slot
            } else if (command == commands::kCmdLighting) {
                value = f[6];  // brightness and speed
            } else if (command == commands::kCmdDpiStages) {
                value = f[6] | f[7] << 8;  // stage 1's code
            }
            out.emplace_back(command, value);
        }
        return out;
    }

    // The cable answers a little late, as over a real USB interval.
    void SlowCable() {
        sim::FaultPlan slow;
        slow.latency_ms = 5;
        sim->SetFaults(kM1, Connection::kCable, slow);
    }

    // The worker is held at the DPI stages of a whole-profile write of the active profile:
    // key table and lighting are out, five frames are still to come.
    void HoldAWholeProfileWrite() {
        SlowCable();
        ForgetTrace();
        gate->HoldAt(commands::kCmdDpiStages);
        session->Start();
        session->PostJob(JobRequest::Of(kJobWriteProfile));
        ASSERT_TRUE(gate->WaitUntilHeld(kWait));
    }

    ProfileId first = 0;
    ProfileId second = 0;
    const ProfileValues kFirst{2, 0xE1, 1, 800, 0x11, 2, 1, 30};
    const ProfileValues kSecond{3, 1, 3, 1600, 0x22, 8, 2, 90};
};

TEST_F(SessionWorkerTest, ProfileSwitchDuringAWholeProfileWriteWaitsForIt) {
    Store(first, kFirst);
    Store(second, kSecond);
    HoldAWholeProfileWrite();

    // The user picks the second profile while the first one is being written.
    std::thread ui([&] { session->PostJob(JobRequest::SwitchProfile(second)); });
    ui.join();
    EXPECT_EQ(store.GetActiveProfile(), first) << "the switch happens on the worker, after the write";
    EXPECT_EQ(Profile(), first);
    gate->Release();
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();

    // Every frame of the first write is the first profile's, every one of the second the
    // second's: no write mixes the two.
    EXPECT_EQ(Written(), Concat(Expected(kFirst), Expected(kSecond)));
    EXPECT_THAT(events.Matching("job "), ElementsAre("job 1 done", "job 5 done", "job 5 done"));
    EXPECT_EQ(store.GetActiveProfile(), second);
    EXPECT_EQ(session->State().profile, second);
    const sim::MouseSettings mouse = Mouse();
    EXPECT_EQ(mouse.report_rate, kSecond.report_rate);
    EXPECT_EQ(mouse.power[0], kSecond.sleep_light);
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 0);
}

TEST_F(SessionWorkerTest, StoreChangeDuringAWriteGoesOutWithTheNextWrite) {
    Store(first, kFirst);
    HoldAWholeProfileWrite();

    // The pages store new values of the profile being written; three of its frames are
    // still to come.
    ProfileValues changed = kFirst;
    changed.rgb0 = 0x33;
    changed.report_rate = 4;
    changed.sleep_light = 60;
    for (const auto& [key, value] :
         {std::pair<std::string, int>{config::StageKey(0, config::kStageRgb), changed.rgb0},
          {config::kReportRate, changed.report_rate},
          {config::kSleepLight, changed.sleep_light}}) {
        ASSERT_TRUE(store.SetConfigValue(first, key, std::to_string(value)));
    }
    gate->Release();
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->PostJob(JobRequest::Of(kJobWriteProfile));
    ASSERT_TRUE(session->WaitIdle(kWait));
    session->Stop();

    // The running write keeps the values it started with; the change is kept and goes
    // out whole with the next write.
    EXPECT_EQ(Written(), Concat(Expected(kFirst), Expected(changed)));
    EXPECT_EQ(Config(config::kReportRate), "4");
    EXPECT_EQ(Mouse().report_rate, changed.report_rate);
}

TEST_F(SessionWorkerTest, SleepingWorkerWakesForTheDpiButton) {
    session->Start();
    ASSERT_TRUE(session->WaitIdle(kWait));
    const auto reads = [this] {
        return sim->Counters(kM1, Connection::kCable)->reads +
               sim->Counters(kM1, Connection::kReceiver)->reads;
    };
    // Asleep on the mouse, the worker does not read again and again: it waits in one read
    // (the first may start only now).
    const int before = reads();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(reads(), before + 1) << "an idle worker polls the mouse";

    for (const char* indicator : {"dpi-indicator 3200", "dpi-indicator 6400"}) {
        sim->PressDpiButton(kM1);
        ASSERT_TRUE(events.WaitFor(indicator, kWait)) << indicator;
    }
    session->Stop();
    const DeviceState s = session->State();
    EXPECT_EQ(s.stage.index, 4);
    EXPECT_EQ(s.stage_dpi, 6400);
    EXPECT_EQ(Config(config::kDpiIndex), "4");
}

// Every request ends with exactly one result, also those the worker never got to.
TEST_F(SessionWorkerTest, RequestsStillQueuedWhenTheWorkerStopsAreAnsweredAsNotRun) {
    gate->HoldAt(commands::kCmdReportRate);
    session->Start();
    const uint64_t running = session->PostJob(JobRequest::Of(kJobWriteReportRate));
    ASSERT_TRUE(gate->WaitUntilHeld(kWait));
    const uint64_t queued = session->PostJob(JobRequest::Of(kJobWriteDpiStages));

    // The program closes while the report rate is on its way.
    std::thread closing([&] { session->Stop(); });
    while (session->IsRunning()) {
        std::this_thread::yield();
    }
    gate->Release();
    closing.join();
    EXPECT_TRUE(session->WaitIdle(kWait)) << "a request was left unanswered";

    std::map<uint64_t, std::vector<JobResult>> byTicket;
    for (const JobResult& r : events.Results()) {
        byTicket[r.ticket].push_back(r);
    }
    ASSERT_EQ(byTicket[running].size(), 1u);
    EXPECT_TRUE(byTicket[running][0].Succeeded()) << "the running job ends normally";
    ASSERT_EQ(byTicket[queued].size(), 1u);
    EXPECT_EQ(byTicket[queued][0].job, kJobWriteDpiStages);
    EXPECT_EQ(byTicket[queued][0].failure, JobFailure::kNotRun);
    EXPECT_EQ(byTicket[queued][0].command, 0);
    EXPECT_TRUE(events.Contains("job 9 failed the program was closing; nothing was sent"));
    EXPECT_TRUE(WrittenFrames(commands::kCmdDpiStages).empty());

    // A request posted while no worker runs is answered the same way when it stops.
    const uint64_t orphan = session->PostJob(JobRequest::Of(kJobWriteKeys));
    session->Stop();
    EXPECT_TRUE(session->WaitIdle(kWait));
    std::vector<JobResult> orphanResults;
    for (const JobResult& r : events.Results()) {
        if (r.ticket == orphan) {
            orphanResults.push_back(r);
        }
    }
    ASSERT_EQ(orphanResults.size(), 1u);
    EXPECT_EQ(orphanResults[0].failure, JobFailure::kNotRun);
}

}  // namespace
}  // namespace whisker::test
