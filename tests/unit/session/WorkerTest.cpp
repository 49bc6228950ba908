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
                queue.Post(p * kJobsEach + i);
            }
        });
    }
    std::vector<int> last(kPosters, -1);
    int taken = 0;
    while (taken < kPosters * kJobsEach) {
        if (const std::optional<int> job = queue.Take()) {
            const int poster = *job / kJobsEach;
            ASSERT_GT(*job, last[static_cast<size_t>(poster)]);
            last[static_cast<size_t>(poster)] = *job;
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
    ~CountingThread() override { StopThread(); }
    std::atomic<int> ticks{0};
    void Poke() { Wake(); }

protected:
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
    EXPECT_LE(once.ticks, 1);
    // It can start again after a stop.
    ASSERT_TRUE(once.StartThread(60000, true));
    once.StopThread();
}

TEST(SessionEventsTest, TextLinesForTheFrontEndsWithoutWindows) {
    RecordingSessionEvents recorded;
    recorded.DeviceStateTitle(52);
    recorded.DeviceListState(1001, 1, 0);
    recorded.RefreshPages(kPageKeys | kPagePerformance);
    recorded.DpiSliderRange("50", "24000", 232, 0);
    recorded.FirmwareProgress(592, 55);
    EXPECT_THAT(recorded.Lines(), ElementsAre("title 52", "list-state 1001 1 0", "refresh 5",
                                              "dpi-slider 50 24000 232 0", "firmware-progress 592 55"));
    EXPECT_TRUE(recorded.WaitFor("title 52", 0));
    EXPECT_EQ(recorded.Matching("list-").size(), 1u);

    std::ostringstream out;
    PrintingSessionEvents printed(out);
    printed.VersionLine("Firmware Version: 1.05");
    printed.ShowHomeScreen(true);
    EXPECT_EQ(out.str(), "version-line Firmware Version: 1.05\nhome 1\n");
}

TEST(DeviceJobTest, OnlyTheTableJobsExist) {
    for (int job : {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 18, 20, 23, 24, 26, 27}) {
        EXPECT_TRUE(IsKnownJob(job)) << job;
    }
    for (int job : {0, 7, 14, 19, 21, 25, 28, -1}) {
        EXPECT_FALSE(IsKnownJob(job)) << job;
    }
}

}  // namespace
}  // namespace whisker::session
