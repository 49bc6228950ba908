// The `whisker` program as a process: one instance per user, a second start brings the
// first forward and ends with 0, "--quit" ends the running one with 0.
#include <sys/stat.h>

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <functional>

#include "GuiFixture.h"

namespace whisker::test {
namespace {

class ProgramTest : public ::testing::Test {
protected:
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("WHISKER_TRACE", QString::fromStdString(home_.Root() + "/trace.log"));
        return environment;
    }
    int RunToEnd(const QStringList& arguments) const {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.start(QString::fromStdString(BinDir() + "whisker"), arguments);
        if (!process.waitForFinished(15000)) {
            process.kill();
            return -1;
        }
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    }
    std::string Trace() const {
        QFile file(QString::fromStdString(home_.Root() + "/trace.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    bool WaitForTrace(const std::string& text) const {
        for (int i = 0; i < 300; ++i) {
            if (Trace().find(text) != std::string::npos)
                return true;
            QTest::qWait(20);
        }
        return false;
    }

    ScopedXdgHome home_;
};

TEST_F(ProgramTest, SecondStartBringsTheFirstForwardAndQuitEndsIt) {
    QProcess first;
    first.setProcessEnvironment(Environment());
    first.start(QString::fromStdString(BinDir() + "whisker"), {"-hide"});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(WaitForTrace("start:"));

    EXPECT_EQ(RunToEnd({}), 0);
    EXPECT_TRUE(WaitForTrace("main window brought forward"));
    EXPECT_EQ(first.state(), QProcess::Running);

    EXPECT_EQ(RunToEnd({"--quit"}), 0);
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_NE(Trace().find("application ends"), std::string::npos);
    // The offscreen platform's notes about its missing tray and raise() are not the user's
    // concern: a run on it says nothing of them.
    const std::string said = first.readAllStandardError().toStdString();
    EXPECT_EQ(said.find("systemTrayWindowChanged"), std::string::npos) << said;
    EXPECT_EQ(said.find("raise()"), std::string::npos) << said;
}

TEST_F(ProgramTest, QuitWithNothingRunningFailsAndHelpNeedsNoDisplay) {
    EXPECT_EQ(RunToEnd({"--quit"}), 1);
    QProcess help;
    QProcessEnvironment environment = Environment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("DISPLAY");
    help.setProcessEnvironment(environment);
    help.start(QString::fromStdString(BinDir() + "whisker"), {"--version"});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    EXPECT_TRUE(help.readAllStandardOutput().startsWith("whisker "));
}

// A start that cannot go on says why on stderr and ends with 1; where nobody can see a
// message box (no display, the offscreen platform) it does not wait for one to be closed.
TEST_F(ProgramTest, AStartThatCannotGoOnEndsWithTheReasonAndWaitsForNoBoxNobodySees) {
    const std::string notAFolder = home_.Root() + "/data-is-a-file";
    QFile file(QString::fromStdString(notAFolder));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    for (const char* platform : {"offscreen", "xcb"}) {
        QProcess program;
        QProcessEnvironment environment = Environment();
        environment.insert("XDG_DATA_HOME", QString::fromStdString(notAFolder));
        environment.insert("QT_QPA_PLATFORM", platform);
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(BinDir() + "whisker"), {});
        ASSERT_TRUE(program.waitForFinished(10000)) << platform;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << platform;
        EXPECT_EQ(program.exitCode(), 1) << platform;
        const std::string said = program.readAllStandardError().toStdString();
        EXPECT_NE(said.find("the data folder '" + notAFolder), std::string::npos) << said;
    }
}

// Without a display that answers, the program says so and what to do, instead of Qt's
// abort with its advice to reinstall.
TEST_F(ProgramTest, WithoutADisplayTheStartSaysSoAndEndsWithOne) {
    struct Case {
        const char* platform;  // empty: unset, Qt picks
        const char* display;   // empty: unset
        const char* said;
    };
    const Case cases[] = {
        {"", "", "there is no display"},
        {"xcb", "", "DISPLAY is not set"},
        {"", ":4711", "DISPLAY=:4711 does not answer"},
        {"xcb", "unix:4711.0", "does not answer"},
    };
    for (const Case& c : cases) {
        QProcess program;
        QProcessEnvironment environment = Environment();
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        if (*c.platform != '\0')
            environment.insert("QT_QPA_PLATFORM", c.platform);
        if (*c.display != '\0')
            environment.insert("DISPLAY", c.display);
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(BinDir() + "whisker"), {"--simulate"});
        ASSERT_TRUE(program.waitForFinished(10000)) << c.display;
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << c.display;
        EXPECT_EQ(program.exitCode(), 1) << c.display;
        const std::string said = program.readAllStandardError().toStdString();
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_NE(said.find("QT_QPA_PLATFORM=offscreen"), std::string::npos) << said;
        EXPECT_EQ(said.find("reinstall"), std::string::npos) << said;
    }
}

// A preferences file that cannot be read, a damaged installation and a preferences file
// that never ends each stop the start with the file named, instead of a window that opens
// another product's settings, shows a mouse without buttons, or never comes up.
TEST_F(ProgramTest, AnUnreadablePreferencesFileOrADamagedInstallationStopsTheStartNamingIt) {
    const std::string installation = home_.Root() + "/installation/";
    std::filesystem::copy(ShareDir(), installation, std::filesystem::copy_options::recursive);
    const std::string description = installation + "device/whisker_m2.xml";
    const std::string registry = home_.ConfigHome() + "/Whisker/registry.ini";
    std::filesystem::create_directories(home_.ConfigHome() + "/Whisker");
    const struct {
        const char* name;
        std::function<void()> make;
        std::function<void()> undo;
        std::string says;
    } cases[] = {
        {"preferences file is a folder", [&] { std::filesystem::create_directory(registry); },
         [&] { std::filesystem::remove(registry); },
         "the preferences file '" + registry + "' is a directory"},
        {"preferences file is a FIFO", [&] { ASSERT_EQ(mkfifo(registry.c_str(), 0600), 0); },
         [&] { std::filesystem::remove(registry); }, "the preferences file '" + registry + "' is a pipe"},
        {"mouse description is missing", [&] { std::filesystem::rename(description, description + ".kept"); },
         [&] { std::filesystem::rename(description + ".kept", description); },
         "the installation is damaged: the mouse description '" + description + "' does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        QProcess program;
        QProcessEnvironment environment = Environment();
        environment.insert("WHISKER_MODULE_FOLDER", QString::fromStdString(installation));
        program.setProcessEnvironment(environment);
        program.start(QString::fromStdString(BinDir() + "whisker"), {"--simulate"});
        const bool ended = program.waitForFinished(10000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        c.undo();
        ASSERT_TRUE(ended);
        EXPECT_EQ(program.exitCode(), 1);
        const std::string said = program.readAllStandardError().toStdString();
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace whisker::test
