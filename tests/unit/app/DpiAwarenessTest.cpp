/*
 * Table-driven checks of the start-up DPI decision and of the command-line parser. Each row runs
 * under SCOPED_TRACE with its label, so a failing expectation names its case.
 */
#include "app/DpiAwareness.h"

#include <gtest/gtest.h>

#include "app/CommandLine.h"

namespace whisker {
namespace {

using Status = MonitorDpiQuery::Status;

TEST(DpiAwareness, FollowsScreenSizeAndMonitorScaling) {
    // The rows pin the rules: 1366x768 and 1280x1024 become DPI-aware without asking the monitor,
    // and 2560x1440 stays unaware unasked. At 1920x1080 the monitor is asked, and only 144 DPI
    // (labelled 150 %) or more turns awareness on.
    const struct {
        const char* what;
        ScreenSize screen;
        MonitorDpiQuery query;
        bool aware;
        bool reportFailure;
        bool queried;
    } cases[] = {
        {"small screen, no query", {1366, 768}, {Status::Failed, 0}, true, false, false},
        {"narrow but tall", {1280, 1024}, {}, true, false, false},
        {"large screen, no query", {2560, 1440}, {Status::Answered, 192}, false, false, false},
        {"full HD at 100 %", {1920, 1080}, {Status::Answered, 96}, false, false, true},
        {"full HD at 125 %", {1920, 1080}, {Status::Answered, 120}, false, false, true},
        {"full HD at 150 %", {1920, 1080}, {Status::Answered, 144}, true, false, true},
        {"full HD at 175 %", {1920, 1080}, {Status::Answered, 168}, true, false, true},
        {"full HD at 200 %", {1920, 1080}, {Status::Answered, 192}, true, false, true},
        {"full HD, no query available", {1920, 1080}, {Status::QueryUnavailable, 96}, false, false, true},
        {"full HD, query failed", {1920, 1080}, {Status::Failed, 0}, false, true, true},
        {"full HD, no monitor", {1920, 1080}, {Status::NoMonitor, 0}, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only a Failed query sets reportQueryFailure; an unavailable query leaves full HD
        // unaware, and NoMonitor counts as not queried.
        const DpiDecision decision = DecideDpiAwareness(c.screen, c.query);
        EXPECT_EQ(decision.dpiAware, c.aware);
        EXPECT_EQ(decision.reportQueryFailure, c.reportFailure);
        EXPECT_EQ(decision.monitorQueried, c.queried);
    }
}

TEST(CommandLine, HideIsASubstringAutorunIsNot) {
    // "-hide" is found inside longer arguments such as "--hide-window"; the two flags are set
    // independently, and no arguments set neither.
    const struct {
        std::vector<std::string> arguments;
        bool hidden;
        bool autorun;
    } cases[] = {
        {{"-hide"}, true, false},
        // A longer word containing it also matches.
        {{"--hide-window"}, true, false},
        {{"-autorun"}, false, true},
        {{"-autorun", "-hide"}, true, true},
        {{}, false, false},
    };
    for (const auto& c : cases) {
        // JoinCommandLine only labels the trace here.
        SCOPED_TRACE(JoinCommandLine(c.arguments));
        const StartOptions options = ParseStartOptions(c.arguments);
        EXPECT_EQ(options.hidden, c.hidden);
        EXPECT_EQ(options.autorun, c.autorun);
    }
    // The text after '=' becomes the simulation state path.
    const StartOptions simulate = ParseStartOptions({"--simulate=/tmp/state.json", "--quit"});
    EXPECT_TRUE(simulate.simulate);
    EXPECT_EQ(simulate.simulationState, "/tmp/state.json");
    EXPECT_TRUE(simulate.quit);
    // --trace-hid takes its file from the next argument or from after '='; given last with
    // neither, it yields an empty name.
    EXPECT_EQ(ParseStartOptions({"--trace-hid", "hid.log", "-hide"}).traceHid, "hid.log");
    EXPECT_EQ(ParseStartOptions({"--trace-hid=/tmp/hid.log"}).traceHid, "/tmp/hid.log");
    EXPECT_EQ(ParseStartOptions({"--trace-hid"}).traceHid, "") << "no file given: nothing is traced";
}

}  // namespace
}  // namespace whisker
