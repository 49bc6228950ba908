/*
 * Checks how the mouse settings panel of the current desktop is found and launched.
 * MouseSettingsCandidates turns a colon-separated desktop list into candidate commands in order of
 * preference, FindExecutable looks a program up in a PATH-like string, and FindMouseSettings joins
 * them by taking the first installed candidate. LaunchDetached is driven with small sh scripts
 * that write what they saw to a file, which ReadWhenThere polls because the program runs on its
 * own.
 */
#include "platform/DesktopMouseSettings.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace whisker::platform {
namespace {

using Commands = std::vector<DesktopCommand>;

// Writes a sh script and sets its mode; the default 0755 makes it executable, and tests pass 0644
// for one that is not.
void WriteProgram(const std::string& path, const std::string& body, mode_t mode = 0755) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    chmod(path.c_str(), mode);
}

// Polls up to 500 times every 10 ms, about five seconds, until lastLine followed by a newline
// appears; on timeout it returns whatever is there, or "", so the expectation that follows fails
// with the partial output instead of hanging.
std::string ReadWhenThere(const std::string& path, const std::string& lastLine) {
    for (int i = 0; i < 500; ++i) {
        if (std::optional<std::string> text = ReadFile(path)) {
            if (text->find(lastLine + "\n") != std::string::npos)
                return *text;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(path).value_or("");
}

TEST(DesktopMouseSettingsTest, EachDesktopGetsItsOwnPanelInPreferenceOrder) {
    const DesktopCommand gnome{"gnome-control-center", {"mouse"}};
    const DesktopCommand plasma6{"systemsettings", {"kcm_mouse"}};
    const DesktopCommand budgie{"budgie-control-center", {"mouse"}};
    // Names match regardless of case, "kde" here and "KDE" in the next test; an unknown desktop or
    // an empty value gives no candidate.
    const struct {
        const char* desktop;
        Commands expected;
    } cases[] = {
        {"GNOME", {gnome}},
        // Distributions put their own name first; the desktop behind it still counts.
        {"ubuntu:GNOME", {gnome}},
        {"kde",
         {plasma6, {"systemsettings5", {"mouse"}}, {"kcmshell6", {"kcm_mouse"}}, {"kcmshell5", {"mouse"}}}},
        {"XFCE", {{"xfce4-mouse-settings", {}}}},
        {"X-Cinnamon", {{"cinnamon-settings", {"mouse"}}}},
        // A panel named by two desktops of the list is offered once, at its first place.
        {"Budgie:GNOME", {budgie, gnome}},
        {"sway", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MouseSettingsCandidates(c.desktop), c.expected) << c.desktop;
    }
}

TEST(DesktopMouseSettingsTest, OnlyAnExecutableFileInAnAbsoluteFolderIsFound) {
    test::ScopedTempDir root;
    for (const char* folder : {"a", "b", "c"})
        ASSERT_TRUE(CreateFolderTree(root / folder));
    WriteProgram(root / "a/tool", "exit 0\n", 0644);  // not executable
    ASSERT_TRUE(CreateFolderTree(root / "b/tool"));   // a folder of that name
    WriteProgram(root / "c/tool", "exit 0\n");
    // The search list holds an empty entry, a relative one, a folder whose tool is not executable,
    // one where tool is a folder and which ends in a slash, and last the folder with the real
    // program; only that last one may match.
    const std::string path = ":relative/c:" + (root / "a") + ":" + (root / "b") + "/:" + (root / "c");

    EXPECT_EQ(FindExecutable("tool", path), root / "c/tool");
    EXPECT_EQ(FindExecutable("tool", root / "a"), std::nullopt);
    EXPECT_EQ(FindExecutable("missing", path), std::nullopt);
    // A name given as an absolute path is checked as it is, even with an empty search list, and a
    // non-executable file there is not found.
    EXPECT_EQ(FindExecutable(root / "c/tool", ""), root / "c/tool");
    EXPECT_EQ(FindExecutable(root / "a/tool", path), std::nullopt);
    EXPECT_EQ(FindExecutable("", path), std::nullopt);
}

TEST(DesktopMouseSettingsTest, TheFirstInstalledPanelIsChosenAndNoneMeansNoButton) {
    test::ScopedTempDir bin;
    // With nothing installed there is no panel, and so no button.
    EXPECT_EQ(FindMouseSettings("KDE", bin.Path()), std::nullopt);

    WriteProgram(bin / "kcmshell5", "exit 0\n");
    WriteProgram(bin / "gnome-control-center", "exit 0\n");
    // KDE's earlier candidates are not installed, so kcmshell5 is chosen, returned by its full
    // path with its own argument.
    EXPECT_EQ(FindMouseSettings("KDE", bin.Path()), (DesktopCommand{bin / "kcmshell5", {"mouse"}}));
    EXPECT_EQ(FindMouseSettings("ubuntu:GNOME", bin.Path()),
              (DesktopCommand{bin / "gnome-control-center", {"mouse"}}));
    // The panel of another desktop is not opened on this one.
    EXPECT_EQ(FindMouseSettings("XFCE", bin.Path()), std::nullopt);

    // Without arguments the desktop and the search list come from XDG_CURRENT_DESKTOP and PATH,
    // set here only for this scope.
    test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::string("KDE"));
    test::ScopedEnv path("PATH", bin.Path());
    EXPECT_EQ(FindMouseSettings(), (DesktopCommand{bin / "kcmshell5", {"mouse"}}));
}

TEST(DesktopMouseSettingsTest, LaunchPassesEveryArgumentAsItIsWithoutAShell) {
    test::ScopedTempDir dir;
    const std::string out = dir / "arguments";
    // The script writes each argument on its own line and then end, so the output can be compared
    // argument by argument.
    WriteProgram(dir / "panel", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out +
                                    "'; done\necho end >> '" + out + "'\n");
    // Separators, command substitution, a glob and an empty argument: a shell would split, expand
    // or run them, and the absent injected file shows that none ran.
    const std::vector<std::string> arguments = {
        "mouse", "two words", "; touch " + (dir / "injected"), "$(touch " + (dir / "injected") + ")",
        "*",     ""};

    ASSERT_TRUE(LaunchDetached({dir / "panel", arguments}));

    std::string expected;
    for (const std::string& a : arguments)
        expected += a + "\n";
    EXPECT_EQ(ReadWhenThere(out, "end"), expected + "end\n");
    EXPECT_FALSE(IsRegularFile(dir / "injected"));
}

TEST(DesktopMouseSettingsTest, TheProgramRunsOnItsOwnWithoutTheCallersFilesOrAChildToWaitFor) {
    test::ScopedTempDir dir;
    const std::string out = dir / "report";
    // A descriptor without close-on-exec, as a lock file opened by other code might be.
    const int held = open((dir / "held").c_str(), O_CREAT | O_RDWR, 0600);
    // At least 3, so it is not one of the standard streams.
    ASSERT_GE(held, 3);
    // The program waits for the test to let it go, so the launch cannot have waited for it.
    WriteProgram(dir / "panel", "if [ -e /proc/$$/fd/" + std::to_string(held) +
                                    " ]; then echo inherited; else echo closed; fi > '" + out + "'\n" +
                                    "while [ ! -e '" + (dir / "go") +
                                    "' ]; do sleep 0.01; done\necho done >> '" + out + "'\n");

    ASSERT_TRUE(LaunchDetached({dir / "panel", {}}));
    // Nothing is left for this process to reap: the program is not its child.
    errno = 0;
    // ECHILD means this process has no child left at all, so the launch has already reaped
    // whatever it forked and the panel is not a child of this process.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);

    // The first 7 characters are "closed\n": the program did not see the descriptor.
    EXPECT_EQ(ReadWhenThere(out, "closed").substr(0, 7), "closed\n");
    // Creating go lets the waiting script finish and append done.
    std::ofstream(dir / "go") << "";
    EXPECT_EQ(ReadWhenThere(out, "done"), "closed\ndone\n");
    close(held);
}

TEST(DesktopMouseSettingsTest, AProgramThatCannotStartIsReported) {
    test::ScopedTempDir dir;
    WriteProgram(dir / "not-executable", "exit 0\n", 0644);
    // Executable, but its interpreter does not exist: exec itself fails.
    std::ofstream(dir / "broken") << "#!" << (dir / "no-such-shell") << "\n";
    chmod((dir / "broken").c_str(), 0755);

    EXPECT_FALSE(LaunchDetached({dir / "missing", {}}));
    EXPECT_FALSE(LaunchDetached({dir / "not-executable", {}}));
    // The broken script exists and is executable, so its false can only come from the failed exec.
    EXPECT_FALSE(LaunchDetached({dir / "broken", {"mouse"}}));
}

}  // namespace
}  // namespace whisker::platform
