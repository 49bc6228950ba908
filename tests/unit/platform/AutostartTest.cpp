/*
 * Checks how the autostart desktop entry is written, read and removed. Exec= values built by
 * DesktopEntryText and ExecArgument are turned back into arguments by DecodeExec, a separate
 * reader, and every path must come back unchanged. ScopedXdgHome gives each test its own config
 * folder, and AutostartPath, EnableAutostart, DisableAutostart and AutostartEnabled work under it;
 * AutostartEnabled also honours entries the user switched off. RunningExecutablePath is checked
 * against this test program.
 */
#include "platform/Autostart.h"

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/Folders.h"
#include "support/TestSupport.h"

namespace whisker::platform {
namespace {

using test::ReadFileBytes;
using test::ScopedXdgHome;
using test::WriteFileBytes;

// The Exec= value of a desktop entry text.
std::string ExecLine(const std::string& entry) {
    // The value starts 6 characters after the match, the length of "\nExec=", and ends at the next
    // newline or the end of the text.
    const std::size_t at = entry.find("\nExec=");
    if (at == std::string::npos)
        return {};
    const std::size_t start = at + 6;
    return entry.substr(start, entry.find('\n', start) - start);
}

// How a desktop reads an Exec= value, written from the rules of the desktop entry format
// and independent of the writer: first the string escapes (\\ \n \t \r \s), then the
// arguments, double-quoted ones with their backslash escapes, then %% as one %.
std::vector<std::string> DecodeExec(const std::string& value) {
    // First pass: a backslash takes the next character, turning n, t, r and s into newline, tab,
    // carriage return and space and keeping any other as it is; a lone backslash at the very end
    // stays.
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            unescaped += next == 'n'   ? '\n'
                         : next == 't' ? '\t'
                         : next == 'r' ? '\r'
                         : next == 's' ? ' '
                                       : next;
        } else {
            unescaped += value[i];
        }
    }
    // Second pass splits on unquoted spaces; hasArgument marks that an argument has begun, so
    // empty quotes give an empty argument while runs of spaces give none, and "" x gives the two
    // arguments empty and x.
    std::vector<std::string> arguments;
    std::string current;
    bool inQuotes = false;
    bool hasArgument = false;
    for (std::size_t i = 0; i < unescaped.size(); ++i) {
        const char c = unescaped[i];
        // Inside quotes a backslash keeps the next character, so four backslashes in the file
        // become two after the first pass and one here.
        if (inQuotes && c == '\\' && i + 1 < unescaped.size()) {
            current += unescaped[++i];
        } else if (c == '"') {
            inQuotes = !inQuotes;
            hasArgument = true;
        } else if (c == ' ' && !inQuotes) {
            if (hasArgument)
                arguments.push_back(current);
            current.clear();
            hasArgument = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            current += '%';
            ++i;
            hasArgument = true;
        } else {
            current += c;
            hasArgument = true;
        }
    }
    if (hasArgument)
        arguments.push_back(current);
    return arguments;
}

TEST(AutostartTest, ExecLineGivesTheDesktopTheExactPathAndArguments) {
    // Each path holds something a desktop would otherwise read differently: a space, a quote,
    // shell characters, a backslash, a percent sign, a tab and a newline, and non-ASCII letters.
    const std::string paths[] = {
        "/usr/bin/whisker",
        "/opt/My Apps/whisker",
        "/home/a\"b/whisker",
        "/home/$USER/`x`/whisker",
        "/home/back\\slash/whisker",
        "/home/100% sure/whisker",
        "/tmp/tab\there/new\nline/whisker",
        "/opt/Мышь 鼠标/whisker",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        // A newline in the path must be written escaped, or ExecLine, which stops at the first
        // newline, would cut the value and the decode would not match.
        const std::string exec = ExecLine(DesktopEntryText({"Whisker", path, {"-autorun", "-hide"}}));
        EXPECT_EQ(exec.front(), '"') << "the path is always quoted: " << exec;
        EXPECT_EQ(DecodeExec(exec), (std::vector<std::string>{path, "-autorun", "-hide"})) << exec;
    }
}

TEST(AutostartTest, ArgumentsAreQuotedOnlyWhenTheyNeedIt) {
    struct Case {
        const char* argument;
        bool alwaysQuoted;
        const char* written;
    };
    // A plain argument stays bare unless quoting is forced; a space or $ needs quotes, an empty
    // argument is written as two quotes so it is not lost, and % is doubled without quotes.
    const Case cases[] = {
        {"-autorun", false, "-autorun"},
        {"-autorun", true, "\"-autorun\""},
        {"/opt/My Apps/whisker", false, "\"/opt/My Apps/whisker\""},
        {"", false, "\"\""},
        {"a\\b", false, "\"a\\\\\\\\b\""},  // four backslashes in the file for one
        {"$HOME", false, "\"\\\\$HOME\""},
        {"50%", false, "50%%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(ExecArgument(c.argument, c.alwaysQuoted), c.written);
    }
}

TEST(AutostartTest, EntryIsWrittenRemovedAndWrittenAgainUnderTheConfigFolder) {
    ScopedXdgHome home;  // the autostart folder does not exist yet
    // The expected path is the scoped config folder, then autostart/, then the id with .desktop.
    const std::string path = home.ConfigHome() + "/autostart/whisker.desktop";
    EXPECT_EQ(AutostartPath(kAutostartId), path);
    EXPECT_FALSE(AutostartEnabled(kAutostartId));

    const AutostartEntry entry{"Whisker", "/opt/My Apps/whisker", {"-autorun"}};
    // Enabling creates the missing autostart folder.
    ASSERT_TRUE(EnableAutostart(kAutostartId, entry));
    EXPECT_TRUE(AutostartEnabled(kAutostartId));
    const std::string text = ReadFileBytes(path);
    // rfind from position 0 can only match at the very start, so this checks the file begins with
    // the group header.
    EXPECT_EQ(text.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_EQ(ExecLine(text), "\"/opt/My Apps/whisker\" -autorun");

    // Written again with other arguments: the file is replaced, not appended to.
    ASSERT_TRUE(EnableAutostart(kAutostartId, {"Whisker", "/opt/My Apps/whisker", {"-autorun", "-hide"}}));
    EXPECT_EQ(ExecLine(ReadFileBytes(path)), "\"/opt/My Apps/whisker\" -autorun -hide");

    EXPECT_TRUE(DisableAutostart(kAutostartId));
    EXPECT_FALSE(IsRegularFile(path));
    EXPECT_FALSE(AutostartEnabled(kAutostartId));
    EXPECT_TRUE(DisableAutostart(kAutostartId)) << "nothing left to delete is still success";

    // After removal the entry can be written again.
    ASSERT_TRUE(EnableAutostart(kAutostartId, entry));
    EXPECT_TRUE(AutostartEnabled(kAutostartId));
}

TEST(AutostartTest, AnEntryTheUserTurnedOffCountsAsAbsent) {
    struct Case {
        const char* text;
        bool enabled;
    };
    // Hidden=true, even with spaces around = or a CRLF ending, and X-GNOME-Autostart-enabled=false
    // turn the entry off; Hidden=false does not.
    const Case cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=whisker\n", true},
        {"[Desktop Entry]\nExec=whisker\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=whisker\nHidden = true\r\n", false},
        {"[Desktop Entry]\nExec=whisker\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=whisker\nX-GNOME-Autostart-enabled=false\n", false},
        // Keys of another group do not speak for the entry.
        {"[Desktop Entry]\nExec=whisker\n[Desktop Action quit]\nHidden=true\n", true},
    };
    ScopedXdgHome home;
    // The folder is made once, and each case overwrites the same file.
    ASSERT_TRUE(CreateFolderTree(home.ConfigHome() + "/autostart"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFileBytes(AutostartPath(kAutostartId), c.text);
        EXPECT_EQ(AutostartEnabled(kAutostartId), c.enabled);
    }
}

TEST(AutostartTest, AFolderThatCannotBeMadeIsAFailure) {
    ScopedXdgHome home;
    ASSERT_TRUE(CreateFolderTree(home.ConfigHome()));
    // A plain file where the autostart folder should be makes creating the folder fail.
    WriteFileBytes(home.ConfigHome() + "/autostart", "a file where the folder belongs");
    EXPECT_FALSE(EnableAutostart(kAutostartId, {"Whisker", "/usr/bin/whisker", {"-autorun"}}));
    // The failure leaves no entry that would read as enabled.
    EXPECT_FALSE(AutostartEnabled(kAutostartId));
}

TEST(AutostartTest, RunningExecutableIsThisTestProgram) {
    const std::string path = RunningExecutablePath();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), '/');
    EXPECT_TRUE(IsRegularFile(path));
    // platform_tests is expected in the name of this test program.
    EXPECT_NE(path.find("platform_tests"), std::string::npos) << path;
}

}  // namespace
}  // namespace whisker::platform
