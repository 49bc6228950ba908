/*
 * Exercises the session layer: the job queue with several posting threads, the CThreadBasic worker
 * loop through a counting subclass, and the text lines that the recording and printing event sinks
 * produce. It also covers the hub that passes events to its listeners, the JobResult descriptions
 * and the set of known job numbers. Threads are awaited by spinning with yield until an atomic
 * counter reaches a target, so a failure shows as a hang rather than as an assertion.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "session/DeviceJob.h"
#include "session/DeviceJobQueue.h"
#include "session/SessionEvents.h"
#include "session/ThreadBasic.h"

namespace whisker::session {
namespace {

using ::testing::ElementsAre;

TEST(DeviceJobQueueTest, EachPosterKeepsItsOrderAndNothingIsLost) {
    DeviceJobQueue queue;
    constexpr int kPosters = 4;
    constexpr int kJobsEach = 500;
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p) {
        posters.emplace_back([&, p] {
            for (int i = 0; i < kJobsEach; ++i) {
                PendingJob job;
                // Tickets encode poster and sequence as p * 500 + i, so dividing by 500 recovers
                // the poster; for example, poster 2's job 7 is ticket 1007.
                job.ticket = static_cast<uint64_t>(p * kJobsEach + i);
                queue.Post(job);
            }
        });
    }
    std::vector<int> last(kPosters, -1);
    int taken = 0;
    while (taken < kPosters * kJobsEach) {
        // Take gives an empty optional while nothing is queued, so the loop spins until all 2000
        // jobs have arrived.
        if (const std::optional<PendingJob> job = queue.Take()) {
            const int number = static_cast<int>(job->ticket);
            const int poster = number / kJobsEach;
            // Each poster's tickets must come out strictly increasing; how the posters interleave
            // is left free.
            ASSERT_GT(number, last[static_cast<size_t>(poster)]);
            last[static_cast<size_t>(poster)] = number;
            ++taken;
        }
    }
    for (std::thread& t : posters) {
        t.join();
    }
    EXPECT_TRUE(queue.Empty());
    EXPECT_FALSE(queue.Take());
}

class CountingThread : public CThreadBasic {
public:
    // Stopping in the derived destructor ends the thread while ticks and the Tick override still
    // exist.
    ~CountingThread() override { StopThread(); }
    std::atomic<int> ticks{0};
    void Poke() { Wake(); }

protected:
    // The worker calls this on each pass; ticks is atomic because the test thread reads it at the
    // same time.
    void Tick() override { ++ticks; }
};

TEST(CThreadBasicTest, LoopsUntilStoppedAndRunsOnceWithoutLoop) {
    CountingThread looping;
    ASSERT_TRUE(looping.StartThread(1, true));
    EXPECT_FALSE(looping.StartThread(1, true)) << "already running";
    // A long interval: a wake cuts each sleep short, so ticks keep coming.
    while (looping.ticks < 3) {
        looping.Poke();
        std::this_thread::yield();
    }
    looping.StopThread();
    EXPECT_FALSE(looping.IsRunning());

    CountingThread once;
    ASSERT_TRUE(once.StartThread(1, false));
    once.StopThread();
    // A start without looping ticks at most once, and possibly not at all if the stop comes first.
    EXPECT_LE(once.ticks, 1);
    // It can start again after a stop.
    ASSERT_TRUE(once.StartThread(60000, true));
    once.StopThread();
}

TEST(CThreadBasicTest, SleepsUntilWokenAndStopsWithoutAWake) {
    CountingThread sleeper;
    // The first tick comes without any wake, and each later tick needs a wake of its own.
    ASSERT_TRUE(sleeper.StartThread(kSleepUntilWoken, true));
    while (sleeper.ticks < 1) {
        std::this_thread::yield();
    }
    // Without a wake it ticks no more; each wake gives one more tick.
    for (int wanted = 2; wanted <= 4; ++wanted) {
        sleeper.Poke();
        while (sleeper.ticks < wanted) {
            std::this_thread::yield();
        }
    }
    EXPECT_FALSE(sleeper.StopRequested());
    sleeper.StopThread();
    EXPECT_TRUE(sleeper.StopRequested());
    EXPECT_LE(sleeper.ticks, 5);
}

TEST(SessionEventsTest, TextLinesForTheFrontEndsWithoutWindows) {
    RecordingSessionEvents recorded;
    // A bitmask of aspects is written as one line, with the aspect names joined by commas.
    recorded.StateChanged(kStateConnection | kStateDeviceList);
    recorded.StateChanged(kStatePerformance);
    JobResult failed;
    failed.job = kJobWriteReportRate;
    failed.failure = JobFailure::kNoAnswer;
    failed.command = 0x02;
    // A failed job is written as its number followed by JobResult's description;
    // kJobWriteReportRate appears as 11.
    recorded.JobFinished(failed);
    recorded.Progress(592, 55);
    EXPECT_THAT(
        recorded.Lines(),
        ElementsAre("changed connection,device-list", "changed performance",
                    "job 11 failed report rate (command 0x02): the mouse did not answer", "progress 592 55"));
    EXPECT_EQ(recorded.ChangedAspects(), kStateConnection | kStateDeviceList | kStatePerformance);
    // WaitFor with a zero timeout still finds a line that is already recorded.
    EXPECT_TRUE(recorded.WaitFor("progress 592 55", 0));
    EXPECT_EQ(recorded.Matching("changed").size(), 2u);

    std::ostringstream out;
    // PrintingSessionEvents writes the same lines to the stream, each ended by a newline.
    PrintingSessionEvents printed(out);
    JobResult done;
    done.job = kJobWriteProfile;
    printed.JobFinished(done);
    printed.DpiIndicator(1600);
    EXPECT_EQ(out.str(), "job 5 done\ndpi-indicator 1600\n");
}

TEST(SessionEventsTest, TheHubPassesEveryEventToTheListenersPresent) {
    SessionEventsHub hub;
    RecordingSessionEvents first;
    RecordingSessionEvents second;
    hub.AddListener(&first);
    hub.AddListener(&second);
    // Adding a listener that is already present is ignored, so first records each event only once.
    hub.AddListener(&first);  // once is enough
    hub.StateChanged(kStateBattery);
    // After its removal, second misses the later DPI event.
    hub.RemoveListener(&second);
    hub.DpiIndicator(800);
    EXPECT_THAT(first.Lines(), ElementsAre("changed battery", "dpi-indicator 800"));
    EXPECT_THAT(second.Lines(), ElementsAre("changed battery"));
}

// Describe puts the setting and command byte before the reason, except for kNoDevice, which has no
// command; Succeeded holds only for kNone.
TEST(JobResultTest, DescribesTheFailedCommandForTheUser) {
    const struct {
        JobFailure failure;
        uint8_t command;
        const char* text;
    } cases[] = {
        {JobFailure::kNone, 0, "done"},
        {JobFailure::kRefused, 0x09, "key table (command 0x09): the mouse refused the command"},
        {JobFailure::kLinkDown, 0x03, "DPI stages (command 0x03): the receiver lost its link to the mouse"},
        {JobFailure::kNoDevice, 0, "no mouse is connected"},
        {JobFailure::kDeviceGone, 0x07, "power options (command 0x07): the mouse was unplugged"},
    };
    for (const auto& c : cases) {
        JobResult r;
        r.failure = c.failure;
        r.command = c.command;
        EXPECT_EQ(r.Describe(), c.text);
        EXPECT_EQ(r.Succeeded(), c.failure == JobFailure::kNone);
    }
}

TEST(DeviceJobTest, OnlyTheTableJobsExist) {
    // The known numbers have gaps; 0, negative numbers and numbers past the table are unknown.
    for (int job : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 18, 20, 23, 24, 26, 27}) {
        EXPECT_TRUE(IsKnownJob(job)) << job;
    }
    for (int job : {0, 7, 14, 19, 21, 25, 28, -1}) {
        EXPECT_FALSE(IsKnownJob(job)) << job;
    }
}

}  // namespace
}  // namespace whisker::session
