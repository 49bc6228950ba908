/*
 * Each test edits the active profile in the store through Set, Assign or AddMacro, runs one job
 * with Run, and then checks two things: the frames that job wrote, picked out by their command
 * byte through WrittenFrames or WrittenTo, and the settings the simulated M1 ended with, read
 * through Mouse. SetUp reads the mouse once and then clears the trace, so every frame a test sees
 * comes from its own jobs. Failure paths are covered as well: a silent cable, a macro over the
 * record limit, a write the mouse still owes, and a lighting row that cannot be sent.
 */
#include <gmock/gmock.h>

#include "SessionFixture.h"
#include "commands/MacroEncoding.h"
#include "descriptions/ConfigKeys.h"
#include "device_link/ReportFrame.h"
#include "storage/LightingDefaults.h"

// The settings writes of the session, checked twice: the exact bytes written to the
// device (HID trace) and what the simulated firmware made of them.
namespace whisker::test {
namespace {

using sim::Connection;
using ::testing::ElementsAre;
using namespace session;

// Copies the half-open byte range [from, to) of a frame. The iterators are not checked, so `to`
// must not exceed f.size(). For example, Slice(f, 8, 14) yields the six bytes f[8] through f[13].
std::vector<uint8_t> Slice(const std::vector<uint8_t>& f, size_t from, size_t to) {
    return std::vector<uint8_t>(f.begin() + static_cast<long>(from), f.begin() + static_cast<long>(to));
}

// Set and Assign both act on the profile that Profile() reports as active after SetUp's initial
// read; AddMacro stores a macro that is not tied to a profile.
class SessionWriteTest : public SessionFixture {
protected:
    void SetUp() override {
        // With the M2's cable unplugged, the initial read settles on the M1, which the device_type
        // assertion checks.
        sim->Unplug(kM2, Connection::kCable);
        Run(kJobInitialRead);
        ASSERT_EQ(session->State().device_type, kM1Type);
        ASSERT_NE(Profile(), 0);
        // Drops the frames of the initial read, so WrittenFrames in a test returns only what that
        // test's own jobs wrote.
        ForgetTrace();
    }
    void Set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(store.SetConfigValue(Profile(), key, value));
    }
    // Builds, but does not store, an assignment for button `key` of the active profile; callers
    // hand it to store.SetKeyAssignment. value2 defaults to 0.
    KeyAssignment Assign(int key, int type, int value, int value2 = 0) {
        KeyAssignment a;
        a.profile = Profile();
        a.key_code = key;
        a.macro_type = type;
        a.macro_value = value;
        a.macro_value2 = value2;
        return a;
    }
    // Stores a macro named m with eventCount records that alternate key down and key up, two
    // records per letter, cycling through A to Z. For example, seven events give down A, up A,
    // down B, up B, down C, up C, down D. Returns the store's id for the macro.
    int AddMacro(int eventCount) {
        const int id = store.AddMacro("m");
        std::vector<MacroEvent> list;
        for (int i = 0; i < eventCount; ++i) {
            MacroEvent e;
            e.macro_id = id;
            e.record_index = i;
            e.type = i % 2 == 0 ? commands::kEventKeyDown : commands::kEventKeyUp;
            e.value = 'A' + (i / 2) % 26;
            list.push_back(e);
        }
        store.AddMacroEvents(list);
        return id;
    }
};

TEST_F(SessionWriteTest, DpiStagesAreClampedAndEncodedForTheSensor) {
    Set(config::kDpiIndex, "2");
    Set(config::kDpiCount, "4");
    Set(config::StageKey(0, config::kStageValue), "800");
    Set(config::StageKey(1, config::kStageValue), "24000");
    Set(config::StageKey(2, config::kStageValue), "30000");  // above the sensor's maximum
    // Stage 2 is stored above the sensor's maximum. The write clamps the code it sends but leaves
    // the store alone, as the checks on the frame, on the mouse's codes and on the stored value
    // show.
    Run(kJobWriteDpiStages);

    const auto frames = WrittenFrames(0x03);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 33u);
    EXPECT_THAT(Slice(frames[0], 1, 6), ElementsAre(0x03, 0x00, 0x01, 0x25, 0x24));
    EXPECT_THAT(Slice(frames[0], 6, 18), ElementsAre(16, 0, 16, 0, 0xE8, 0, 0xE8, 0, 0xE8, 0, 0xE8, 0));
    EXPECT_EQ(Config(config::StageKey(2, config::kStageValue)), "30000")
        << "the stored value stays as the user set it";

    const sim::MouseSettings mouse = Mouse();
    EXPECT_EQ(mouse.dpi_stage, 0x24);
    EXPECT_EQ(mouse.dpi_codes[2], 232);
    EXPECT_EQ(mouse.dpi_codes[4], 232);
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 0);
}

TEST_F(SessionWriteTest, DefaultKeyTableFrame) {
    Run(kJobWriteKeys);
    const auto frames = WrittenFrames(0x09);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_THAT(Slice(frames[0], 0, 23),
                ElementsAre(0x00, 0x09, 0x00, 0x01, 0x0F, 0x10, 0x01, 0x00, 0x10, 0x02, 0x00, 0x10, 0x04,
                            0x00, 0x10, 0x08, 0x00, 0x10, 0x10, 0x00, 0x40, 0x01, 0x00));
    EXPECT_EQ(frames[0][32], 0xB0);
    const sim::MouseSettings mouse = Mouse();
    // The mouse's key table is the frame from byte 5 up to, but not including, byte 32, so
    // key_table[i] is frame byte 5 + i.
    EXPECT_EQ(std::vector<uint8_t>(mouse.key_table.begin(), mouse.key_table.end()), Slice(frames[0], 5, 32));
}

TEST_F(SessionWriteTest, KeyFunctionsReachTheirSlots) {
    store.SetKeyAssignment(Assign(1, 2, 0xE1, 0));  // left Shift alone
    store.SetKeyAssignment(Assign(2, 3, 1));        // multimedia 1
    Run(kJobWriteKeys);
    const auto frames = WrittenFrames(0x09);
    ASSERT_EQ(frames.size(), 1u);
    // Each button takes three bytes starting at frame byte 5 + 3 × button: button 1 fills bytes 8
    // to 10 and button 2 fills bytes 11 to 13, which are indices 3 to 8 of the mouse's table.
    EXPECT_THAT(Slice(frames[0], 8, 14), ElementsAre(0x70, 0x02, 0x00, 0x80, 0x83, 0x01));
    const sim::MouseSettings mouse = Mouse();
    EXPECT_THAT(std::vector<uint8_t>(mouse.key_table.begin() + 3, mouse.key_table.begin() + 9),
                ElementsAre(0x70, 0x02, 0x00, 0x80, 0x83, 0x01));
}

TEST_F(SessionWriteTest, LightingModeTwoWithSevenColours) {
    LightSetting light;
    light.profile = Profile();
    light.mode = 2;
    light.brightness = 4;
    light.speed = 1;
    for (int i = 0; i < kLightColourCount; ++i) {
        // Colour i is 0x0A0B0C + i, so the seven colours differ only in their low byte, which runs
        // from 0x0C to 0x12.
        light.color_value[i] = 0x0A0B0C + i;
    }
    ASSERT_NE(store.AddLight(light), 0);
    EXPECT_TRUE(Run(JobRequest::WriteLighting(2)).Succeeded());

    const auto frames = WrittenFrames(0x05);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].size(), 65u);
    EXPECT_THAT(Slice(frames[0], 1, 8), ElementsAre(0x05, 0, 1, 0x18, 2, 0x41, 7));
    // Colours go out three bytes each, low byte first: 0x0A0B0C becomes 0C 0B 0A, and the next
    // colour becomes 0D 0B 0A.
    EXPECT_THAT(Slice(frames[0], 8, 14), ElementsAre(0x0C, 0x0B, 0x0A, 0x0D, 0x0B, 0x0A));
    const sim::MouseSettings mouse = Mouse();
    EXPECT_EQ(mouse.light_mode, 2);
    // Brightness 4 and speed 1 arrive as 0x41, with brightness in the high nibble and speed in the
    // low one.
    EXPECT_EQ(mouse.light_level, 0x41);
    // Colour 6 starts at index 6 × 3 = 18 of the mouse's colour table, and its low byte is 0x0C +
    // 6.
    EXPECT_EQ(mouse.light_colours[18], 0x0C + 6);
    // Writing lighting mode 2 also makes mode 2 the profile's active mode in the store.
    EXPECT_EQ(store.GetActiveLightMode(Profile()), 2);
}

TEST_F(SessionWriteTest, PendingMacroGoesBeforeTheKeyTableInTwoPackets) {
    const int macro = AddMacro(7);
    store.SetKeyAssignment(Assign(3, 4, macro));
    // Naming button 3 makes the job send the macro assigned to that button, as command 0x08
    // packets, ahead of the key table.
    EXPECT_TRUE(Run(JobRequest::WriteKeys(3)).Succeeded());

    const auto packets = WrittenFrames(0x08);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_THAT(Slice(packets[0], 3, 6), ElementsAre(0x02, 27, 3));
    EXPECT_THAT(Slice(packets[1], 3, 5), ElementsAre(0x12, 2));
    ASSERT_EQ(Mouse().macros.count(3), 1u);
    EXPECT_EQ(Mouse().macros.at(3).size(), 28u);
    EXPECT_EQ(Mouse().macros.at(3)[3], 0x04) << "first record: A pressed";
    const auto table = WrittenFrames(0x09);
    ASSERT_EQ(table.size(), 1u);
    // A new macro plays once: the count flag and a count of 1.
    EXPECT_THAT(Slice(table[0], 14, 17), ElementsAre(0x90, 0x03 | 0x20, 0x01));

    // A key-table write without a button named goes alone.
    ForgetTrace();
    Run(kJobWriteKeys);
    EXPECT_TRUE(WrittenFrames(0x08).empty());
}

TEST_F(SessionWriteTest, MacroTooLongForTheMouseIsRefusedAndReported) {
    // One record over kMaxMacroRecords is enough for the mouse to refuse the macro.
    const int macro = AddMacro(static_cast<int>(commands::kMaxMacroRecords) + 1);
    store.SetKeyAssignment(Assign(3, 4, macro));
    const JobResult result = Run(JobRequest::WriteKeys(3));
    // No macro packet is sent. The refusal comes out as its own event naming button 3 and the
    // macro id, while the key table frame still goes.
    EXPECT_TRUE(WrittenFrames(0x08).empty());
    EXPECT_TRUE(events.Contains("macro-refused 3 " + std::to_string(macro) + " 102"));
    EXPECT_EQ(WrittenFrames(0x09).size(), 1u) << "the key table still goes";
    EXPECT_TRUE(result.Succeeded()) << "a refused macro is reported on its own, not as a failed write";
}

TEST_F(SessionWriteTest, WholeProfileWrite) {
    LightSetting light;
    light.profile = Profile();
    light.mode = 4;
    light.brightness = 2;
    light.speed = 5;
    light.status = 1;
    ASSERT_NE(store.AddLight(light), 0);
    Set(config::kReportRate, "4");
    Set(config::StageKey(0, config::kStageRgb), std::to_string(0x332211));
    Set(config::kLiftoffHeight, "2");
    Set(config::kSensorFlag, "8");
    Set(config::kSleepLight, "60");
    Set(config::kMoveWakeup, "0");
    Set(config::kMoveCloseLight, "1");
    Set(config::kButtonRespondTime, "12");
    // Lighting row status 1 and the config values above all go out in a single whole-profile job.
    const JobResult result = Run(kJobWriteProfile);
    EXPECT_TRUE(result.Succeeded()) << result.Describe();

    std::vector<int> order;
    for (const auto& f : WrittenTo("")) {
        order.push_back(f[1]);
    }
    // Command bytes in write order: key table (0x09), lighting (0x05), DPI stages (0x03), then
    // 0x04, report rate (0x02), 0x06 and 0x07.
    EXPECT_THAT(order, ElementsAre(0x09, 0x05, 0x03, 0x04, 0x02, 0x06, 0x07));
    const sim::MouseSettings mouse = Mouse();
    EXPECT_EQ(mouse.report_rate, 4);
    // Brightness 2 in the high nibble and speed 5 in the low one give 0x25.
    EXPECT_EQ(mouse.light_level, 0x25);
    // The colour is stored as the single number 0x332211 and arrives low byte first: 0x11, 0x22,
    // 0x33.
    EXPECT_THAT(std::vector<uint8_t>(mouse.dpi_colours.begin(), mouse.dpi_colours.begin() + 3),
                ElementsAre(0x11, 0x22, 0x33));
    EXPECT_EQ(mouse.liftoff, 2);
    EXPECT_THAT(mouse.sensor_options, ElementsAre(1, 0));
    // The four power values follow the order of the Set calls: sleep light, move wakeup, move
    // close light, button respond time.
    EXPECT_THAT(mouse.power, ElementsAre(60, 0, 1, 12));
    EXPECT_EQ(sim->Counters(kM1, Connection::kCable)->rejected, 0);
}

TEST_F(SessionWriteTest, ResetDpiLoadsTheDescriptionDefaultsAndSendsThem) {
    Set(config::StageKey(0, config::kStageValue), "5000");
    Run(kJobResetDpi);
    // The reset overwrites the stored stage value with 400 and then sends both DPI frames, 0x03
    // and 0x04.
    EXPECT_EQ(Config(config::StageKey(0, config::kStageValue)), "400");
    EXPECT_EQ(WrittenFrames(0x03).size(), 1u);
    EXPECT_EQ(WrittenFrames(0x04).size(), 1u);
    EXPECT_EQ(Mouse().dpi_codes[0], 8);
}

TEST_F(SessionWriteTest, FactoryResetResetsMouseAndStore) {
    store.SetKeyAssignment(Assign(1, 9, 1));
    Set(config::StageKey(0, config::kStageValue), "5000");
    Run(kJobWriteKeys);
    // Type 9 with value 1 puts 0x60 in key_table[3], which is button 1's first byte (frame byte
    // 8).
    ASSERT_EQ(Mouse().key_table[3], 0x60);
    ForgetTrace();
    events.Clear();

    Run(kJobFactoryReset);
    std::vector<int> commands;
    for (const auto& f : WrittenTo("")) {
        commands.push_back(f[1]);
    }
    // Reset, lighting control, lighting read; the mouse is back in mode 4, so once.
    EXPECT_THAT(commands, ElementsAre(0x0F, 0x0E, 0x15));
    // 0x10 is the factory value of that slot, the same byte DefaultKeyTableFrame expects at frame
    // byte 8.
    EXPECT_EQ(Mouse().key_table[3], 0x10);
    KeyAssignment a;
    // The reset also clears the stored assignment, restores the stage value, and leaves four
    // profiles with the first one active.
    EXPECT_FALSE(store.GetKeyAssignment(Profile(), 1, a));
    EXPECT_EQ(Config(config::StageKey(0, config::kStageValue)), "400");
    std::vector<ProfileRecord> profiles;
    store.ListProfiles(profiles);
    ASSERT_EQ(profiles.size(), 4u);
    EXPECT_EQ(Profile(), profiles.front().profile);
    EXPECT_EQ(session->State().light_mode, 4);
    EXPECT_EQ(events.ChangedAspects() & kStateDevicePages, kStateDevicePages)
        << "the pages read the store again";
}

TEST_F(SessionWriteTest, UnansweredCommandOverTheCableChangesNothingShown) {
    sim::FaultPlan silent;
    silent.no_reply = true;
    sim->SetFaults(kM1, Connection::kCable, silent);
    Set(config::kReportRate, "8");
    // Clearing the events here leaves the line list below holding only this job's result.
    events.Clear();
    const JobResult result = Run(kJobWriteReportRate);
    EXPECT_EQ(result.failure, JobFailure::kNoAnswer);
    // The stored value stays at 8 even though the mouse never took it.
    EXPECT_EQ(Config(config::kReportRate), "8");
    // Over the cable there is no link mark to show: only the result.
    EXPECT_THAT(events.Lines(),
                ElementsAre("job 11 failed report rate (command 0x02): the mouse did not answer"));
    // No state aspect is announced as changed.
    EXPECT_EQ(events.ChangedAspects(), 0u);
}

// --- Writes the mouse still owes, and a switch to a profile that never had lighting -------

TEST_F(SessionWriteTest, AWriteTheMouseDidNotTakeStaysOwedAndGoesFirstWhenItIsReadAgain) {
    sim::FaultPlan silent;
    silent.no_reply = true;
    sim->SetFaults(kM1, Connection::kCable, silent);
    store.SetKeyAssignment(Assign(1, 9, 1));
    // With no reply the key write fails, and the store records kJobWriteKeys as still owed.
    ASSERT_FALSE(Run(kJobWriteKeys).Succeeded());
    std::vector<int> owed;
    ASSERT_TRUE(store.ListPendingWrites(owed));
    EXPECT_THAT(owed, ElementsAre(kJobWriteKeys));

    sim->SetFaults(kM1, Connection::kCable, sim::FaultPlan{});
    ForgetTrace();
    events.Clear();
    // Once the cable answers again, a device-arrived job sends the owed key table (key_table[3] is
    // 0x60 again), empties the owed list and emits a single store notice about it.
    EXPECT_TRUE(Run(kJobDeviceArrived).Succeeded());
    EXPECT_EQ(Mouse().key_table[3], 0x60);
    ASSERT_TRUE(store.ListPendingWrites(owed));
    EXPECT_THAT(owed, ::testing::IsEmpty());
    EXPECT_THAT(events.Matching("store-notice"),
                ElementsAre(::testing::HasSubstr("the mouse had not received: key table and macros")));
    // Acknowledged once: the next read sends nothing.
    ForgetTrace();
    Run(kJobDeviceArrived);
    EXPECT_THAT(WrittenFrames(0x09), ::testing::IsEmpty());
}

TEST_F(SessionWriteTest, ASwitchToAProfileWithoutLightingSendsItsFactoryEffect) {
    const MouseDescription description = session->Description();
    ASSERT_TRUE(description.lightingPageShown);
    // Seeds the active profile with lighting and makes mode 2 active both in the store and on the
    // mouse, so the switch has to change the mouse's mode visibly.
    SeedProfileLights(store, Profile(), description);
    ASSERT_TRUE(store.SetActiveLightMode(Profile(), 2));
    ASSERT_TRUE(Run(JobRequest::WriteLighting(2)).Succeeded());
    ASSERT_EQ(Mouse().light_mode, 2);
    std::vector<ProfileRecord> profiles;
    store.ListProfiles(profiles);
    ASSERT_GE(profiles.size(), 2u);
    // profiles[1] has no lighting rows yet, as the next assertion checks.
    const ProfileId fresh = profiles[1].profile;
    ASSERT_EQ(store.CountLights(fresh), 0);

    // Switching to it creates the profile's rows, makes the description's default mode active and
    // sends that mode to the mouse.
    const JobResult result = Run(JobRequest::SwitchProfile(fresh));
    EXPECT_TRUE(result.Succeeded()) << result.Describe();
    EXPECT_GT(store.CountLights(fresh), 0);
    EXPECT_EQ(store.GetActiveLightMode(fresh), description.defaultLightMode);
    EXPECT_EQ(Mouse().light_mode, description.defaultLightMode);
}

TEST_F(SessionWriteTest, AWholeProfileWriteWhoseLightingCannotBeSentIsNotDone) {
    // The profile's only lighting row is not the effect shown: nothing to send for it.
    LightSetting light;
    light.profile = Profile();
    light.mode = 1;
    ASSERT_NE(store.AddLight(light), 0);
    ASSERT_NE(session->State().light_mode, 1);
    const JobResult result = Run(kJobWriteProfile);
    // The job keeps going past the lighting part and reports kIncomplete, naming the lighting
    // command; the report rate frame is still written.
    EXPECT_EQ(result.failure, JobFailure::kIncomplete);
    EXPECT_THAT(result.Describe(), ::testing::StartsWith("lighting (command 0x05)"));
    // The other parts went all the same.
    EXPECT_EQ(WrittenFrames(0x02).size(), 1u);
}

}  // namespace
}  // namespace whisker::test
