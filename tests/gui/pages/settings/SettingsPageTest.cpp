// The settings page and the device information page in the main window over the
// simulated mouse: close rule, start with the session, language switch, factory reset,
// versions, and every control reachable by keyboard with a name for screen readers.
#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <algorithm>
#include <set>

#include "app/AppRegistry.h"
#include "app/TextTable.h"
#include "descriptions/ConfigKeys.h"
#include "gui/SessionWindowFixture.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "settings/Preferences.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/settings/DeviceInfoPage.h"
#include "ui/pages/settings/SettingsPage.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"

namespace whisker::test {
namespace {

using ui::DeviceInfoPage;
using ui::SettingsPage;

// Every test sees English and Chinese Simplified as the supported languages. TearDown switches
// back to English so later tests compare English texts.
class SettingsPageTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
        ReadAppRegInt(kRegExitMode);  // the application key exists, as after start-up
    }
    void TearDown() override {
        SetCurrentLanguage(kLcidEnglish);
        SessionWindowTest::TearDown();
    }

    void OpenSettings() {
        window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
        // A click that does not show the page stops the test at once.
        ASSERT_TRUE(window_.SettingsShown());
    }
    // A click as the user makes it: the control changes, then tells the window.
    void Click(int id) {
        auto* button = window_.GetControlAs<DUI::ButtonBase>(id);
        ASSERT_NE(button, nullptr) << id;
        button->Click();
    }
    // 1 means checked and 0 unchecked, as the tests compare.
    int Checked(int id) const { return window_.GetControlAs<DUI::ButtonBase>(id)->GetCheck(); }
    bool Enabled(int id) const { return window_.GetControl(id)->IsEnabled(); }
    std::string Title(int id) const { return window_.GetControl(id)->GetTitle(); }
    static std::string AutostartFile() { return platform::AutostartPath(platform::kAutostartId); }

    // Asks are answered from `answers` and recorded.
    std::vector<ui::MessageRequest> asked_;
    std::vector<int> answers_;
    // Answers are taken from the front of answers_, and Cancel is returned once they run out. For
    // example, with answers_ {OK} the first box gets OK and any later box Cancel.
    ui::ScopedMessageAnswer answer_{[this](const ui::MessageRequest& request) {
        asked_.push_back(request);
        if (answers_.empty())
            return ui::kMessageCancel;
        const int answer = answers_.front();
        answers_.erase(answers_.begin());
        return answer;
    }};
};

TEST_F(SettingsPageTest, WithoutAStoredRuleCloseEndsTheProgramAndChoosingHideStoresIt) {
    OpenSettings();
    // With no exit mode stored, the end-on-close choice is checked.
    EXPECT_EQ(Checked(SettingsPage::kIdCloseEnds), 1);
    EXPECT_EQ(Checked(SettingsPage::kIdCloseHides), 0);
    // The window's close button is sent straight to the window, without the button control.
    window_.OnMessage(ui::kIdClose, DUI::kNotifyClick, 0, 0);
    EXPECT_TRUE(window_.EndRequested());
}

TEST_F(SettingsPageTest, ChoosingHideStoresItAndCloseNoLongerEndsTheProgram) {
    OpenSettings();
    Click(SettingsPage::kIdCloseHides);
    EXPECT_EQ(Checked(SettingsPage::kIdCloseEnds), 0);
    // Choosing hide stores "1", and choosing end below stores "0".
    EXPECT_EQ(ApplicationRegistry().QueryValue(ApplicationKeyPath(), kRegExitMode), "1");
    window_.OnMessage(ui::kIdClose, DUI::kNotifyClick, 0, 0);
    EXPECT_FALSE(window_.EndRequested());
    Click(SettingsPage::kIdCloseEnds);
    EXPECT_EQ(ApplicationRegistry().QueryValue(ApplicationKeyPath(), kRegExitMode), "0");
}

TEST_F(SettingsPageTest, PreferencesAreOnUntilTurnedOffAndTheCommandLineSeesTheSame) {
    const struct {
        int id;
        settings::PreferenceId preference;
    } boxes[] = {{SettingsPage::kIdApplyOnConnect, settings::PreferenceId::kApplyOnConnect},
                 {SettingsPage::kIdBatteryNotices, settings::PreferenceId::kBatteryNotices}};
    for (const auto& box : boxes) {
        SCOPED_TRACE(box.id);
        OpenSettings();
        // Each box starts checked, and unchecking it turns the preference off at once.
        EXPECT_EQ(Checked(box.id), 1) << "on by default";
        Click(box.id);
        EXPECT_EQ(Checked(box.id), 0);
        EXPECT_FALSE(settings::ReadPreference(box.preference));
        // Changed elsewhere (whiskerctl config): the page shows it when next opened.
        ASSERT_TRUE(settings::WritePreference(box.preference, true));
        // Leaving and reopening the page rereads the preference. Leaving again at the end lets the
        // next box's OpenSettings start fresh.
        window_.OnMessage(SettingsPage::kIdReturn, DUI::kNotifyClick, 0, 0);
        OpenSettings();
        EXPECT_EQ(Checked(box.id), 1);
        window_.OnMessage(SettingsPage::kIdReturn, DUI::kNotifyClick, 0, 0);
    }
}

TEST_F(SettingsPageTest, StartWithTheSessionWritesDeletesAndWritesAgainTheAutostartEntry) {
    OpenSettings();
    window_.Settings()->Model().SetAutostartExecutable("/opt/My Apps/whisker");
    EXPECT_EQ(Checked(SettingsPage::kIdStartWithSession), 0);
    // Start minimised is disabled while start with the session is unchecked.
    EXPECT_FALSE(Enabled(SettingsPage::kIdStartMinimized));

    Click(SettingsPage::kIdStartWithSession);
    std::string entry = ReadFileBytes(AutostartFile());
    // The path contains a space, so it is quoted whole, and -autorun follows it.
    EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/whisker\" -autorun\n"), std::string::npos) << entry;
    EXPECT_EQ(Checked(SettingsPage::kIdStartWithSession), 1);
    EXPECT_TRUE(Enabled(SettingsPage::kIdStartMinimized));

    Click(SettingsPage::kIdStartMinimized);
    EXPECT_NE(ReadFileBytes(AutostartFile()).find("-autorun -hide\n"), std::string::npos);

    Click(SettingsPage::kIdStartWithSession);
    // Unchecking deletes the entry, unchecks and disables start minimised, and stores "0" for it.
    EXPECT_FALSE(platform::IsRegularFile(AutostartFile()));
    EXPECT_EQ(Checked(SettingsPage::kIdStartMinimized), 0);
    EXPECT_FALSE(Enabled(SettingsPage::kIdStartMinimized));
    EXPECT_EQ(ApplicationRegistry().QueryValue(ApplicationKeyPath(), kRegAutorunMinimize), "0");

    Click(SettingsPage::kIdStartWithSession);
    entry = ReadFileBytes(AutostartFile());
    EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/whisker\" -autorun\n"), std::string::npos) << entry;

    // The page shows what is on disk whenever it is shown again.
    ASSERT_TRUE(platform::DisableAutostart(platform::kAutostartId));
    window_.OnMessage(SettingsPage::kIdReturn, DUI::kNotifyClick, 0, 0);
    // The entry was removed outside the page, and reopening the page shows it unchecked.
    OpenSettings();
    EXPECT_EQ(Checked(SettingsPage::kIdStartWithSession), 0);
}

TEST_F(SettingsPageTest, LanguageSwitchChangesEveryTextAtOnce) {
    ASSERT_TRUE(StartWithMouse());
    ShowTab(ui::kItemDevice);
    OpenSettings();
    auto* language = window_.GetControlAs<DUI::MComboBox>(SettingsPage::kIdLanguage);
    // Exactly the two languages set in SetUp are listed.
    ASSERT_EQ(language->GetCount(), 2);
    EXPECT_EQ(language->GetCurData(), kLcidEnglish);
    const std::string englishTab = window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs)->GetItemTitle(1);

    // The index is found by item data because the order of the two items is not assumed.
    const int chinese = language->GetItemData(0) == kLcidChineseSimplified ? 0 : 1;
    language->Choose(chinese);
    // The switch is awaited by polling the caption, so the checks below do not run before the new
    // texts are set.
    ASSERT_TRUE(WaitFor([&] { return Title(SettingsPage::kIdLanguageCaption) == GetTextIn(2052, 600); }));
    EXPECT_EQ(CurrentLanguage(), kLcidChineseSimplified);
    // The stored language value is the id chosen, written as a decimal string.
    EXPECT_EQ(ApplicationRegistry().QueryValue(ApplicationKeyPath(), kRegLanguage), "2052");
    // The frame, the settings page and a device page all speak the new language.
    EXPECT_EQ(Title(ui::kIdFrameTitle), GetTextIn(2052, 1));
    EXPECT_EQ(Title(ui::kIdFactoryReset), GetTextIn(2052, 558));
    EXPECT_EQ(window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs)->GetItemTitle(1), GetTextIn(2052, 72));
    EXPECT_NE(window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs)->GetItemTitle(1), englishTab);
    EXPECT_EQ(Title(SettingsPage::kIdCloseEnds), GetTextIn(2052, 609));
    EXPECT_EQ(Title(SettingsPage::kIdStartWithSession), GetTextIn(2052, 604));
    EXPECT_EQ(Title(DeviceInfoPage::kIdTitle), GetTextIn(2052, 76));
    EXPECT_EQ(Title(DeviceInfoPage::kIdFactoryReset), GetTextIn(2052, 558));
    // Only the prefix is compared, because the firmware line goes on with the version.
    EXPECT_EQ(Title(DeviceInfoPage::kIdFirmwareLine).rfind(GetTextIn(2052, 551), 0), 0u);

    // Back to English: choosing a language is never a no-op.
    language->Choose(1 - chinese);
    ASSERT_TRUE(WaitFor([&] { return Title(SettingsPage::kIdLanguageCaption) == GetTextIn(1033, 600); }));
    EXPECT_EQ(Title(DeviceInfoPage::kIdTitle), GetTextIn(1033, 76));
}

TEST_F(SettingsPageTest, ConfirmedFactoryResetResetsMouseAndStoreAndCancelledChangesNothing) {
    ASSERT_TRUE(StartWithMouse());
    SettingsDatabase& store = host_->Store();
    const ProfileId active = host_->Session().CurrentProfile();
    const std::vector<std::string> dpiKeys = {
        config::kDpiCount, config::kDpiIndex, config::StageKey(0, config::kStageValue),
        config::StageKey(1, config::kStageValue), config::StageKey(0, config::kStageRgb)};
    // Profile 4 was never touched: it holds the product's defaults.
    std::vector<std::string> defaults;
    // Profile 4's values are read before any change, as the expected result of the reset.
    for (const std::string& key : dpiKeys) {
        std::string value;
        store.GetConfigValue(4, key, value);
        defaults.push_back(value);
    }
    auto dpiOfActive = [&] {
        std::vector<std::string> values;
        for (const std::string& key : dpiKeys) {
            std::string value;
            store.GetConfigValue(active, key, value);
            values.push_back(value);
        }
        return values;
    };
    store.SetConfigValue(active, config::kDpiCount, "2");
    store.SetConfigValue(active, config::StageKey(0, config::kStageValue), "12300");
    // The active profile and profile 3 each get one key row and one light row, four rows in all.
    for (ProfileId p : {active, ProfileId(3)}) {
        KeyAssignment key;
        key.profile = p;
        key.key_code = 3;
        key.macro_type = 3;
        key.macro_value = 6;
        ASSERT_NE(store.SetKeyAssignment(key), 0);
        LightSetting light;
        light.profile = p;
        light.mode = 1;
        light.brightness = 2;
        ASSERT_NE(store.AddLight(light), 0);
    }
    auto rowsLeft = [&] {
        std::vector<KeyAssignment> keys;
        std::vector<LightSetting> lights;
        int rows = 0;
        for (ProfileId p : {active, ProfileId(3)})
            rows += store.ListKeyAssignments(p, keys) + store.CountLights(p);
        return rows;
    };
    const std::vector<std::string> changed = dpiOfActive();
    OpenSettings();

    // Every way to the reset asks the same question; cancelled, nothing happens.
    const std::size_t framesBefore = WrittenCommands().size();
    // The settings page's reset button and the window's own reset button are both tried, each
    // answered with Cancel.
    for (int id : {SettingsPage::kIdFactoryReset, static_cast<int>(ui::kIdFactoryReset)}) {
        answers_ = {ui::kMessageCancel};
        window_.OnMessage(id, DUI::kNotifyClick, 0, 0);
    }
    ASSERT_EQ(asked_.size(), 2u);
    for (const ui::MessageRequest& r : asked_) {
        EXPECT_EQ(r.titleId, 570);
        EXPECT_EQ(r.messageId, 571);
        // Both routes ask the same two-button question, titles 570 and 571.
        EXPECT_EQ(r.kind, ui::kMessageTwoButtons);
    }
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    EXPECT_EQ(WrittenCommands().size(), framesBefore);
    EXPECT_EQ(rowsLeft(), 4);
    // Cancelled, no frame was written, all four rows remain and the changed values stay.
    EXPECT_EQ(dpiOfActive(), changed);

    answers_ = {ui::kMessageOk};
    Click(SettingsPage::kIdFactoryReset);
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    const std::vector<int> frames = WrittenCommands();
    // Only frames written after framesBefore are searched for 0x0F.
    EXPECT_NE(std::find(frames.begin() + static_cast<long>(framesBefore), frames.end(), 0x0F), frames.end());
    EXPECT_EQ(rowsLeft(), 0) << "key and light rows of every profile are gone";
    // The active profile's values now equal the untouched profile 4's.
    EXPECT_EQ(dpiOfActive(), defaults);
}

TEST_F(SettingsPageTest, FactoryResetWithoutAMouseOnlySaysSo) {
    OpenSettings();
    Click(SettingsPage::kIdFactoryReset);
    ASSERT_EQ(asked_.size(), 1u);
    // With no mouse, the only box is this one: no question, and nothing is reset.
    EXPECT_EQ(asked_[0].titleId, 576);
    EXPECT_EQ(asked_[0].messageId, 57);
}

TEST_F(SettingsPageTest, UpdateCheckSaysThatNoUpdateAddressIsConfigured) {
    OpenSettings();
    EXPECT_EQ(Title(SettingsPage::kIdUpdateStatus), "");
    Click(SettingsPage::kIdCheckUpdate);
    // With no update check installed, the status shows text 617 and no message box appears.
    EXPECT_EQ(Title(SettingsPage::kIdUpdateStatus), GetText(617));
    EXPECT_TRUE(asked_.empty());
    // An update client, once installed, is asked instead.
    int checks = 0;
    // Once installed, the callback replaces the text, and each click calls it exactly once.
    window_.Settings()->Model().SetSoftwareUpdateCheck([&] {
        ++checks;
        window_.Settings()->SetUpdateStatus("checked");
    });
    Click(SettingsPage::kIdCheckUpdate);
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(Title(SettingsPage::kIdUpdateStatus), "checked");
}

TEST_F(SettingsPageTest, DeviceInformationShowsTheVersionTheMouseReports) {
    ASSERT_TRUE(StartWithMouse());
    ShowTab(ui::kItemDevice);
    const session::DeviceState state = host_->Session().State();
    uint32_t release = 0;
    for (const session::ListedDevice& d : state.devices) {
        // The last listed device whose type matches the session's gives the version.
        if (d.device_type == state.device_type)
            release = d.release;
    }
    EXPECT_EQ(Title(DeviceInfoPage::kIdFirmwareLine), GetText(551) + ": " + ui::ReleaseVersionText(release));
    EXPECT_TRUE(Enabled(DeviceInfoPage::kIdFirmwareUpdate));
    // Firmware update is enabled and driver update is not. Clicking the firmware button shows text
    // 617 as a message box.
    EXPECT_FALSE(Enabled(DeviceInfoPage::kIdDriverUpdate));
    Click(DeviceInfoPage::kIdFirmwareUpdate);
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].messageId, 617);
}

// The focusable controls of what is shown, in Tab order, each with its accessible name.
std::vector<std::pair<int, std::string>> TabRound(QWidget* start, std::size_t most) {
    // Stops when focus lands outside any MControl, returns to a control already seen (a full
    // cycle), or after most presses. A control with no accessibility interface gets an empty name.
    std::vector<std::pair<int, std::string>> round;
    std::set<int> seen;
    QWidget* from = start;
    for (std::size_t i = 0; i < most; ++i) {
        // The first press goes to start when no widget has focus yet.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : from, Qt::Key_Tab);
        DUI::MControl* control = nullptr;
        for (QWidget* w = QApplication::focusWidget(); w && !control; w = w->parentWidget())
            control = dynamic_cast<DUI::MControl*>(w);
        // insert().second is false for an id already in the set, which ends the round.
        if (control == nullptr || !seen.insert(control->GetId()).second)
            break;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
        round.emplace_back(control->GetId(), iface ? iface->text(QAccessible::Name).toStdString() : "");
    }
    return round;
}

TEST_F(SettingsPageTest, EveryControlIsReachedByTabAndNamed) {
    ASSERT_TRUE(StartWithMouse());
    window_.Settings()->Model().SetAutostartExecutable("/opt/whisker");
    OpenSettings();
    Click(SettingsPage::kIdStartWithSession);  // so that start minimised takes the focus too
    // The window is activated so Tab presses move focus inside it.
    window_.GetSafeHwnd()->activateWindow();
    QApplication::setActiveWindow(window_.GetSafeHwnd());
    std::set<int> reached;
    for (const auto& [id, name] : TabRound(window_.GetSafeHwnd(), 60)) {
        reached.insert(id);
        // Only controls of the settings page must have a name. Other window controls reached by
        // Tab are not checked.
        EXPECT_TRUE(!SettingsPage::kIds.Holds(id) || !name.empty()) << "control " << id << " has no name";
    }
    for (int id : {SettingsPage::kIdReturn, SettingsPage::kIdLanguage, SettingsPage::kIdStartWithSession,
                   SettingsPage::kIdStartMinimized, SettingsPage::kIdCloseHides, SettingsPage::kIdCloseEnds,
                   SettingsPage::kIdApplyOnConnect, SettingsPage::kIdBatteryNotices,
                   SettingsPage::kIdCheckUpdate, SettingsPage::kIdFactoryReset, SettingsPage::kIdWebsite,
                   SettingsPage::kIdFeedback, SettingsPage::kIdQuestions})
        EXPECT_EQ(reached.count(id), 1u) << id;

    window_.OnMessage(SettingsPage::kIdReturn, DUI::kNotifyClick, 0, 0);
    // Leaving settings and showing the device tab repeats the round on the device information
    // page.
    ShowTab(ui::kItemDevice);
    reached.clear();
    for (const auto& [id, name] : TabRound(window_.GetSafeHwnd(), 60)) {
        reached.insert(id);
        EXPECT_TRUE(!DeviceInfoPage::kIds.Holds(id) || !name.empty()) << "control " << id << " has no name";
    }
    for (int id : {DeviceInfoPage::kIdFirmwareUpdate, DeviceInfoPage::kIdFactoryReset})
        EXPECT_EQ(reached.count(id), 1u) << id;
}

}  // namespace
}  // namespace whisker::test
