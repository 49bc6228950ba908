/*
 * Runs RunApplication against a window host that only records whether it ran and whether it was
 * asked to start hidden, and checks the StartupOutcome returned. The cases are a first start that
 * creates the folders and stores the language, and later starts that send Show or Quit to an
 * instance the test holds. They also cover a quit with no instance to receive it, a start without
 * a catalogue, and which registry helpers may create the application key.
 */
#include "app/Startup.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "AppFixture.h"
#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "platform/Folders.h"

namespace whisker {
namespace {

class RecordingWindow : public MainWindowHost {
public:
    void RunModal(const StartOptions& options, platform::SingleInstance&) override {
        ran = true;
        hidden = options.hidden;
    }
    bool ran = false;
    bool hidden = false;
};

class StartupTest : public test::AppFixture {};

TEST_F(StartupTest, FirstStartCreatesFoldersAndRunsTheWindow) {
    WriteCatalogue("1033");
    RecordingWindow window;
    // The "-hide" word reaches the window as options.hidden.
    EXPECT_EQ(RunApplication({"-hide"}, window), StartupOutcome::Ran);
    EXPECT_TRUE(window.ran);
    EXPECT_TRUE(window.hidden);
    // The catalogue's caption names the data folder and the registry branch.
    EXPECT_EQ(ApplicationName(), "Whisker Test");
    EXPECT_EQ(GetDataFolder(), home_.DataHome() + "/Whisker Test Files/");
    EXPECT_TRUE(platform::IsDirectory(GetDatabaseFolder()));
    EXPECT_EQ(ApplicationRegistry().QueryValue("SOFTWARE\\Whisker Test", "LCID"), "1033");
}

TEST_F(StartupTest, LaterStartsHandTheirRequestToTheRunningInstance) {
    WriteCatalogue("1033");
    ReadIdentity();
    platform::SingleInstance first(ApplicationName());
    // The test takes the primary role itself, so RunApplication below finds an instance and only
    // sends it requests.
    ASSERT_EQ(first.Acquire(), platform::SingleInstance::Role::Primary);
    std::atomic<int> shows{0}, quits{0};
    ASSERT_TRUE(first.Listen([&](platform::InstanceRequest request) {
        (request == platform::InstanceRequest::Show ? shows : quits)++;
    }));

    RecordingWindow second;
    EXPECT_EQ(RunApplication({}, second), StartupOutcome::HandedOver);
    EXPECT_EQ(RunApplication({"--quit"}, second), StartupOutcome::QuitSent);
    EXPECT_FALSE(second.ran);
    // Requests are acknowledged before the handler runs: give it a moment.
    for (int i = 0; i < 500 && shows.load() + quits.load() < 2; ++i) {
        // At most 500 waits of 10 ms, five seconds in all, ending early once both requests have
        // arrived.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(shows.load(), 1);
    EXPECT_EQ(quits.load(), 1);
    EXPECT_EQ(ExitCodeOf(StartupOutcome::HandedOver), 0);
}

TEST_F(StartupTest, QuitWithoutARunningInstanceSaysSo) {
    RecordingWindow window;
    const StartupOutcome outcome = RunApplication({"--quit"}, window);
    EXPECT_EQ(outcome, StartupOutcome::NothingToQuit);
    // Any nonzero exit code passes; the value itself is not fixed here.
    EXPECT_NE(ExitCodeOf(outcome), 0);
    EXPECT_FALSE(window.ran);
}

TEST_F(StartupTest, MissingCatalogueKeepsTheDefaultNameAndEnglish) {
    RecordingWindow window;
    EXPECT_EQ(RunApplication({}, window), StartupOutcome::Ran);
    // Without a catalogue the default name is kept, and English is still stored under the key that
    // name gives.
    EXPECT_EQ(ApplicationName(), kDefaultApplicationName);
    EXPECT_EQ(ApplicationRegistry().QueryValue(ApplicationKeyPath(), "LCID"), "1033");
}

TEST_F(StartupTest, RegistryHelpersCreateOnlyWhereReadersMay) {
    WriteCatalogue("1033");
    ReadIdentity();
    EXPECT_EQ(GetStoredDeviceType(), 0);  // never creates the key
    EXPECT_FALSE(ApplicationRegistry().KeyExists(ApplicationKeyPath()));
    SetStoredDeviceType(5);  // no key: nothing written
    EXPECT_EQ(GetStoredDeviceType(), 0);

    EXPECT_EQ(ReadAppRegInt(kRegExitMode), 0);  // the generic reader creates the key
    EXPECT_TRUE(ApplicationRegistry().KeyExists(ApplicationKeyPath()));
    // Now that ReadAppRegInt has created the key, the same setter that wrote nothing before does
    // write.
    SetStoredDeviceType(5);
    EXPECT_EQ(GetStoredDeviceType(), 5);
    WriteAppRegString(kRegExitMode, "1x");
    EXPECT_EQ(ReadAppRegInt(kRegExitMode), 1);  // leading-integer parse
}

}  // namespace
}  // namespace whisker
