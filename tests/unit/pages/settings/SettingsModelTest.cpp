// The rules of the settings page and the device information page: close button, start
// with the session, languages, links, the update seam, the factory reset question and the
// version lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppRegistry.h"
#include "app/Language.h"
#include "descriptions/ProductCatalogue.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "support/FakePageServices.h"
#include "support/TestSupport.h"
#include "ui/pages/settings/AppSettingsModel.h"
#include "ui/pages/settings/DeviceInfoModel.h"

namespace whisker::test {
namespace {

using ui::AppSettingsModel;

std::string Registry(const char* name) {
    return ApplicationRegistry().QueryValue(ApplicationKeyPath(), name).value_or("<none>");
}

// The Exec= line of the entry, "" when there is none.
std::string ExecLine() {
    // The path lies under the config folder, which the fixture's ScopedXdgHome points into a
    // folder of its own, so each test starts without an entry.
    const std::optional<std::string> text =
        platform::ReadFile(platform::AutostartPath(platform::kAutostartId));
    if (!text)
        return {};
    // 6 is the length of "\nExec=", so the value starts right after the equals sign; when no
    // newline follows, the length given to substr runs past the end and substr stops at the end of
    // the text.
    const std::size_t at = text->find("\nExec=");
    return at == std::string::npos ? std::string() : text->substr(at + 6, text->find('\n', at + 1) - at - 6);
}

// Every test starts in English, with English and Chinese Simplified supported and the module
// folder on the shared test data so language packs are found; TearDown puts language and folder
// back for the next test.
class SettingsModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetModuleFolderOverride(ShareDir());
        SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
        SetCurrentLanguage(kLcidEnglish);
        ReadAppRegInt(kRegExitMode);  // the application key exists, as after start-up
    }
    void TearDown() override {
        SetCurrentLanguage(kLcidEnglish);
        platform::SetModuleFolderOverride(std::nullopt);
    }

    // Declared before model_, so the private home exists before the model is built and outlives
    // it.
    ScopedXdgHome home_;
    // The executable path holds a space, so every Exec= line the tests expect shows it quoted.
    AppSettingsModel model_{{platform::kAutostartId, "Whisker", "/opt/My Apps/whisker"}};
};

// A value never written reads as not hiding; each change is written at once as "1" or "0".
TEST_F(SettingsModelTest, CloseButtonEndsTheProgramUntilHidingIsChosen) {
    EXPECT_EQ(Registry(kRegExitMode), "<none>");
    EXPECT_FALSE(model_.CloseHidesWindow());
    model_.SetCloseHidesWindow(true);
    EXPECT_EQ(Registry(kRegExitMode), "1");
    EXPECT_TRUE(model_.CloseHidesWindow());
    model_.SetCloseHidesWindow(false);
    EXPECT_EQ(Registry(kRegExitMode), "0");
    EXPECT_FALSE(model_.CloseHidesWindow());
}

TEST_F(SettingsModelTest, StartWithTheSessionIsTheAutostartEntryAndCarriesStartMinimised) {
    EXPECT_FALSE(model_.StartsWithSession());
    // The return value of SetStartsWithSession is whether the entry is on afterwards: true after
    // each write here, false after turning it off.
    EXPECT_TRUE(model_.SetStartsWithSession(true));
    EXPECT_EQ(ExecLine(), "\"/opt/My Apps/whisker\" -autorun");

    // Start minimised rewrites the entry while it exists.
    EXPECT_TRUE(model_.SetStartsMinimized(true));
    // Start minimised is kept under the application key as well as in the Exec= line, where it
    // appears as -hide.
    EXPECT_EQ(Registry(kRegAutorunMinimize), "1");
    EXPECT_EQ(ExecLine(), "\"/opt/My Apps/whisker\" -autorun -hide");
    EXPECT_TRUE(model_.SetStartsWithSession(true)) << "checking it again writes the same entry";
    EXPECT_EQ(ExecLine(), "\"/opt/My Apps/whisker\" -autorun -hide");

    // Off deletes the entry and turns start minimised off with it.
    EXPECT_FALSE(model_.SetStartsWithSession(false));
    EXPECT_FALSE(platform::IsRegularFile(platform::AutostartPath(platform::kAutostartId)));
    // Turning the entry off also writes "0" for start minimised, so the entry written again below
    // has no -hide.
    EXPECT_EQ(Registry(kRegAutorunMinimize), "0");
    EXPECT_FALSE(model_.StartsMinimized());

    EXPECT_TRUE(model_.SetStartsWithSession(true));
    EXPECT_EQ(ExecLine(), "\"/opt/My Apps/whisker\" -autorun");
}

TEST_F(SettingsModelTest, StartWithTheSessionStaysOffWhenNoEntryCanBeWritten) {
    // An empty executable path leaves nothing to write, so the request fails before any file is
    // made.
    AppSettingsModel noProgram({platform::kAutostartId, "Whisker", ""});
    EXPECT_FALSE(noProgram.SetStartsWithSession(true)) << "no executable path: no entry";
    EXPECT_EQ(ExecLine(), "");
    // A plain file in the autostart folder's place makes the folder impossible to create, so even
    // the fixture's model, which has a path, fails.
    ASSERT_TRUE(platform::CreateFolderTree(home_.ConfigHome()));
    WriteFileBytes(home_.ConfigHome() + "/autostart", "a file where the folder belongs");
    EXPECT_FALSE(model_.SetStartsWithSession(true));
}

TEST_F(SettingsModelTest, TheRunningProgramIsWhatTheEntryStartsByDefault) {
    // Built without options, the model takes "whisker" as the id and this test program's own path
    // as what the entry starts.
    const AppSettingsModel running;
    EXPECT_EQ(running.AutostartOptions().id, "whisker");
    EXPECT_EQ(running.AutostartOptions().executable, platform::RunningExecutablePath());
}

TEST_F(SettingsModelTest, OnlyInstalledLanguagesAreOfferedInTheFixedOrder) {
    // An installation whose catalogue lists German and Arabic, but without German's pack;
    // French has a pack the catalogue does not list. Only what is both is offered.
    const std::string installation = home_.Root() + "/installation/";
    // The new installation gets packs for English, Chinese Simplified, 1025 and 1036, copied from
    // the shared test data; the table in the next test names 1025 Arabic, 1031 German and 1036
    // French.
    ASSERT_TRUE(platform::CreateFolderTree(installation + "language"));
    for (int lcid : {kLcidEnglish, kLcidChineseSimplified, 1025, 1036}) {
        const std::string pack = "language/" + std::to_string(lcid) + ".lan";
        WriteFileBytes(installation + pack, ReadFileBytes(ShareDir() + pack));
    }
    // The override goes back to the shared data right after the languages are read, so the choices
    // below find the usual packs.
    platform::SetModuleFolderOverride(installation);
    SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified, 1031, 1025});
    const std::vector<ui::OfferedLanguage> offered = ui::InstalledLanguages();
    platform::SetModuleFolderOverride(ShareDir());
    // Supported and packed at once leaves English, Chinese Simplified and 1025, since 1031 has no
    // pack and 1036 is not supported; they come in the order of the shipped table below, not in
    // the order of either list.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].lcid, kLcidChineseSimplified);
    EXPECT_EQ(offered[0].name, "简体中文");
    EXPECT_EQ(offered[1].lcid, 1025);
    EXPECT_EQ(offered[2].lcid, kLcidEnglish);

    // Back to the fixture's two supported languages for the choices below.
    SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});

    // 1031 is not among the supported languages, so the choice is refused and the current language
    // stays English.
    EXPECT_FALSE(model_.ChooseLanguage(1031));
    EXPECT_EQ(CurrentLanguage(), kLcidEnglish);
    EXPECT_TRUE(model_.ChooseLanguage(kLcidChineseSimplified));
    EXPECT_EQ(model_.Language(), kLcidChineseSimplified);
    // The choice is written under the application key as its number, 2052 for Chinese Simplified.
    EXPECT_EQ(Registry(kRegLanguage), "2052");
    EXPECT_TRUE(model_.ChooseLanguage(kLcidChineseSimplified)) << "the same language again is still a choice";
}

TEST_F(SettingsModelTest, TheShippedInstallationOffersEveryLanguageByItsOwnName) {
    // The fixed order of offer, each language under its name in that language; 1033 English is
    // fifth, not first.
    const std::pair<int, const char*> kExpected[] = {
        {2052, "简体中文"},         {1028, "繁體中文"},        {1025, "اللغة العربية"},
        {1031, "Deutsch"},          {1033, "English"},         {1034, "Español"},
        {1036, "Français"},         {1038, "Magyar"},          {1040, "Italiano"},
        {1041, "日本語にほんご"},   {1042, "한국어"},          {1045, "Polski"},
        {1049, "Русский язык"},     {1054, "ภาษาไทย"},         {1055, "Türkçe"},
        {1057, "Bahasa Indonesia"}, {1058, "Українська мова"}, {1066, "Tiếng Việt"},
        {1086, "Bahasa Melayu"},    {2070, "Português"},
    };
    // Supporting every language the catalogue lists leaves the packs in the shared data alone to
    // decide what is offered.
    SetSupportedLanguages(ReadCatalogueIdentity(ShareDir()).languages);
    const std::vector<ui::OfferedLanguage> offered = ui::InstalledLanguages();
    ASSERT_EQ(offered.size(), std::size(kExpected));
    for (std::size_t i = 0; i < offered.size(); ++i) {
        EXPECT_EQ(offered[i].lcid, kExpected[i].first) << "place " << i;
        EXPECT_EQ(offered[i].name, kExpected[i].second) << offered[i].lcid;
    }
}

// Only http and https addresses with a host are opened, the scheme matched regardless of case; an
// empty host, any other scheme, a bare path and an address holding a space are all refused.
TEST(SettingsLinksTest, OnlyWebAddressesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.whisker.invalid/faq", true},
        {"http://example.org", true},
        {"HTTPS://EXAMPLE.ORG/", true},
        {"https://", false},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"/usr/bin/xterm", false},
        {"https://example.org/a b", false},
    };
    for (const auto& [url, openable] : cases)
        EXPECT_EQ(ui::IsOpenableLink(url), openable) << url;
}

TEST_F(SettingsModelTest, UpdateCheckSaysThatNoAddressIsConfiguredUntilAClientIsInstalled) {
    // Without a client CheckForUpdates answers 617 and calls nothing; once a check function is set
    // it answers 0 and the function has run once.
    EXPECT_FALSE(model_.HasUpdateClient());
    EXPECT_EQ(model_.CheckForUpdates(), 617);
    int checks = 0;
    model_.SetSoftwareUpdateCheck([&] { ++checks; });
    EXPECT_EQ(model_.CheckForUpdates(), 0);
    EXPECT_EQ(checks, 1);
}

TEST(FactoryResetTest, AsksFirstAndPostsTheResetOnlyWhenConfirmed) {
    // Each case gives whether the mouse is present, the answers the fake hands out in turn, the
    // questions expected as title and message numbers, and the jobs expected to be written.
    struct Case {
        const char* what;
        bool present;
        std::vector<int> answers;
        std::vector<std::pair<int, int>> asked;  // title, message
        std::vector<int> writes;
    };
    const Case cases[] = {
        {"no mouse: told so, nothing asked", false, {ui::kAnswerAccepted}, {{576, 57}}, {}},
        {"cancelled", true, {ui::kAnswerCancelled}, {{570, 571}}, {}},
        {"confirmed", true, {ui::kAnswerAccepted}, {{570, 571}}, {session::kJobFactoryReset}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fake per case, so the questions and writes of one case never show in the next.
        FakePageServices services;
        services.state.device_present = c.present;
        services.answers.assign(c.answers.begin(), c.answers.end());
        // The return value is true exactly when the reset job was written.
        EXPECT_EQ(ui::RequestFactoryReset(services), !c.writes.empty());
        std::vector<std::pair<int, int>> asked;
        for (const FakePageServices::Question& q : services.asked)
            asked.emplace_back(q.title, q.message);
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(services.WriteJobs(), c.writes);
        // Without a mouse the one question offers just OK; with one it offers OK and Cancel.
        if (!services.asked.empty()) {
            EXPECT_EQ(services.asked.front().buttons,
                      c.present ? ui::AskButtons::kOkCancel : ui::AskButtons::kOk);
        }
    }
}

TEST(DeviceInfoModelTest, ReleaseNumbersReadAsMajorAndTwoMinorDigits) {
    // The release is read as two hexadecimal bytes: the high one is the major number without a
    // leading zero, the low one two digits, so 0x1205 gives V12.05 and 0xFFFF gives VFF.FF.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x0105, "V1.05"}, {0x1205, "V12.05"}, {0x0005, "V0.05"},
        {0x0000, "V0.00"}, {0x0010, "V0.10"},  {0xFFFF, "VFF.FF"},
    };
    for (const auto& [release, text] : cases)
        EXPECT_EQ(ui::ReleaseVersionText(release), text) << std::hex << release;
}

TEST(DeviceInfoModelTest, TheConnectionDecidesWhichLineShowsTheVersionAndWhichButtonApplies) {
    // Only entries whose first field equals device_type count, so the 1002 entry with 0x0999 never
    // shows.
    session::DeviceState state;
    state.device_type = 1001;
    state.device_present = true;
    state.devices = {{1002, kModeUsbCable, 1, 0x0999, 0, 0}, {1001, kModeUsbCable, 1, 0x0105, 0, 0}};
    // Over a cable the firmware line carries the version and the firmware button applies, while
    // the driver line keeps its bare label.
    ui::DeviceVersionLines lines = ui::VersionLinesOf(state, "Firmware", "Driver");
    EXPECT_EQ(lines.firmware, "Firmware: V1.05");
    EXPECT_EQ(lines.driver, "Driver");
    EXPECT_TRUE(lines.firmwareUpdate);
    EXPECT_FALSE(lines.driverUpdate);

    // The same entry in receiver mode moves the version text to the driver line and the update to
    // the driver button.
    state.devices[1].mode = kModeReceiver;
    lines = ui::VersionLinesOf(state, "Firmware", "Driver");
    EXPECT_EQ(lines.firmware, "Firmware");
    EXPECT_EQ(lines.driver, "Firmware: V1.05");
    EXPECT_FALSE(lines.firmwareUpdate);
    EXPECT_TRUE(lines.driverUpdate);

    // On its receiver and its cable at once, listed receiver first: the cable is in use.
    state.devices.push_back({1001, kModeUsbCable, 1, 0x0107, 0, 0});
    // With 1001 listed twice, the cable entry wins although it comes later, so 0x0107 gives V1.07.
    lines = ui::VersionLinesOf(state, "Firmware", "Driver");
    EXPECT_EQ(lines.firmware, "Firmware: V1.07");
    EXPECT_EQ(lines.driver, "Driver");

    // With no mouse present both lines fall back to their labels and no button applies, whatever
    // the list holds.
    state.device_present = false;
    lines = ui::VersionLinesOf(state, "Firmware", "Driver");
    EXPECT_EQ(lines.firmware, "Firmware");
    EXPECT_EQ(lines.driver, "Driver");
    EXPECT_FALSE(lines.firmwareUpdate || lines.driverUpdate);
}

}  // namespace
}  // namespace whisker::test
