// The shared small windows: the message box's answers, buttons and test hook, the saving
// notice's period and failure text, the wait dialog's closing by its owner, and the About
// box's lines, in English and Chinese.
#include <QTimer>
#include <optional>

#include "GuiFixture.h"
#include "WhiskerVersion.h"
#include "app/AppIdentity.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/dialogs/SavingNotice.h"
#include "ui/dialogs/WaitDlg.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Progress.h"

namespace whisker::test {
namespace {

using ::testing::HasSubstr;
using ui::CUIMessageBox;
using ui::kMessageCancel;
using ui::kMessageOk;
using ui::kMessageOneButton;
using ui::kMessageTwoButtons;

// Texts the boxes below use: "Notice", "The mouse is not connected.", the factory reset
// question's title and text.
constexpr int kNoticeTitle = 576;
constexpr int kNotConnected = 57;
constexpr int kResetTitle = 570;
constexpr int kResetQuestion = 571;

// Fixture for every test here. It names the application and allows English and Simplified Chinese.
// It starts in English and opens the 900 by 600 parent dialog_ that each box is shown over.
class AuxDialogsTest : public GuiTest {
protected:
    void SetUp() override {
        SetApplicationName("Whisker");
        SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
        SetCurrentLanguage(kLcidEnglish);
        Open({}, QSize(900, 600));
    }
    void TearDown() override {
        // Restores English before the base teardown, so a test that switched to Chinese does not
        // carry that language into the next test.
        SetCurrentLanguage(kLcidEnglish);
        GuiTest::TearDown();
    }

    // Runs `act` on the open message box as soon as the modal run has started.
    static void WhenBoxOpens(std::function<void(DUI::MDialog&)> act) {
        // A zero-delay timer fires only once an event loop runs, which here is the modal loop that
        // the show call enters. So the lambda finds the box already open and checks that it exists
        // and is modal before acting. A failed ASSERT returns only from the lambda, not from the
        // test.
        QTimer::singleShot(0, [act = std::move(act)] {
            DUI::MDialog* box = DUI::MDialog::FindWindow(CUIMessageBox::kWindowName);
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(box->IsModal());
            act(*box);
        });
    }

    // Returns the control's title, or a marker naming the missing id. A missing control then fails
    // the comparison with a readable value instead of dereferencing null.
    static std::string Title(const DUI::MDialog& dialog, int id) {
        const DUI::MControl* control = dialog.GetControl(id);
        return control ? control->GetTitle() : "<no control " + std::to_string(id) + ">";
    }

    // Builds a report-rate write result with the given failure and command byte and default values
    // for every other field. The saving notice tests use a plain default JobResult as a finished
    // write.
    static session::JobResult Failed(session::JobFailure failure, uint8_t command) {
        session::JobResult result;
        result.job = session::kJobWriteReportRate;
        result.failure = failure;
        result.command = command;
        return result;
    }
};

// Each case schedules its way of closing and then shows the reset question. The answer must match
// the expected one, and no box window may remain afterwards.
TEST_F(AuxDialogsTest, MessageBoxAnswersByHowItWasClosed) {
    struct Case {
        const char* how;
        int kind;
        std::function<void(DUI::MDialog&)> close;
        int expected;
    };
    // Returns a closer bound to one control id, so each case can name the button it presses.
    auto click = [](int id) {
        return [id](DUI::MDialog& box) { QTest::mouseClick(box.GetControl(id), Qt::LeftButton); };
    };
    auto escape = [](DUI::MDialog& box) { QTest::keyClick(box.GetSafeHwnd(), Qt::Key_Escape); };
    auto windowClose = [](DUI::MDialog& box) { box.GetSafeHwnd()->close(); };
    auto destroyed = [](DUI::MDialog& box) { box.DestroyWindow(); };
    // For two buttons, every way out except the first button answers cancel. For one button, every
    // way out answers OK.
    const Case cases[] = {
        {"two buttons, first", kMessageTwoButtons, click(CUIMessageBox::kIdOk), kMessageOk},
        {"two buttons, second", kMessageTwoButtons, click(CUIMessageBox::kIdCancel), kMessageCancel},
        {"two buttons, Escape", kMessageTwoButtons, escape, kMessageCancel},
        {"two buttons, window closed", kMessageTwoButtons, windowClose, kMessageCancel},
        {"two buttons, destroyed", kMessageTwoButtons, destroyed, kMessageCancel},
        // A notice has nothing to cancel: however it goes away, it was acknowledged.
        {"one button, OK", kMessageOneButton, click(CUIMessageBox::kIdOk), kMessageOk},
        {"one button, Escape", kMessageOneButton, escape, kMessageOk},
        {"one button, window closed", 1, windowClose, kMessageOk},
    };
    for (const Case& c : cases) {
        // Scheduled before ShowMessage, because ShowMessage blocks in its modal loop until the box
        // is closed.
        WhenBoxOpens(c.close);
        EXPECT_EQ(ui::ShowMessage(&dialog_, kResetTitle, kResetQuestion, c.kind), c.expected) << c.how;
        // Makes sure the box is gone, so the next case's FindWindow cannot pick up a stale window.
        EXPECT_EQ(DUI::MDialog::FindWindow(CUIMessageBox::kWindowName), nullptr)
            << c.how << ": box left behind";
    }
}

TEST_F(AuxDialogsTest, MessageBoxShowsItsTextsAndButtonsOverItsParent) {
    struct Case {
        int lcid;
        int kind;
        std::string title, message, ok;
        std::optional<std::string> cancel;
    };
    // The same texts are checked in both languages, and the Cancel control exists only for the
    // two-button kind.
    const Case cases[] = {
        {kLcidEnglish, kMessageOneButton, "Notice", "The mouse is not connected.", "OK", std::nullopt},
        {kLcidEnglish, kMessageTwoButtons, "Notice", "The mouse is not connected.", "OK", "Cancel"},
        {kLcidChineseSimplified, kMessageOneButton, "提示", "鼠标未连接。", "确定", std::nullopt},
        {kLcidChineseSimplified, kMessageTwoButtons, "提示", "鼠标未连接。", "确定", "取消"},
    };
    for (const Case& c : cases) {
        // Set before ShowMessage, so the box takes its texts in this language when it is made.
        SetCurrentLanguage(c.lcid);
        // Captures c by reference. The lambda runs within ShowMessage, while c still names the
        // current case.
        WhenBoxOpens([&](DUI::MDialog& box) {
            EXPECT_EQ(box.GetSafeHwnd()->parentWidget(), dialog_.GetSafeHwnd());
            EXPECT_TRUE(box.GetSafeHwnd()->isVisible());
            EXPECT_EQ(Title(box, CUIMessageBox::kIdTitle), c.title);
            EXPECT_EQ(Title(box, CUIMessageBox::kIdMessage), c.message);
            EXPECT_EQ(Title(box, CUIMessageBox::kIdOk), c.ok);
            if (c.cancel) {
                EXPECT_EQ(Title(box, CUIMessageBox::kIdCancel), *c.cancel);
            } else {
                EXPECT_EQ(box.GetControl(CUIMessageBox::kIdCancel), nullptr);
            }
            // Closing with OK makes ShowMessage return kMessageOk for both kinds, as checked
            // below.
            box.DoOK();
        });
        EXPECT_EQ(ui::ShowMessage(&dialog_, kNoticeTitle, kNotConnected, c.kind), kMessageOk);
    }
}

TEST_F(AuxDialogsTest, MessageHookAnswersInsteadOfTheUserAndNests) {
    std::vector<ui::MessageRequest> asked;
    // While this hook lives, ShowMessage and ShowMessageText call it instead of opening a window.
    // It records each request and answers cancel.
    ui::ScopedMessageAnswer outer([&](const ui::MessageRequest& request) {
        asked.push_back(request);
        return kMessageCancel;
    });
    EXPECT_EQ(ui::ShowMessage(&dialog_, kResetTitle, kResetQuestion, kMessageTwoButtons), kMessageCancel);
    // A notice is acknowledged whatever the hook says, as the window would.
    EXPECT_EQ(ui::ShowMessage(&dialog_, kNoticeTitle, kNotConnected, kMessageOneButton), kMessageOk);
    // ShowMessageText takes texts directly, so its request has titleId 0 and carries the message
    // string unchanged.
    EXPECT_EQ(ui::ShowMessageText(&dialog_, "Title", "Why it failed", kMessageTwoButtons), kMessageCancel);
    {
        // The inner hook answers while it is in scope and records nothing. After its scope ends,
        // the outer hook answers again.
        ui::ScopedMessageAnswer inner([](const ui::MessageRequest&) { return kMessageOk; });
        EXPECT_EQ(ui::ShowMessage(&dialog_, kResetTitle, kResetQuestion, kMessageTwoButtons), kMessageOk);
    }
    EXPECT_EQ(ui::ShowMessage(&dialog_, kResetTitle, kResetQuestion, kMessageTwoButtons), kMessageCancel);

    // The outer hook saw four requests: the reset question, the notice, the text message and the
    // final reset question. The call made during the inner hook's scope is not among them, so
    // asked[2] is the text message.
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0].titleId, kResetTitle);
    EXPECT_EQ(asked[0].messageId, kResetQuestion);
    // A request carries both the text ids and the texts already looked up in the current language.
    EXPECT_EQ(asked[0].title, GetText(kResetTitle));
    EXPECT_EQ(asked[0].message, GetText(kResetQuestion));
    EXPECT_EQ(asked[0].kind, kMessageTwoButtons);
    EXPECT_EQ(asked[2].titleId, 0);
    EXPECT_EQ(asked[2].message, "Why it failed");
    // No window was made while a hook answered.
    EXPECT_EQ(DUI::MDialog::FindWindow(CUIMessageBox::kWindowName), nullptr);
}

class SavingNoticeTest : public AuxDialogsTest {
protected:
    // A period far longer than any test: the notice hides only when a test makes it.
    static constexpr int kLongMs = 60000;

    // Looks up the progress bar by its id as an MProgress. Callers dereference it directly, so the
    // notice must already be created.
    DUI::MProgress* Bar(ui::SaveWaitDlg& notice) {
        return notice.GetControlAs<DUI::MProgress>(ui::SaveWaitDlg::kIdBar);
    }
};

TEST_F(SavingNoticeTest, SavingShowsTheRunningBarUntilThePeriodEnds) {
    // With both timings at 50 ms, the notice hides by itself well within WaitFor's waiting.
    ui::SaveWaitDlg notice(50, 50);
    ASSERT_TRUE(notice.Create(&dialog_));
    // Creating the notice does not show it; ShowSaving does.
    EXPECT_FALSE(notice.IsWindowVisible());

    notice.ShowSaving();
    EXPECT_TRUE(notice.IsWindowVisible());
    EXPECT_EQ(notice.GetPhase(), ui::SaveWaitDlg::Phase::kSaving);
    EXPECT_EQ(notice.StatusText(), "Saving settings…");
    EXPECT_TRUE(Bar(notice)->IsRunning());
    // It never takes the focus from the window the user works in.
    EXPECT_TRUE(notice.GetSafeHwnd()->testAttribute(Qt::WA_ShowWithoutActivating));

    // After the period runs out, the phase is hidden, the bar is stopped and RemainingMs reports
    // -1 because no period is counting.
    EXPECT_TRUE(WaitFor([&] { return !notice.IsWindowVisible(); }));
    EXPECT_EQ(notice.GetPhase(), ui::SaveWaitDlg::Phase::kHidden);
    EXPECT_FALSE(Bar(notice)->IsRunning());
    EXPECT_EQ(notice.RemainingMs(), -1);
}

TEST_F(SavingNoticeTest, EveryWriteRestartsThePeriod) {
    // With 60 s timings the notice stays up for the whole test, so RemainingMs values can be
    // compared between calls.
    ui::SaveWaitDlg notice(kLongMs, kLongMs);
    ASSERT_TRUE(notice.Create(&dialog_));
    notice.ShowSaving();
    for (int write = 0; write < 3; ++write) {
        // The 30 ms wait lets the remaining time fall. For example, about 59970 ms remain, and the
        // next ShowSaving must raise it again toward 60000.
        QTest::qWait(30);
        const int before = notice.RemainingMs();
        notice.ShowSaving();
        // Counting starts again from the last write, not from the first.
        EXPECT_GT(notice.RemainingMs(), before) << "write " << write;
        EXPECT_TRUE(notice.IsWindowVisible());
    }
    QTest::qWait(30);
    const int before = notice.RemainingMs();
    // A default JobResult counts as a finished write. It restarts the period as well, shows
    // "Settings saved" and hides the bar.
    notice.Show(session::JobResult{});
    EXPECT_GT(notice.RemainingMs(), before) << "a finished write";
    EXPECT_EQ(notice.StatusText(), "Settings saved");
    EXPECT_FALSE(Bar(notice)->IsVisible());
}

TEST_F(SavingNoticeTest, AFailureSaysNotSavedWithTheReasonForTheRestOfTheBurst) {
    ui::SaveWaitDlg notice(kLongMs, kLongMs);
    ASSERT_TRUE(notice.Create(&dialog_));
    // Describe() on this result gives the reason the notice must show. The reason is also checked
    // to be non-empty, so the equality cannot pass on two empty strings.
    const session::JobResult failure = Failed(session::JobFailure::kNoAnswer, 0x02);

    notice.ShowSaving();
    // A failure ends the saving phase: the phase becomes kFailed and the bar stops running.
    notice.Show(failure);
    EXPECT_EQ(notice.GetPhase(), ui::SaveWaitDlg::Phase::kFailed);
    EXPECT_EQ(notice.StatusText(), "Not saved");
    EXPECT_EQ(notice.ReasonText(), failure.Describe());
    EXPECT_FALSE(notice.ReasonText().empty());
    EXPECT_FALSE(Bar(notice)->IsRunning());

    // Writes after it in the same burst do not cover the failure.
    notice.ShowSaving();
    notice.Show(session::JobResult{});
    EXPECT_EQ(notice.StatusText(), "Not saved");
    EXPECT_EQ(notice.ReasonText(), failure.Describe());
    EXPECT_TRUE(notice.IsWindowVisible());

    // Once it has gone, the next write starts afresh.
    notice.HideNow();
    EXPECT_FALSE(notice.IsWindowVisible());
    notice.ShowSaving();
    EXPECT_EQ(notice.StatusText(), "Saving settings…");
    // The reason from the earlier burst is cleared when a new burst starts.
    EXPECT_EQ(notice.ReasonText(), "");
    EXPECT_TRUE(Bar(notice)->IsRunning());
}

TEST_F(SavingNoticeTest, TextsInChinese) {
    SetCurrentLanguage(kLcidChineseSimplified);
    ui::SaveWaitDlg notice(kLongMs, kLongMs);
    ASSERT_TRUE(notice.Create(&dialog_));
    notice.ShowSaving();
    EXPECT_EQ(notice.StatusText(), "正在保存设置…");
    notice.Show(session::JobResult{});
    EXPECT_EQ(notice.StatusText(), "设置已保存");
    // Only the status line is checked for the failure here, not the reason text.
    notice.Show(Failed(session::JobFailure::kRefused, 0x04));
    EXPECT_EQ(notice.StatusText(), "设置未保存");
}

TEST_F(AuxDialogsTest, WaitDialogEndsOnlyWhenItsOwnerClosesIt) {
    ui::WaitDlg wait("Reading the mouse…");
    ASSERT_TRUE(wait.Create(&dialog_));
    EXPECT_EQ(wait.GetControl(ui::WaitDlg::kIdText)->GetTitle(), "Reading the mouse…");
    // Scheduled before Run, so it executes inside the modal loop that Run enters.
    QTimer::singleShot(0, [&] {
        EXPECT_TRUE(wait.IsModal());
        EXPECT_TRUE(wait.GetControlAs<DUI::MProgress>(ui::WaitDlg::kIdBar)->IsRunning());
        // The user cannot end the wait: the work goes on regardless.
        QTest::keyClick(wait.GetSafeHwnd(), Qt::Key_Escape);
        // Both Escape and closing the window leave the dialog modal. Only Close() from the owner
        // ends Run.
        wait.GetSafeHwnd()->close();
        EXPECT_TRUE(wait.IsModal());
        // Text set while running goes into the text control and is checked after Run returns.
        wait.SetText("Almost done");
        wait.Close();
    });
    // Run returns kClosed once Close() has been called, and by then the bar has stopped.
    EXPECT_EQ(wait.Run(), ui::WaitDlg::kClosed);
    EXPECT_EQ(wait.GetControl(ui::WaitDlg::kIdText)->GetTitle(), "Almost done");
    EXPECT_FALSE(wait.GetControlAs<DUI::MProgress>(ui::WaitDlg::kIdBar)->IsRunning());
}

TEST_F(AuxDialogsTest, WaitDialogClosedBeforeItRunsDoesNotBlock) {
    // Work that ends before the window runs must not leave the owner in a modal loop that
    // nothing will end.
    ui::WaitDlg wait("Resetting…");
    ASSERT_TRUE(wait.Create(&dialog_));
    // Close() comes before Run, so Run must return kClosed at once instead of entering a loop, and
    // the window never shows.
    wait.Close();
    EXPECT_EQ(wait.Run(), ui::WaitDlg::kClosed);
    EXPECT_FALSE(wait.IsWindowVisible());
}

TEST_F(AuxDialogsTest, FirmwareLineSplitsTheHexadecimalNumber) {
    // The cases give 0x105 as v1.05, 0x1a0 as v1.a0 with a lowercase digit, 0x1234 as v12.34, and
    // zero as v0.0.
    const std::pair<int, const char*> cases[] = {
        {0, "Firmware Version: v0.0"},
        {0x105, "Firmware Version: v1.05"},
        {0x1a0, "Firmware Version: v1.a0"},
        {0x1234, "Firmware Version: v12.34"},
    };
    for (const auto& [version, line] : cases)
        EXPECT_EQ(ui::FormatFirmwareLine(version), line) << std::hex << version;
    SetCurrentLanguage(kLcidChineseSimplified);
    // Only the label follows the language; the number part is the same as in English.
    EXPECT_EQ(ui::FormatFirmwareLine(0x105), "固件版本: v1.05");
}

TEST_F(AuxDialogsTest, AboutBoxShowsNameVersionsAndAddresses) {
    ui::AboutInfo info;
    info.firmwareVersion = 0x105;
    info.websiteUrl = "https://example.invalid/";
    info.supportUrl = "https://example.invalid/faq";
    // The dialog takes its firmware, website and support lines from the AboutInfo passed here.
    ui::AboutDlg about(info);
    ASSERT_TRUE(about.Create(&dialog_));
    EXPECT_EQ(about.GetDesignSize(), QSize(500, 300));
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdName), "Whisker");
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdVersion), std::string("Version: ") + kVersion);
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdFirmware), "Firmware Version: v1.05");
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdWebsite), "Official Website: https://example.invalid/");
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdSupport), "Help and Support: https://example.invalid/faq");

    // The same dialog runs twice. Clicking Close makes Run return 1 and Escape makes it return 2,
    // so a caller can tell them apart.
    QTimer::singleShot(0, [&] { about.GetControlAs<DUI::ButtonBase>(ui::AboutDlg::kIdClose)->Click(); });
    EXPECT_EQ(about.Run(), 1);
    QTimer::singleShot(0, [&] { QTest::keyClick(about.GetSafeHwnd(), Qt::Key_Escape); });
    EXPECT_EQ(about.Run(), 2);
}

TEST_F(AuxDialogsTest, AboutBoxWithoutAddressesOrMouse) {
    SetCurrentLanguage(kLcidChineseSimplified);
    // A default AboutInfo has firmware 0 and no addresses. The support line is then the label
    // alone, with no colon or address.
    ui::AboutDlg about(ui::AboutInfo{});
    ASSERT_TRUE(about.Create(&dialog_));
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdFirmware), "固件版本: v0.0");
    EXPECT_EQ(Title(about, ui::AboutDlg::kIdSupport), "帮助与支持");
    // Only checks that the version string appears; the Chinese label around it is not compared.
    EXPECT_THAT(Title(about, ui::AboutDlg::kIdVersion), HasSubstr(kVersion));
}

}  // namespace
}  // namespace whisker::test
