#pragma once

// PageServices for the unit tests of the pages' models: a real settings database in a
// temporary folder with the four profiles set up, a device state and description the test
// sets, and a record of the jobs posted and the questions asked (answered from a queue).
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/Folders.h"
#include "storage/ProfileContext.h"
#include "storage/SettingsDatabase.h"
#include "support/TestSupport.h"
#include "ui/pages/common/PageServices.h"

namespace whisker::test {

class FakePageServices : public ui::PageServices {
public:
    struct Question {
        int title;
        int message;
        ui::AskButtons buttons;
    };

    FakePageServices() {
        platform::CreateFolderTree(folder.Path() + "/db");
        opened = store.OpenProductDatabase(folder.Path() + "/", "test");
        ProfileContext profiles(store);
        profiles.EnsureProfiles();
        state.profile = profiles.CurrentProfile();
        state.device_present = true;
        state.device_open = true;
    }

    SettingsDatabase* Store() override { return opened ? &store : nullptr; }
    session::DeviceState State() const override { return state; }
    MouseDescription Description() const override { return description; }
    uint64_t PostWrite(session::JobRequest request) override {
        writes.push_back(std::move(request));
        return ++lastTicket;
    }
    uint64_t PostJob(session::JobRequest request) override {
        jobs.push_back(std::move(request));
        return ++lastTicket;
    }
    void ShowUnsentFailure(const Error& failure) override { unsentFailures.push_back(failure.Message()); }
    int Ask(int titleText, int messageText, ui::AskButtons buttons) override {
        asked.push_back({titleText, messageText, buttons});
        if (answers.empty())
            return ui::kAnswerCancelled;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // The job numbers of the writes posted, in order.
    std::vector<int> WriteJobs() const {
        std::vector<int> numbers;
        for (const session::JobRequest& request : writes)
            numbers.push_back(static_cast<int>(request.job));
        return numbers;
    }
    // A stored configuration value of the profile in State(), "" when none.
    std::string Config(const std::string& key) {
        std::string value;
        store.GetConfigValue(state.profile, key, value);
        return value;
    }

    ScopedTempDir folder;
    SettingsDatabase store;
    bool opened = false;
    session::DeviceState state;
    MouseDescription description;
    std::vector<session::JobRequest> writes;
    std::vector<session::JobRequest> jobs;
    std::vector<Question> asked;
    std::deque<int> answers;                  // the user's answers to the next questions
    std::vector<std::string> unsentFailures;  // told by ShowUnsentFailure
    uint64_t lastTicket = 0;
};

}  // namespace whisker::test
