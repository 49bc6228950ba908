#include <gmock/gmock.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "CliFixture.h"

// The built whiskerctl, one process per run, sharing a state file: what one process
// stores and sends, the next one sees.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;

class CliBinaryTest : public CliFixture {
protected:
    // Runs whiskerctl with `args` (already quoted for the shell); returns the exit code and
    // fills `out` with standard output.
    int Exec(const std::string& args, std::string& out) {
        const std::string command = "'" + BinDir() + "whiskerctl' " + args + " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            return -1;
        }
        out.clear();
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
            out.append(buffer.data(), n);
        }
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string Sim() const { return "--simulate='" + state + "' "; }
};

TEST_F(CliBinaryTest, SettingSurvivesIntoTheNextProcess) {
    std::string out;
    ASSERT_EQ(Exec(Sim() + "set report-rate 1000Hz", out), 0);
    ASSERT_EQ(Exec(Sim() + "sim dump", out), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["report_rate"], 1);
    ASSERT_EQ(Exec(Sim() + "get report-rate", out), 0);
    EXPECT_EQ(out, "report-rate: 1000Hz\n");
    ASSERT_EQ(Exec(Sim() + "--json get report-rate", out), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["report-rate"], 1000);
    ASSERT_EQ(Exec(Sim() + "--json get --raw report-rate", out), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["report_rate"], "1");
}

TEST_F(CliBinaryTest, ExitCodesOfTheProcess) {
    std::string out;
    EXPECT_EQ(Exec("--version", out), 0);
    EXPECT_THAT(out, HasSubstr("whiskerctl"));
    EXPECT_EQ(Exec("--help", out), 0);
    EXPECT_THAT(out, HasSubstr("Exit codes"));
    EXPECT_EQ(Exec(Sim() + "set dpi-color 1 ff8000", out), 1);
    EXPECT_EQ(Exec(Sim() + "--product 1002 sim unplug", out), 0);
    EXPECT_EQ(Exec(Sim() + "--product 1002 get", out), 2);
}

TEST_F(CliBinaryTest, TraceHidRecordsTheConversation) {
    std::string out;
    const std::string trace = dir / "hid.trace";
    ASSERT_EQ(Exec(Sim() + "--trace-hid '" + trace + "' set report-rate 500Hz", out), 0);
    // The report-rate frame as written: report number 0, command 0x02, status 0, packet 1
    // of one byte holding the code of 500 Hz.
    EXPECT_THAT(ReadFileBytes(trace), ::testing::ContainsRegex("W [^ ]+ 00 02 00 01 01 02 "));
}

}  // namespace
}  // namespace whisker::test
