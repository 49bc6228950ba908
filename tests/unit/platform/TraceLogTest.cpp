/*
 * Tests the process-wide trace output. SetTraceSink installs a callback that receives each line's
 * level and formatted text, and an empty sink discards lines. ConfigureTraceFromEnvironment sends
 * lines to the file named by WHISKER_TRACE, appending timestamped lines.
 */
#include "platform/TraceLog.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace whisker {
namespace {

// Every test leaves the process-wide sink discarding again.
class TraceLogTest : public ::testing::Test {
protected:
    // The sink is global, so it is reset here to keep one test's sink from catching another test's
    // lines.
    ~TraceLogTest() override { SetTraceSink({}); }
};

TEST_F(TraceLogTest, SinkReceivesFormattedLinesWithTheirLevel) {
    std::vector<std::pair<int, std::string>> lines;
    SetTraceSink([&lines](int level, const std::string& line) { lines.emplace_back(level, line); });
    TraceLog(2, "command %s failed with status %d (0x%02X)", "report_rate", -3, 0xAB);
    // A 5000-byte line must arrive whole and not cut off.
    TraceLog(1, "%s", std::string(5000, 'x').c_str());  // longer than any fixed buffer
    SetTraceSink({});
    TraceLog(2, "discarded");

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], std::make_pair(2, std::string("command report_rate failed with status -3 (0xAB)")));
    EXPECT_EQ(lines[1].first, 1);
    EXPECT_EQ(lines[1].second, std::string(5000, 'x'));
}

TEST_F(TraceLogTest, TraceFileGetsWholeTimestampedLinesFromManyThreads) {
    test::ScopedTempDir temp;
    const std::string path = temp / "trace.log";
    test::WriteFileBytes(path, "earlier line\n");
    {
        // The variable is set only for the duration of ConfigureTraceFromEnvironment, so the file
        // is chosen at that call.
        test::ScopedEnv trace("WHISKER_TRACE", path);
        ConfigureTraceFromEnvironment();
    }
    constexpr int kThreads = 4;
    constexpr int kLinesEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLinesEach; ++i) {
                TraceLog(2, "thread %d line %d", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Setting an empty sink also closes the trace file.
    SetTraceSink({});  // closes the file

    std::istringstream content(test::ReadFileBytes(path));
    std::string line;
    std::getline(content, line);
    EXPECT_EQ(line, "earlier line");  // appended, not replaced
    // Each line must match in full, so lines from different threads mixed into one would fail
    // here.
    const std::regex expected(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3} thread \d line \d+)");
    int count = 0;
    while (std::getline(content, line)) {
        EXPECT_TRUE(std::regex_match(line, expected)) << line;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLinesEach);
}

TEST_F(TraceLogTest, UnusableTraceTargetDiscardsLines) {
    test::ScopedTempDir temp;
    test::ScopedEnv trace("WHISKER_TRACE", temp / "missing/folder/trace.log");
    ConfigureTraceFromEnvironment();
    TraceLog(2, "goes nowhere");
    // A missing folder is not created; the lines go nowhere.
    EXPECT_FALSE(std::filesystem::exists(temp / "missing"));
}

}  // namespace
}  // namespace whisker
