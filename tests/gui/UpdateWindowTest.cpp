/*
 * Each test drives the session window with an UpdateAgent that downloads from server_, a local
 * HTTPS server that the test fills with signed firmware or software packages. SetUp runs the base
 * fixture first, then fills settings_, builds the agent and attaches it to the window. TearDown
 * reverses that order: it detaches the agent from the window before destroying it. Every message
 * box the window raises is caught by answers_, which records the request and replies with answer_,
 * so a test sets answer_ before the prompt it means to accept. The checks read the prompts, the
 * progress dialog's phase and texts, the page status titles, the URLs handed to the opener and the
 * count of upgrade reports in the trace file.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "SessionWindowFixture.h"
#include "app/TextTable.h"
#include "support/LocalHttpsServer.h"
#include "support/UpdatePackages.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/dialogs/UpdateProgressDlg.h"
#include "ui/main/WindowUpdates.h"
#include "ui/pages/settings/DeviceInfoPage.h"
#include "ui/pages/settings/SettingsPage.h"
#include "ui/toolkit/Theme.h"
#include "update/UpdateAgent.h"
#include "update/UpdateTexts.h"

// Updates in the window: the prompt, the progress window made before the work starts,
// the status lines of the settings and device information pages, and the folder of a
// verified package, against a local HTTPS server and the simulated mouse.
namespace whisker::test {
namespace {

using ui::UpdateProgressDlg;
using Phase = ui::UpdateProgressDlg::Phase;

class UpdateWindowTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        // Every download is aimed at server_ and trusts only its CA file, with no proxy and a one
        // second stall limit, so a test with nothing served fails quickly instead of hanging.
        settings_.http.ca_file = server_.CaFile();
        settings_.http.proxy = "";
        settings_.http.stall_timeout_ms = 1000;
        settings_.software_base = server_.Url("/upgrade/");
        // The installed software version is 1.9.5, which is below the 2.0 package that the
        // settings test serves.
        settings_.installed_version = "1.9.5";
        settings_.firmware_base_override = server_.Url("/fw");
        settings_.public_key = update::ParsePublicKey(update::kBuiltInPublicKey);
        settings_.download_folder = home_.Root() + "/cache/updates/";
        // The agent is built only after every setting is filled in, because settings_ is handed to
        // its constructor.
        agent_ = std::make_unique<update::UpdateAgent>(host_->Session(), host_->Manager(), host_->Events(),
                                                       settings_);
        window_.AttachUpdates(agent_.get());
        // Any URL the window asks to open is recorded in opened_ instead, and the software test
        // checks it there.
        window_.Updates()->SetOpener([this](const std::string& url) { opened_.push_back(url); });
    }
    void TearDown() override {
        // Detaching first means the window holds no pointer to the agent once reset() destroys it.
        window_.AttachUpdates(nullptr);
        agent_.reset();
        SessionWindowTest::TearDown();
    }

    // Waits until the agent and the worker are idle and their messages were handled.
    bool Settle() {
        // The zero timeouts make each WaitIdle a poll, and WaitFor repeats the poll until both the
        // agent and the session report idle.
        const bool idle = WaitFor([&] { return agent_->WaitIdle(0) && host_->Session().WaitIdle(0); });
        // Five short waits let the event loop handle the messages that the finished work posted to
        // the window.
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
        return idle;
    }
    void Click(int id) { window_.OnMessage(id, DUI::kNotifyClick, 0, 0); }
    std::string Title(int id) const { return window_.GetControl(id)->GetTitle(); }
    UpdateProgressDlg* Progress() const { return window_.Updates()->Progress(); }
    // The update status under the version line of the device information page (the
    // cable's or the receiver's, whichever the page shows for the mouse).
    std::string FirmwareStatus() const {
        const std::string cable = Title(ui::DeviceInfoPage::kIdFirmwareStatus);
        // The firmware status is empty when the page shows the receiver, so the driver status line
        // is read instead.
        return cable.empty() ? Title(ui::DeviceInfoPage::kIdDriverStatus) : cable;
    }
    int UpgradeReports() const {
        int n = 0;
        std::ifstream trace(TracePath());
        // The count covers lines that begin with "W " and contain " 05 02 "; each match adds 1,
        // because the bool converts to 0 or 1.
        for (std::string line; std::getline(trace, line);)
            n += line.rfind("W ", 0) == 0 && line.find(" 05 02 ") != std::string::npos;
        return n;
    }
    // Every question the window asks is answered with `answer_` and kept.
    ui::ScopedMessageAnswer answers_{[this](const ui::MessageRequest& r) {
        asked_.push_back(r);
        return answer_;
    }};
    // Cancel is the default answer, so a prompt is declined unless the test set answer_ before it
    // was raised.
    int answer_ = ui::kMessageCancel;
    std::vector<ui::MessageRequest> asked_;
    std::vector<std::string> opened_;
    LocalHttpsServer server_;
    update::UpdateSettings settings_;
    std::unique_ptr<update::UpdateAgent> agent_;
    // This single image is packed into every firmware package that these tests serve.
    const std::string image_ = std::string(2400, '\x5C') + "m1 1.06";
};

TEST_F(UpdateWindowTest, TheFirmwareFoundAfterTheReadIsOfferedThenWrittenWithItsProgress) {
    ServeFirmware(server_, "/fw", "106",
                  MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey()));
    ASSERT_TRUE(StartWithMouse());
    // The startup read of the mouse finds version 106 on the server and raises exactly one prompt,
    // which the default Cancel declines.
    ASSERT_TRUE(Settle());
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, GetText(update::kTextFirmwareUpdateTitle));
    EXPECT_THAT(asked_[0].message, ::testing::HasSubstr("V1.06"));
    EXPECT_EQ(asked_[0].kind, ui::kMessageTwoButtons);
    EXPECT_EQ(Progress(), nullptr);  // declined: nothing happens
    EXPECT_EQ(UpgradeReports(), 0);

    ShowTab(ui::kItemDevice);
    EXPECT_EQ(FirmwareStatus(), GetText(582) + ": V1.06");
    // From here on the prompt is accepted, so the click starts the firmware write.
    answer_ = ui::kMessageOk;
    Click(ui::DeviceInfoPage::kIdFirmwareUpdate);
    // The progress window is there before the agent has done anything.
    UpdateProgressDlg* dialog = Progress();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetPhase(), Phase::kRunning);
    EXPECT_TRUE(dialog->GetSafeHwnd()->isVisible());
    EXPECT_EQ(dialog->Note(), GetText(596));
    // The write runs asynchronously, so the test polls until the dialog reaches the end phase.
    ASSERT_TRUE(WaitFor([&] { return dialog->GetPhase() == Phase::kEnded; }));
    EXPECT_EQ(dialog->Line(), GetText(593) + ": 100%");
    EXPECT_EQ(dialog->Note(), GetText(update::kTextFirmwareUpdated));
    EXPECT_GT(UpgradeReports(), 0);
    ASSERT_TRUE(host_->Simulator()->LastUpgrade("Whisker M1"));

    DUI::MControl* button = dialog->GetControl(UpdateProgressDlg::kIdButton);
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->GetTitle(), GetText(update::kTextClose));
    // Clicking Close removes the dialog, so Progress() returns null afterwards.
    dialog->OnMessage(UpdateProgressDlg::kIdButton, DUI::kNotifyClick, 0, 0);
    EXPECT_EQ(Progress(), nullptr);
}

TEST_F(UpdateWindowTest, ARefusedImageEndsAsAFailureAndNeverAsDone) {
    session::FirmwareTarget m2 = DemoM1Cable();
    // The package targets device type 1002, while the simulated mouse is the M1.
    m2.device_type = 1002;
    ServeFirmware(server_, "/fw", "106", MakeFirmwarePackage("106", image_, m2, DemoTestSigningKey()));
    answer_ = ui::kMessageOk;
    ASSERT_TRUE(StartWithMouse());
    // With the prompt accepted at startup, the dialog opens, and the agent then refuses the image
    // for the wrong product.
    ASSERT_TRUE(WaitFor([&] { return Progress() != nullptr && Progress()->GetPhase() == Phase::kEnded; }));
    EXPECT_EQ(Progress()->Note(), GetText(update::kTextWrongProduct));
    // The line carries neither the finished prefix (593, as in the first test) nor the
    // failed-transfer prefix (592), so the refusal happens before any writing.
    EXPECT_NE(Progress()->Line().rfind(GetText(593), 0), 0u);
    EXPECT_NE(Progress()->Line().rfind(GetText(592), 0), 0u);
    EXPECT_EQ(UpgradeReports(), 0);
    EXPECT_FALSE(host_->Simulator()->LastUpgrade("Whisker M1"));
}

TEST_F(UpdateWindowTest, TheFirmwareButtonSaysWhenTheMouseIsUpToDate) {
    // Only a version file is served here, and no package is offered.
    server_.Serve("/fw/mouse/version", HttpReply::Text("105"));
    ASSERT_TRUE(StartWithMouse());
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(asked_.empty());
    ShowTab(ui::kItemDevice);
    EXPECT_EQ(FirmwareStatus(), GetText(580));
    // A manual check with nothing newer asks one up-to-date question, identified by its text ids,
    // and opens no progress dialog.
    Click(ui::DeviceInfoPage::kIdFirmwareUpdate);
    ASSERT_TRUE(Settle());
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].titleId, update::kTextFirmwareTitle);
    EXPECT_EQ(asked_[0].messageId, update::kTextUpToDate);
    EXPECT_EQ(Progress(), nullptr);
}

TEST_F(UpdateWindowTest, OverTheReceiverTheNewerFirmwareAsksForTheCable) {
    ServeFirmware(server_, "/fw", "106",
                  MakeFirmwarePackage("106", image_, DemoM1Cable(), DemoTestSigningKey()));
    // With the cable gone, the mouse is reached only through the receiver, so the newer firmware
    // can only be announced in a one-button message.
    host_->Simulator()->Unplug("Whisker M1", sim::Connection::kCable);
    answer_ = ui::kMessageOk;
    ASSERT_TRUE(StartWithMouse());
    ASSERT_TRUE(Settle());
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].kind, ui::kMessageOneButton);
    EXPECT_THAT(asked_[0].message, ::testing::HasSubstr("V1.06"));
    EXPECT_THAT(asked_[0].message, ::testing::HasSubstr(GetText(update::kTextNeedsCable)));
    EXPECT_EQ(Progress(), nullptr);
    EXPECT_EQ(UpgradeReports(), 0);
}

TEST_F(UpdateWindowTest, TheSettingsPageFindsTheSoftwareAndOnlyItsFolderIsOpened) {
    ServeSoftware(server_, "/upgrade", "2.0", MakeSoftwarePackage("2.0", DemoTestSigningKey()));
    ASSERT_TRUE(StartWithMouse());
    ASSERT_TRUE(Settle());
    // The prompts raised at startup are cleared, so the count below covers only the software
    // check.
    asked_.clear();
    Click(ui::kIdSettings);
    answer_ = ui::kMessageOk;
    Click(ui::SettingsPage::kIdCheckUpdate);
    // The status changes to Checking as soon as the button is clicked, before the agent answers.
    EXPECT_EQ(Title(ui::SettingsPage::kIdUpdateStatus), GetText(update::kTextChecking));
    ASSERT_TRUE(WaitFor([&] { return Progress() != nullptr && Progress()->GetPhase() == Phase::kEnded; }));
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_EQ(asked_[0].title, GetText(update::kTextSoftwareUpdate));
    EXPECT_THAT(asked_[0].message, ::testing::HasSubstr("V2.0"));
    EXPECT_EQ(Title(ui::SettingsPage::kIdUpdateStatus), GetText(582) + ": v2.0");

    const std::string package = settings_.download_folder + update::SoftwarePackageName("2.0");
    EXPECT_THAT(Progress()->Note(), ::testing::HasSubstr(package));
    ASSERT_EQ(opened_.size(), 1u);
    // Only the download folder is opened, never the package file itself.
    EXPECT_EQ(opened_[0], "file://" + settings_.download_folder);
    // Never made a program: nobody runs what was downloaded.
    struct stat st {};
    ASSERT_EQ(::stat(package.c_str(), &st), 0);
    // 0111 masks the owner, group and other execute bits, and all three must be clear.
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

// A check that fails (nothing served) is told in the theme's error colour on both pages, a
// found version in the success colour.
TEST_F(UpdateWindowTest, AFailedCheckIsToldInTheErrorColour) {
    ASSERT_TRUE(StartWithMouse());
    ASSERT_TRUE(Settle());
    // The expected colour is the theme's Danger colour, converted to the ARGB form that
    // GetTextColor returns.
    const uint32_t error = DUI::theme::ToArgb(DUI::theme::Danger());
    auto colour = [&](int id) { return window_.GetControl(id)->GetTextColor(); };
    Click(ui::kIdSettings);
    Click(ui::SettingsPage::kIdCheckUpdate);
    ASSERT_TRUE(Settle());
    // The check ends asynchronously, so the test waits for the status to leave the Checking text
    // before reading its colour.
    ASSERT_TRUE(
        WaitFor([&] { return Title(ui::SettingsPage::kIdUpdateStatus) != GetText(update::kTextChecking); }));
    EXPECT_EQ(colour(ui::SettingsPage::kIdUpdateStatus), error) << Title(ui::SettingsPage::kIdUpdateStatus);

    ShowTab(ui::kItemDevice);
    QApplication::processEvents();
    Click(ui::DeviceInfoPage::kIdFirmwareUpdate);
    ASSERT_TRUE(Settle());
    ASSERT_FALSE(FirmwareStatus().empty());
    EXPECT_EQ(colour(ui::DeviceInfoPage::kIdFirmwareStatus), error) << FirmwareStatus();
}

TEST_F(UpdateWindowTest, TheProgressWindowClosesExceptWhileTheMouseIsWritten) {
    int cancelled = 0;
    UpdateProgressDlg dialog("Firmware Update", "keep it connected", [&cancelled] { ++cancelled; });
    ASSERT_TRUE(dialog.Create(&window_));
    DUI::MControl* button = dialog.GetControl(UpdateProgressDlg::kIdButton);
    // While downloading, the line reads the downloading text and its percent, and the button
    // offers Cancel.
    dialog.SetProgress(update::kTextDownloading, 40);
    EXPECT_EQ(dialog.Line(), GetText(590) + ": 40%");
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->GetTitle(), GetText(update::kTextCancel));

    // The firmware-writing text switches the dialog to the transferring phase, which disables the
    // button.
    dialog.SetProgress(update::kTextUpdatingFirmware, 55);
    EXPECT_EQ(dialog.GetPhase(), Phase::kTransferring);
    EXPECT_FALSE(button->IsEnabled());
    // Neither Escape nor a user close is accepted while the mouse is being written, and the cancel
    // callback is not called.
    QTest::keyClick(dialog.GetSafeHwnd(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.OnUserCloseWindow());
    EXPECT_FALSE(dialog.Closed());
    EXPECT_EQ(cancelled, 0);

    // Ending the dialog as a failure re-enables the button as Close.
    dialog.SetEnded(false, GetText(update::kTextTransferFailed));
    EXPECT_TRUE(button->IsEnabled());
    EXPECT_EQ(button->GetTitle(), GetText(update::kTextClose));
    dialog.SetProgress(update::kTextFinished, 100);  // late progress changes nothing
    // The line keeps the last percent it had before the end, 55, now under the failure prefix, and
    // ignores the 100 sent afterwards.
    EXPECT_EQ(dialog.Line(), GetText(592) + ": 55%");
    QTest::keyClick(dialog.GetSafeHwnd(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.Closed());
    dialog.DestroyWindow();

    UpdateProgressDlg download("Software Update", "", [&cancelled] { ++cancelled; });
    ASSERT_TRUE(download.Create(&window_));
    // Pressing Cancel calls the callback once and moves the dialog to the cancelling phase. The
    // button is then disabled and the window stays open until the work stops.
    download.OnMessage(UpdateProgressDlg::kIdButton, DUI::kNotifyClick, 0, 0);
    EXPECT_EQ(cancelled, 1);
    EXPECT_EQ(download.GetPhase(), Phase::kCancelling);
    EXPECT_FALSE(download.GetControl(UpdateProgressDlg::kIdButton)->IsEnabled());
    EXPECT_FALSE(download.Closed());
    download.DestroyWindow();
}

}  // namespace
}  // namespace whisker::test
