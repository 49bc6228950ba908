#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "commandline/CliContext.h"

// How whiskerctl reports the progress of a long job on the error stream.
namespace whisker::test {
namespace {

// Progress as a firmware transfer reports it: many events per percent.
std::string ProgressOutput(bool terminal) {
    std::ostringstream err;
    commandline::CliSessionEvents events(err, terminal);
    events.SetProgressShown(true);
    for (int frame = 0; frame <= 1366; ++frame) {
        events.Progress(0, frame * 100 / 1366);
    }
    return err.str();
}

TEST(CliProgressTest, WithoutATerminalOneLinePerTenth) {
    const std::string text = ProgressOutput(false);
    std::string expected;
    for (int tenth = 0; tenth <= 10; ++tenth) {
        expected += "progress " + std::to_string(tenth * 10) + "%\n";
    }
    EXPECT_EQ(text, expected);
}

TEST(CliProgressTest, OnATerminalOneBarRedrawnInPlace) {
    const std::string text = ProgressOutput(true);
    EXPECT_EQ(text.find('\n'), text.size() - 1);  // one line, ended once at 100 %
    EXPECT_NE(text.find("] 100%\n"), std::string::npos);
}

}  // namespace
}  // namespace whisker::test
