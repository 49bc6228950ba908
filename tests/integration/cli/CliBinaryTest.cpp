#include <gmock/gmock.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "CliFixture.h"
#include "support/UpdatePackages.h"

// The built whiskerctl, one process per run, sharing a state file: what one process
// stores and sends, the next one sees.
namespace whisker::test {
namespace {

using ::testing::HasSubstr;

class CliBinaryTest : public CliFixture {
protected:
    // Runs whiskerctl with `args` (already quoted for the shell); returns the exit code and
    // fills `out` with standard output, followed by standard error when `withErrors`.
    // `environment` ("NAME='value' ...") is set for that process only.
    int Exec(const std::string& args, std::string& out, const std::string& environment = "",
             bool withErrors = false) {
        const std::string command =
            environment + "'" + BinDir() + "whiskerctl' " + args + (withErrors ? " 2>&1" : " 2>/dev/null");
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

// libsodium is opened only when a signature is checked. Where it cannot be loaded (here a
// file that is no library is found first under its name), a correctly signed image is
// refused with the library and its package named, and the simulator keeps no digest it
// could not take.
TEST_F(CliBinaryTest, WithoutLibsodiumNoSignatureIsTakenForValid) {
    const std::string libs = dir / "libs";
    std::filesystem::create_directories(libs);
    WriteFileBytes(libs + "/libsodium.so.23", "not a library\n");
    const std::string environment = "LD_LIBRARY_PATH='" + libs + "' ";
    const std::string image(3000, '\x21');
    const std::string file = dir / "fw.bin";
    WriteFileBytes(file, image);
    WriteFileBytes(file + ".sig", StatementFor("fw.bin", image, DemoTestSigningKey(), DemoM1Cable(), "106"));

    std::string out;
    EXPECT_EQ(Exec(Sim() + "firmware flash '" + file + "'", out, environment, true), 7);
    EXPECT_THAT(out, HasSubstr("signatures cannot be checked: libsodium.so.23 could not be loaded"));
    EXPECT_THAT(out, HasSubstr("install the package libsodium23; nothing was written"));
    EXPECT_EQ(Exec(Sim() + "sim dump", out), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["firmware_image_sha256"], "");

    // The same image with the library: taken.
    ASSERT_EQ(Exec(Sim() + "firmware flash '" + file + "'", out, "", true), 0) << out;
    EXPECT_EQ(Exec(Sim() + "sim dump", out), 0);
    EXPECT_EQ(nlohmann::json::parse(out)["firmware_image_sha256"].get<std::string>().size(), 64u);

    // An unsigned image still goes in; the simulator keeps its size and no made-up digest.
    std::filesystem::remove(file + ".sig");
    ASSERT_EQ(Exec(Sim() + "firmware flash --allow-unsigned --yes '" + file + "'", out, environment, true), 0)
        << out;
    const nlohmann::json m1 = nlohmann::json::parse(ReadFileBytes(state))["products"][0];
    ASSERT_EQ(m1["name"], "Whisker M1");
    EXPECT_EQ(m1["last_upgrade"], (nlohmann::json{{"size", 3008}, {"sha256", ""}}));
}

}  // namespace
}  // namespace whisker::test
