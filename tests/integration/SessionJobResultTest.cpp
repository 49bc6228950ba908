#include <gmock/gmock.h>

#include <chrono>
#include <future>
#include <ostream>

#include "SessionFixture.h"
#include "commands/KeyTable.h"
#include "commands/SettingsFrames.h"

// What a job reports when its command does not reach the mouse: the failure, the command
// byte that failed and a line for the user, for each way the mouse can be lost.
namespace whisker::test {
namespace {

using sim::Connection;
using namespace session;

enum class Fault {
    kNone,
    kRefused,    // the frame arrives damaged and the firmware answers with an error status
    kNoReply,    // the interface swallows every frame
    kUnplugged,  // the interface the session talks to is unplugged
    kLinkDown,   // the receiver loses its radio link to the mouse
};

struct FaultCase {
    const char* name;
    bool over_receiver;  // M1 through its receiver only, else through its cable
    JobRequest request;
    Fault fault;
    // 0: the fault is there before the job is posted. Otherwise the worker is held at the
    // write of this command while the fault starts, so it strikes in the middle of the job.
    uint8_t strikes_at;
    JobFailure failure;
    uint8_t command;
    const char* described;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

const FaultCase kCases[] = {
    {"Acknowledged", false, JobRequest::Of(kJobWriteReportRate), Fault::kNone, 0, JobFailure::kNone, 0,
     "done"},
    {"Refused", false, JobRequest::Of(kJobWriteReportRate), Fault::kRefused, 0, JobFailure::kRefused, 0x02,
     "report rate (command 0x02): the mouse refused the command"},
    {"NoAnswer", false, JobRequest::Of(kJobWriteReportRate), Fault::kNoReply, 0, JobFailure::kNoAnswer, 0x02,
     "report rate (command 0x02): the mouse did not answer"},
    {"NoAnswerOverTheReceiver", true, JobRequest::WriteKeys(-1), Fault::kNoReply, 0, JobFailure::kNoAnswer,
     0x09, "key table (command 0x09): the mouse did not answer"},
    {"UnpluggedBeforeTheJob", false, JobRequest::Of(kJobWriteReportRate), Fault::kUnplugged, 0,
     JobFailure::kDeviceGone, 0x02, "report rate (command 0x02): the mouse was unplugged"},
    // Key table and lighting are through; the first failure is the one reported.
    {"UnpluggedDuringAWholeProfileWrite", false, JobRequest::Of(kJobWriteProfile), Fault::kUnplugged,
     commands::kCmdDpiStages, JobFailure::kDeviceGone, 0x03,
     "DPI stages (command 0x03): the mouse was unplugged"},
    {"LinkLostDuringTheCommand", true, JobRequest::Of(kJobWriteReportRate), Fault::kLinkDown,
     commands::kCmdReportRate, JobFailure::kLinkDown, 0x02,
     "report rate (command 0x02): the receiver lost its link to the mouse"},
    {"LinkLostBeforeTheJob", true, JobRequest::Of(kJobWriteReportRate), Fault::kLinkDown, 0,
     JobFailure::kNoDevice, 0x02, "report rate (command 0x02): no mouse is connected"},
};

class SessionJobResultTest : public SessionFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    Connection Used() const { return GetParam().over_receiver ? Connection::kReceiver : Connection::kCable; }

    void Strike(const FaultCase& c) {
        switch (c.fault) {
            case Fault::kNone:
                break;
            case Fault::kRefused:
                gate->Damage(c.command);
                break;
            case Fault::kNoReply: {
                sim::FaultPlan silent;
                silent.no_reply = true;
                sim->SetFaults(kM1, Used(), silent);
                break;
            }
            case Fault::kUnplugged:
                sim->Unplug(kM1, Used());
                break;
            case Fault::kLinkDown:
                sim->SetLinkUp(kM1, false);
                break;
        }
    }
};

TEST_P(SessionJobResultTest, FailedCommandIsNamedInTheResult) {
    const FaultCase& c = GetParam();
    sim->Unplug(kM2, Connection::kCable);
    if (c.over_receiver) {
        sim->Unplug(kM1, Connection::kCable);
    }
    ASSERT_TRUE(Run(kJobInitialRead).Succeeded());
    ForgetTrace();
    session->Start();
    if (c.strikes_at == 0) {
        Strike(c);
        if (c.fault == Fault::kLinkDown) {
            // The worker hears of it first and closes the mouse.
            ASSERT_TRUE(WaitForState([](const DeviceState& s) { return !s.device_open; }));
        }
    } else {
        gate->HoldAt(c.strikes_at);
    }
    std::future<JobResult> pending =
        std::async(std::launch::async, [&] { return session->Execute(c.request); });
    if (c.strikes_at != 0) {
        ASSERT_TRUE(gate->WaitUntilHeld(kWait));
        Strike(c);
        gate->Release();
    }
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(kWait)), std::future_status::ready);
    const JobResult result = pending.get();
    session->Stop();

    EXPECT_EQ(result.job, c.request.job);
    EXPECT_EQ(result.failure, c.failure);
    EXPECT_EQ(result.command, c.command);
    EXPECT_EQ(result.Describe(), c.described);
    EXPECT_EQ(result.Succeeded(), c.failure == JobFailure::kNone);
    // The same result went out as the job's event, once.
    int announced = 0;
    for (const JobResult& r : events.Results()) {
        if (r.ticket == result.ticket) {
            ++announced;
            EXPECT_EQ(r.failure, result.failure);
            EXPECT_EQ(r.command, result.command);
        }
    }
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(sim->Counters(kM1, Used())->rejected, c.fault == Fault::kRefused ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SessionJobResultTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FaultCase>& param) { return param.param.name; });

}  // namespace
}  // namespace whisker::test
