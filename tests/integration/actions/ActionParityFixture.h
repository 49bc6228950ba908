#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/SessionHost.h"
#include "support/TestSupport.h"
#include "ui/pages/common/PageServices.h"

namespace whisker::test {

// The window's services for a page model, over a session host of the simulated mice: the
// host's store and state, and every job posted run at once on the test's thread (as the
// worker would run it), its result kept. Questions are answered from a queue, accepted
// when it is empty.
class HostPageServices : public ui::PageServices {
public:
    explicit HostPageServices(host::SessionHost& host) : host_(host) {}

    SettingsDatabase* Store() override { return &host_.Store(); }
    session::DeviceState State() const override { return host_.Session().State(); }
    MouseDescription Description() const override { return host_.Session().Description(); }
    uint64_t PostWrite(session::JobRequest request) override { return Run(std::move(request)); }
    uint64_t PostJob(session::JobRequest request) override { return Run(std::move(request)); }
    int Ask(int titleText, int messageText, ui::AskButtons buttons) override;

    std::vector<session::JobResult> results;  // of every job posted, in order
    std::deque<int> answers;                  // to the next questions; accepted when empty

private:
    uint64_t Run(session::JobRequest request);
    host::SessionHost& host_;
};

// One user action done in two worlds of their own (store, preferences and the simulated
// demo mice's state file): once as whiskerctl does it and once as the window's page model
// does it. Both worlds first run the same whiskerctl set-up steps; afterwards the test
// compares what each world's store and mouse hold, so a front end that stores or sends
// something the other does not shows up as a difference.
class ActionParityFixture : public ::testing::Test {
protected:
    using Args = std::vector<std::string>;

    // A world after the action: every table of every product database (rows as text,
    // sorted), and the simulated mice as `whiskerctl sim dump` prints them.
    struct Snapshot {
        int exit_code = 0;  // of the whiskerctl action, 0 for the page model
        std::string err;    // what whiskerctl printed on standard error
        nlohmann::json store;
        nlohmann::json mouse;
    };

    ActionParityFixture();
    ~ActionParityFixture() override;

    // The set-up steps, then `action` as whiskerctl arguments (without --simulate).
    Snapshot ThroughCli(const std::vector<Args>& setup, const Args& action);
    // The set-up steps, then `action` on a page model built over HostPageServices of a
    // session host that has read the mouse (as the window has when a page is shown).
    Snapshot ThroughPage(const std::vector<Args>& setup,
                         const std::function<void(HostPageServices&)>& action);

    // Fails the test, naming the first differing table or mouse field, when the two
    // worlds differ. `ignoredColumns` ("table.column") are left out of the comparison
    // (row ids that differ only by the order of inserts, say).
    static void ExpectSameWorld(const Snapshot& cli, const Snapshot& page,
                                const std::vector<std::string>& ignoredColumns = {});

private:
    struct World;
    static int RunCli(World& world, Args args, std::string* err = nullptr);
    static void RunSetup(World& world, const std::vector<Args>& setup);
    static Snapshot Capture(World& world);
};

}  // namespace whisker::test
