// One mouse, one owner, as processes: `whisker --simulate=STATE` runs offscreen and every
// `whiskerctl --simulate=STATE` started meanwhile is served by it. Two clients writing at
// once lose nothing, and the window saves its simulated mouse when it ends.
#include <sys/wait.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <array>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include "GuiFixture.h"
#include "commands/ConversionTables.h"
#include "descriptions/ConfigKeys.h"
#include "platform/SingleInstance.h"

namespace whisker::test {
namespace {

namespace fs = std::filesystem;

constexpr int kM1Sensor = 17;
// The application name is the catalogue's caption; it names the window's socket.
constexpr const char* kApplicationName = "Whisker";

struct Outcome {
    int code = -1;
    std::string out;
};

// Runs a shell command line and returns its exit code and standard output.
Outcome Shell(const std::string& command) {
    Outcome outcome;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return outcome;
    }
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        outcome.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

class ServedProcessTest : public ::testing::Test {
protected:
    ServedProcessTest() : state_(dir_ / "state.json") {
        fs::create_directories(WindowFolder());
        fs::create_directories(ClientFolder());
    }
    ~ServedProcessTest() override {
        if (window_.state() != QProcess::NotRunning) {
            window_.kill();
            window_.waitForFinished(5000);
        }
    }

    std::string WindowFolder() const { return dir_ / "window"; }
    std::string ClientFolder() const { return dir_ / "client"; }

    // whiskerctl --simulate=STATE ARGS (already quoted for the shell), started in `folder`;
    // `withErrors` adds standard error to the output. A hung client ends after 20 s.
    Outcome Ctl(const std::string& args, bool withErrors = true, const std::string& folder = {}) const {
        return Shell("cd " + Quoted(folder.empty() ? ClientFolder() : folder) + " && timeout -k 2 20 " +
                     Quoted(BinDir() + "whiskerctl") + " --simulate=" + Quoted(state_) + " " + args +
                     (withErrors ? " 2>&1" : " 2>/dev/null"));
    }
    nlohmann::json CtlJson(const std::string& args) const {
        const Outcome outcome = Ctl(args, false);
        EXPECT_EQ(outcome.code, 0) << args;
        return nlohmann::json::parse(outcome.out, nullptr, false);
    }

    // Starts the window in its own folder and waits until it serves whiskerctl.
    void StartWindow() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("WHISKER_TRACE", QString::fromStdString(dir_ / "window-trace.log"));
        window_.setProcessEnvironment(environment);
        window_.setWorkingDirectory(QString::fromStdString(WindowFolder()));
        window_.setStandardOutputFile(QProcess::nullDevice());
        window_.setStandardErrorFile(QString::fromStdString(dir_ / "window-stderr.log"));
        window_.start(QString::fromStdString(BinDir() + "whisker"),
                      {"-hide", QString::fromStdString("--simulate=" + state_)});
        ASSERT_TRUE(window_.waitForStarted(5000));
        // Until the socket is there a client would not know of the window and run on its
        // own; from then on it is served, or told that the window does not answer yet.
        const std::string socket = platform::SingleInstance(kApplicationName).SocketPath();
        QElapsedTimer hangGuard;
        hangGuard.start();
        while (!fs::exists(socket) && hangGuard.elapsed() < 20000 && window_.state() == QProcess::Running) {
            QTest::qWait(20);
        }
        ASSERT_TRUE(fs::exists(socket)) << ReadIfThere(dir_ / "window-stderr.log");
        while (Ctl("get").code != 0 && hangGuard.elapsed() < 20000) {
            QTest::qWait(50);
        }
        ASSERT_EQ(Ctl("get").code, 0) << ReadIfThere(dir_ / "window-trace.log");
    }

    void QuitWindow() {
        QProcess quit;
        quit.setProcessEnvironment(window_.processEnvironment());
        quit.start(QString::fromStdString(BinDir() + "whisker"), {"--quit"});
        ASSERT_TRUE(quit.waitForFinished(15000));
        EXPECT_EQ(quit.exitCode(), 0);
        ASSERT_TRUE(window_.waitForFinished(15000));
        EXPECT_EQ(window_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(window_.exitCode(), 0);
    }

    static std::string ReadIfThere(const std::string& path) {
        return fs::exists(path) ? ReadFileBytes(path) : std::string();
    }

    ScopedXdgHome home_;
    ScopedTempDir dir_;
    std::string state_;
    QProcess window_;
};

// What one client wrote last, to compare with what the window kept.
struct LastWrites {
    int dpi = 0;
    std::string colour;
    int stage = 0;
    int rate_hz = 0;
    std::vector<std::string> failures;
};

std::string ColourOfRound(int round) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", (round * 5) & 0xFF, (255 - round * 5) & 0xFF, 0x40);
    return text;
}

int ReportRateCode(int hz) {
    return 1000 / hz;
}

TEST_F(ServedProcessTest, TwoClientsAtOnceLoseNoWriteAndTheWindowKeepsTheLast) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    // A known start: four stages, the first current.
    for (const char* args : {"set dpi 400,800,1600,3200", "set dpi-stage 1", "set report-rate 125Hz",
                             "lighting set steady --color '#000000'"}) {
        const Outcome outcome = Ctl(args);
        ASSERT_EQ(outcome.code, 0) << args << ": " << outcome.out;
    }

    // Client A writes the second stage's DPI and the steady colour, client B the current
    // stage and the report rate. A's DPI writes and B's stage writes meet in one byte of
    // the mouse (stage count and current stage), so an interleaved read-modify-write would
    // show there.
    constexpr int kRoundsPerClient = 50;
    auto run = [this](LastWrites& last, bool clientA) {
        const int rates[] = {125, 250, 500, 1000};
        for (int i = 0; i < kRoundsPerClient; ++i) {
            std::string args;
            if (clientA && i % 2 == 0) {
                last.dpi = 1000 + 100 * i;
                args = "set dpi 400," + std::to_string(last.dpi) + ",1600,3200";
            } else if (clientA) {
                last.colour = ColourOfRound(i);
                args = "lighting set steady --color '" + last.colour + "'";
            } else if (i % 2 == 0) {
                last.stage = 1 + (i / 2 + 1) % 4;
                args = "set dpi-stage " + std::to_string(last.stage);
            } else {
                last.rate_hz = rates[(i / 2 + 1) % 4];
                args = "set report-rate " + std::to_string(last.rate_hz) + "Hz";
            }
            const Outcome outcome = Ctl(args);
            if (outcome.code != 0 || outcome.out.find("database is locked") != std::string::npos) {
                last.failures.push_back(args + " -> " + std::to_string(outcome.code) + ": " + outcome.out);
            }
        }
    };
    LastWrites a;
    LastWrites b;
    std::thread clientA(run, std::ref(a), true);
    std::thread clientB(run, std::ref(b), false);
    clientA.join();
    clientB.join();
    EXPECT_THAT(a.failures, ::testing::IsEmpty());
    EXPECT_THAT(b.failures, ::testing::IsEmpty());
    // Only the window's simulator ran: a client on its own would have changed a mouse of its
    // own, and the window's mouse below would lack the change. (The window keeps what its
    // mouse acknowledged in the state file as it goes.)

    const nlohmann::json stored = CtlJson("--json get --raw");
    EXPECT_EQ(stored[config::kDpiCount], "4");
    EXPECT_EQ(stored[config::kDpiFlag], "4")
        << "the stage count's second key, as a client on its own stores it";
    EXPECT_EQ(stored[config::StageKey(1, config::kStageValue)], std::to_string(a.dpi));
    EXPECT_EQ(stored[config::kDpiIndex], std::to_string(b.stage - 1));
    EXPECT_EQ(stored[config::kReportRate], std::to_string(ReportRateCode(b.rate_hz)));
    bool steadyShown = false;
    for (const nlohmann::json& mode : CtlJson("--json lighting show")) {
        if (mode["mode"] == "steady") {
            steadyShown = true;
            EXPECT_TRUE(mode["active"]);
            EXPECT_EQ(mode["colors"][0], a.colour);
        }
    }
    EXPECT_TRUE(steadyShown);

    const nlohmann::json mouse = CtlJson("sim dump");
    EXPECT_EQ(mouse["dpi_codes"][1], commands::DpiToCode(kM1Sensor, a.dpi));
    EXPECT_EQ(mouse["dpi_stage_byte"], ((b.stage - 1) << 4) | 4);
    EXPECT_EQ(mouse["report_rate"], ReportRateCode(b.rate_hz));
    EXPECT_EQ(mouse["lighting"]["colors"][0], a.colour);

    ASSERT_NO_FATAL_FAILURE(QuitWindow());
    // The window saved its mouse on the way out: whiskerctl on its own now loads the same.
    ASSERT_TRUE(fs::exists(state_));
    EXPECT_EQ(CtlJson("sim dump"), mouse);
}

// The window runs in a folder of its own; a relative file name given to whiskerctl is the
// client's, and the window writes and reads it there.
// Scripts read the same words whether the window serves the command or not, whichever
// language the window shows.
TEST_F(ServedProcessTest, ServedCommandsSpeakEnglishWhateverTheWindowShows) {
    fs::create_directories(home_.ConfigHome() + "/Whisker");
    WriteFileBytes(home_.ConfigHome() + "/Whisker/registry.ini", "[SOFTWARE\\Whisker]\nLCID=2052\n");
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    const Outcome buttons = Ctl("button list");
    EXPECT_EQ(buttons.code, 0) << buttons.out;
    EXPECT_THAT(buttons.out, ::testing::HasSubstr("Left")) << buttons.out;
    EXPECT_THAT(buttons.out, ::testing::Not(::testing::HasSubstr("左键"))) << buttons.out;
    // The window named the profiles in Chinese; the command line shows them in English.
    EXPECT_THAT(Ctl("profile list").out, ::testing::HasSubstr("1  Profile 1\n"));
    ASSERT_NO_FATAL_FAILURE(QuitWindow());
}

TEST_F(ServedProcessTest, RelativeFileNamesAreTheClients) {
    ASSERT_NO_FATAL_FAILURE(StartWindow());
    const Outcome exported = Ctl("profile export 1 out.xml");
    ASSERT_EQ(exported.code, 0) << exported.out;
    EXPECT_TRUE(fs::is_regular_file(ClientFolder() + "/out.xml"));
    EXPECT_FALSE(fs::exists(WindowFolder() + "/out.xml"));

    const Outcome imported = Ctl("profile import 2 out.xml");
    EXPECT_EQ(imported.code, 0) << imported.out;
    ASSERT_NO_FATAL_FAILURE(QuitWindow());
}

}  // namespace
}  // namespace whisker::test
