// The main window's frame: its controls, tabs, system buttons, close rule, tray icon and
// the requests that reach it from outside.
#include <QMenu>
#include <QTimer>

#include "GuiFixture.h"
#include "WhiskerVersion.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/WindowSizing.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

using ui::DeviceMainDlg;

// Each test gets a new main window at the design size, shown. The end handler counts requests to
// end the program, and the tray probe reports a tray, so results do not depend on the desktop
// running the tests.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetApplicationName("Whisker");
        SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
        SetCurrentLanguage(kLcidEnglish);
        // The key must exist for the close rule's value to be read back.
        ReadAppRegInt(kRegExitMode);
        // ends_ counts calls of the end handler. Tests expect 0, or 1 after a single end.
        window_.SetEndHandler([this] { ++ends_; });
        // With a tray reported, exit mode "1" hides the window to the tray instead of minimising
        // it.
        window_.SetTrayProbe([] { return true; });
        window_.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
        window_.ShowWindow(DUI::kSwShow);
    }
    void TearDown() override {
        // processEvents lets deferred deletions finish before the next test builds its window.
        window_.DestroyWindow();
        QApplication::processEvents();
    }

    // The lookup is checked first, so an unknown id yields false rather than dereferencing null.
    bool Visible(int id) const { return window_.GetControl(id) && window_.GetControl(id)->IsVisible(); }
    DUI::MTabCtrl* Tabs() const { return window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs); }
    void Click(int id) { QTest::mouseClick(window_.GetControl(id), Qt::LeftButton); }
    // Polls up to 200 times with 5 ms waits, about one second, and processes events between polls
    // so posted messages are handled. It returns the final state of done, so a late success still
    // passes.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }

    // Declared before window_, so the home exists before the window is constructed and is
    // destroyed only after the window is.
    ScopedXdgHome home_;
    DeviceMainDlg window_;
    int ends_ = 0;
};

TEST_F(MainWindowTest, FrameHoldsEveryControlOfTheDesign) {
    // The ids from kIdBackground to kIdDeviceNext form one contiguous range, and each must resolve
    // to a control.
    for (int id = ui::kIdBackground; id <= ui::kIdDeviceNext; ++id) {
        EXPECT_NE(window_.GetControl(id), nullptr) << id;
    }
    EXPECT_EQ(window_.GetControl(ui::kIdFrameTitle)->GetTitle(), "Whisker");
    EXPECT_EQ(window_.GetControl(ui::kIdCaptionLine)->GetTitle(), "Version: v" + std::string(kVersion));
    EXPECT_EQ(window_.GetControl(ui::kIdClose)->toolTip().toStdString(), "Close");
    EXPECT_EQ(window_.GetControl(ui::kIdDeviceState)->GetTitle(), "Not Connected");
    // The catalogue's products are tiles of the home screen until the device session fills them in.
    auto* list = window_.GetControlAs<DUI::CDeviceList>(ui::kIdDeviceList);
    // Two catalogue products: the first tile carries 1001 as its data, and the second is named
    // "Whisker M2".
    ASSERT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetItemData(0), 1001);
    EXPECT_EQ(list->GetItemName(1), "Whisker M2");
}

TEST_F(MainWindowTest, TabItemsInOrderWithTheirPages) {
    DUI::MTabCtrl* tabs = Tabs();
    // Six tabs whose ids skip 6. Index and id therefore differ from the fifth tab on: index 5 is
    // id 7.
    ASSERT_EQ(tabs->GetItemCount(), 6);
    const int ids[] = {1, 2, 3, 4, 5, 7};
    const char* titles[] = {"Home", "Buttons", "Performance", "Macros", "Lighting", "Device Info"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(tabs->GetItemId(i), ids[i]);
        EXPECT_EQ(tabs->GetItemTitle(i), titles[i]);
    }
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(window_.CurrentPage(), ui::kItemHome);
}

TEST_F(MainWindowTest, HomeHidesTheSidebarAndOtherTabsShowTheirPage) {
    // At start: the home screen without the device's sidebar.
    for (int id : {ui::kIdDeviceArea, ui::kIdTabBackground, ui::kIdTabs, ui::kIdDeviceState, ui::kIdProfile,
                   ui::kIdFactoryReset, ui::kIdBattery}) {
        EXPECT_FALSE(Visible(id)) << id;
    }
    EXPECT_TRUE(Visible(ui::kIdPageHome));
    // A device page: as the device session does it when a mouse is open.
    window_.GetControl(ui::kIdTabs)->SetVisible(true);
    // Index 2 is the Performance tab (id 3). Choosing it shows its page together with the device
    // area and the battery.
    Tabs()->Choose(2);
    EXPECT_EQ(window_.CurrentPage(), ui::kItemPerformance);
    EXPECT_TRUE(Visible(ui::kIdPagePerformance));
    EXPECT_FALSE(Visible(ui::kIdPageHome));
    EXPECT_TRUE(Visible(ui::kIdDeviceArea));
    EXPECT_TRUE(Visible(ui::kIdBattery));
    // Back home.
    Tabs()->Choose(0);
    // Going back home also hides the tab control itself, which the test had shown by hand.
    EXPECT_FALSE(Visible(ui::kIdDeviceArea));
    EXPECT_FALSE(Visible(ui::kIdTabs));
    EXPECT_TRUE(Visible(ui::kIdPageHome));
}

TEST_F(MainWindowTest, SettingsButtonShowsTheSettingsPageAndATabBringsTheFrameBack) {
    // The settings button hides itself while its page is open and leaves maximise available.
    Click(ui::kIdSettings);
    EXPECT_TRUE(Visible(ui::kIdPageSettings));
    EXPECT_FALSE(Visible(ui::kIdSettings));
    EXPECT_TRUE(Visible(ui::kIdMaximize)) << "the settings page can be maximised as every view";
    EXPECT_FALSE(Visible(ui::kIdPageHome));
    // A click notification from the tab control is enough to leave the settings page and bring all
    // four system buttons back.
    window_.OnMessage(ui::kIdTabs, DUI::kNotifyClick, 1, 0);
    EXPECT_FALSE(Visible(ui::kIdPageSettings));
    for (int id : {ui::kIdClose, ui::kIdMinimize, ui::kIdSettings, ui::kIdMaximize})
        EXPECT_TRUE(Visible(id)) << id;
}

TEST_F(MainWindowTest, TheCloseChoiceSaysWhatHappensWhereTheDesktopHasNoTray) {
    // The sequence false, true, false checks that the title is worked out again each time the page
    // opens, not kept from the previous opening.
    for (bool tray : {false, true, false}) {
        window_.SetTrayProbe([tray] { return tray; });
        Click(ui::kIdSettings);
        EXPECT_EQ(window_.GetControl(ui::SettingsPage::kIdCloseHides)->GetTitle(),
                  tray ? "Minimize to the system tray" : "Minimize to the taskbar");
        // Leaving by the return button lets the next pass open the page afresh.
        Click(ui::SettingsPage::kIdReturn);
    }
    // And in the other language.
    SetCurrentLanguage(kLcidChineseSimplified);
    // The language change is posted and takes effect only once events run, so WaitFor polls until
    // the title equals text 670 of the new language.
    window_.PostMessage(ui::kMsgLanguage, 0, 0);
    Click(ui::kIdSettings);
    EXPECT_TRUE(WaitFor(
        [&] { return window_.GetControl(ui::SettingsPage::kIdCloseHides)->GetTitle() == GetText(670); }));
    // The last probe reported no tray, so the title is the taskbar wording in Chinese.
    EXPECT_EQ(GetText(670), "最小化到任务栏");
    // English is restored so later tests see English texts.
    SetCurrentLanguage(kLcidEnglish);
}

TEST_F(MainWindowTest, EscapeAndTheReturnButtonLeaveTheSettingsPageAndNeverEndTheProgram) {
    QWidget* widget = window_.GetSafeHwnd();
    // Escape on the home screen neither ends the program nor hides the window.
    QTest::keyClick(widget, Qt::Key_Escape);  // on the home screen
    QTest::qWait(10);
    EXPECT_EQ(ends_, 0);
    EXPECT_TRUE(window_.IsWindowVisible());
    // Leaving by Escape and by the page's own return button: the page shown before comes back.
    for (bool byEscape : {true, false}) {
        Click(ui::kIdSettings);
        ASSERT_TRUE(Visible(ui::kIdPageSettings));
        if (byEscape)
            QTest::keyClick(widget, Qt::Key_Escape);
        else
            Click(ui::SettingsPage::kIdReturn);
        // Both ways return to the page shown before, here the home page.
        EXPECT_FALSE(Visible(ui::kIdPageSettings)) << byEscape;
        EXPECT_TRUE(Visible(ui::kIdPageHome)) << byEscape;
        for (int id : {ui::kIdClose, ui::kIdMinimize, ui::kIdSettings, ui::kIdMaximize})
            EXPECT_TRUE(Visible(id)) << id;
    }
    EXPECT_EQ(ends_, 0);
}

TEST_F(MainWindowTest, EscapeDoesNotEndTheModalRun) {
    // A separate window is used because ShowModal runs a loop until the window ends it. This
    // window has no end handler, so its default end closes the modal run.
    DeviceMainDlg window;
    window.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, 1300, 788));
    bool runningAfterEscape = false;
    // The zero-delay shot runs once ShowModal's loop processes events. The nested 20 ms shot gives
    // the Escape time to be handled, then posts the quit request so ShowModal returns and the test
    // cannot hang.
    QTimer::singleShot(0, [&] {
        QTest::keyClick(window.GetSafeHwnd(), Qt::Key_Escape);
        QTimer::singleShot(20, [&] {
            runningAfterEscape = !window.EndRequested();
            window.PostMessage(ui::kMsgOutside, 0, ui::kMsgOutsideQuit);
        });
    });
    window.ShowModal(true);
    EXPECT_TRUE(runningAfterEscape);
    window.DestroyWindow();
}

// Traced rows: mode "1" with a tray hides without ending, and mode "1" without a tray minimises
// instead. Modes "0", empty and "2" all end the program whatever the tray.
TEST_F(MainWindowTest, CloseButtonFollowsExitModeAndTheDesktopsTray) {
    const struct {
        const char* exitMode;
        bool desktopTray;
        bool ends;
        bool hidden;
    } cases[] = {{"1", true, false, true},
                 {"1", false, false, false},
                 {"0", true, true, false},
                 {"", true, true, false},
                 {"2", true, true, false}};
    for (const auto& c : cases) {
        // A new window for each case, because ending one case must not affect the next.
        DeviceMainDlg window;
        int ends = 0;
        window.SetEndHandler([&ends] { ++ends; });
        window.SetTrayProbe([&c] { return c.desktopTray; });
        window.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, 1300, 788));
        window.ShowWindow(DUI::kSwShow);
        // Written after the window is shown, so the rule uses the value stored at the moment of
        // the click.
        WriteAppRegString(kRegExitMode, c.exitMode);
        QTest::mouseClick(window.GetControl(ui::kIdClose), Qt::LeftButton);
        EXPECT_EQ(ends, c.ends ? 1 : 0) << c.exitMode;
        // Hiding keeps the tray icon as the way back; ending removes it.
        EXPECT_EQ(window.Tray().IsPresent(), !c.ends) << c.exitMode;
        if (!c.ends) {
            // For mode "1" without a tray: not hidden, so the window stays visible and is
            // minimised.
            EXPECT_EQ(window.IsWindowVisible(), !c.hidden) << c.exitMode << " tray " << c.desktopTray;
            // Without a tray the window goes to the task bar: still there to come back to.
            EXPECT_EQ(window.GetSafeHwnd()->isMinimized(), !c.hidden) << c.exitMode;
        }
        window.DestroyWindow();
    }
}

TEST_F(MainWindowTest, WindowManagerCloseUsesTheSameRule) {
    WriteAppRegString(kRegExitMode, "1");
    // close() from the window manager goes through the same rule. Mode "1" with a tray hides the
    // window, and mode "0" then ends the program.
    window_.GetSafeHwnd()->close();
    EXPECT_FALSE(window_.IsWindowVisible());
    EXPECT_EQ(ends_, 0);
    WriteAppRegString(kRegExitMode, "0");
    window_.GetSafeHwnd()->close();
    EXPECT_EQ(ends_, 1);
}

TEST_F(MainWindowTest, TrayIconBringsTheWindowBackAndItsMenuEndsTheApplication) {
    ASSERT_TRUE(window_.Tray().IsPresent());
    EXPECT_EQ(window_.Tray().GetTip(), "Whisker");
    // Both a left-button press and a double click must show the hidden window again.
    for (int click : {ui::kTrayLeftDown, ui::kTrayLeftDoubleClick}) {
        window_.ShowWindow(DUI::kSwHide);
        window_.Tray().SimulateClick(click);
        EXPECT_TRUE(WaitFor([&] { return window_.IsWindowVisible(); })) << click;
    }
    // The right-button release opens the menu after a delay, hence the wait. Its one item, Exit,
    // ends the program and removes the icon.
    window_.Tray().SimulateClick(ui::kTrayRightUp);
    ASSERT_TRUE(WaitFor([&] { return window_.TrayMenu() != nullptr; }));
    ASSERT_EQ(window_.TrayMenu()->GetItemCount(), 1);
    EXPECT_EQ(window_.TrayMenu()->Menu()->actions().front()->text().toStdString(), "Exit");
    EXPECT_TRUE(window_.TrayMenu()->Choose(ui::kMsgCommandExit));
    EXPECT_TRUE(WaitFor([&] { return ends_ == 1; }));
    EXPECT_FALSE(window_.Tray().IsPresent());
}

TEST_F(MainWindowTest, OutsideRequestsEndOrBringForward) {
    window_.ShowWindow(DUI::kSwHide);
    // Bring-forward shows a hidden window again.
    window_.PostMessage(ui::kMsgBringForward, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return window_.IsWindowVisible(); }));
    window_.PostMessage(ui::kMsgOutside, 0, 611);  // anything but 610 is ignored
    QTest::qWait(10);
    EXPECT_EQ(ends_, 0);
    window_.PostMessage(ui::kMsgOutside, 0, ui::kMsgOutsideQuit);
    EXPECT_TRUE(WaitFor([&] { return ends_ == 1; }));
    EXPECT_FALSE(window_.Tray().IsPresent());
}

TEST_F(MainWindowTest, EndWaitsWhileTheGuardHoldsItBack) {
    bool transferRunning = true;
    // The guard returns whether an end may happen now. While transferRunning is true it refuses,
    // and the quit request is deferred rather than dropped.
    window_.SetEndGuard([&] { return !transferRunning; });
    window_.PostMessage(ui::kMsgOutside, 0, ui::kMsgOutsideQuit);
    EXPECT_TRUE(WaitFor([&] { return window_.EndDeferred(); }));
    EXPECT_EQ(ends_, 0) << "a firmware transfer must not be cut off";
    EXPECT_TRUE(window_.Tray().IsPresent());
    // The end comes once the transfer is over, not before.
    window_.PostMessage(ui::kMsgEndAllowed, 0, 0);
    QTest::qWait(10);
    EXPECT_EQ(ends_, 0);
    transferRunning = false;
    window_.PostMessage(ui::kMsgEndAllowed, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return ends_ == 1; }));
    EXPECT_FALSE(window_.EndDeferred());
}

TEST_F(MainWindowTest, DefaultEndFinishesTheModalRun) {
    // No end handler or tray probe is set here, so the window's defaults apply.
    DeviceMainDlg window;
    window.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, 1300, 788));
    bool hiddenWithTray = false;
    QTimer::singleShot(0, [&] {
        // Started with "-hide": nothing shown, but the tray icon is there to bring it back.
        hiddenWithTray = !window.IsWindowVisible() && window.Tray().IsPresent();
        window.PostMessage(ui::kMsgOutside, 0, ui::kMsgOutsideQuit);
    });
    window.ShowModal(false);  // returns only because the window ended it
    EXPECT_TRUE(hiddenWithTray);
    // The run ended through the window's own end request, which leaves it hidden.
    EXPECT_TRUE(window.EndRequested());
    EXPECT_FALSE(window.IsWindowVisible());
    window.DestroyWindow();
}

TEST_F(MainWindowTest, MaximizeSwapsItsImageAndPlacesTheFrameProportionally) {
    // Maximising swaps the button's image to the restore picture, and restoring swaps it back.
    Click(ui::kIdMaximize);
    QApplication::processEvents();
    ASSERT_TRUE(window_.IsMaximized());
    EXPECT_EQ(window_.GetControl(ui::kIdMaximize)->GetImageName(), "sysbtn_restore.png");
    window_.ShowWindow(DUI::kSwRestore);
    // 1950 x 1182 is 1.5 times 1300 x 788. So the close button, 60 x 54 at (1866, 21), corresponds
    // to 40 x 36 at (1244, 14) in the design.
    window_.GetSafeHwnd()->resize(1950, 1182);  // 1.5 times the design
    QApplication::processEvents();
    EXPECT_EQ(window_.GetControl(ui::kIdMaximize)->GetImageName(), "sysbtn_maximize.png");
    EXPECT_DOUBLE_EQ(window_.GetScale(), 1.5);
    EXPECT_EQ(window_.GetControl(ui::kIdClose)->geometry(), QRect(1866, 21, 60, 54));
    EXPECT_EQ(window_.GetControl(ui::kIdTabs)->geometry(), QRect(23, 126, 285, 540));
}

TEST_F(MainWindowTest, LanguageMessageRefreshesTheTexts) {
    SetCurrentLanguage(kLcidChineseSimplified);
    window_.PostMessage(ui::kMsgLanguage, 0, 0);
    // Polled, because the language message is only posted. English is restored at the end.
    EXPECT_TRUE(WaitFor([&] { return Tabs()->GetItemTitle(0) == "首页"; }));
    EXPECT_EQ(window_.GetControl(ui::kIdDeviceState)->GetTitle(), "未连接");
    SetCurrentLanguage(kLcidEnglish);
}

// The ids of the controls of the window that lie outside it, or empty.
std::string ControlsOutside(const DUI::MDialog& window) {
    // Each control's origin is mapped into frame coordinates, so nested controls are checked in
    // the frame's space. A control only partly outside still counts.
    const QWidget* frame = window.GetSafeHwnd();
    std::string outside;
    for (const DUI::MControl* control : window.GetControls()) {
        const QRect placed(control->mapTo(frame, QPoint(0, 0)), control->size());
        if (!frame->rect().contains(placed))
            outside += std::to_string(control->GetId()) + " ";
    }
    // The ids are separated by spaces with a trailing space, so the result is empty exactly when
    // every control lies inside.
    return outside;
}

// The free area is the screen less 28 px of height. For example, 1280 x 720 leaves 692 px, and
// 1300 x 788 scaled to that height gives 1300 * 692 / 788 = 1141.6, rounded to 1142. At ratio 2, a
// 960 x 540 logical screen gets half the design, 650 x 394.
TEST(WindowSizingTest, OnCommonScreensTheWindowFitsAndShowsEveryControlWhole) {
    ScopedXdgHome home;
    SetApplicationName("Whisker");
    SetCurrentLanguage(kLcidEnglish);
    const struct {
        QSize screen;  // logical pixels
        double ratio;
        QSize window;
    } cases[] = {
        {{1280, 720}, 1.0, {1142, 692}},
        {{1366, 768}, 1.0, {1221, 740}},
        {{1920, 1080}, 1.0, {1300, 788}},
        // 3840 x 2160 at ratio 2, and 1920 x 1080 at ratio 2 (drawn at the real resolution).
        {{1920, 1080}, 2.0, {1300, 788}},
        {{960, 540}, 2.0, {650, 394}},
    };
    for (const auto& c : cases) {
        const ui::ScreenFacts facts{c.screen, c.screen - QSize(0, 28), c.ratio};
        DeviceMainDlg window;
        window.SetTrayProbe([] { return true; });
        ui::CreateMainWindow(window, "Whisker", 0x96000000u, facts);
        window.ShowWindow(DUI::kSwShow);
        QApplication::processEvents();
        QWidget* frame = window.GetSafeHwnd();
        EXPECT_EQ(frame->size(), c.window) << c.screen.width() << " at " << c.ratio;
        // Every page built and the device frame shown, as with a mouse open.
        window.GetControl(ui::kIdTabs)->SetVisible(true);
        // Choosing tabs 1 to 5 and then opening settings builds every page, so all their controls
        // are checked.
        for (int tab = 1; tab < 6; ++tab)
            window.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs)->Choose(tab);
        window.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
        EXPECT_EQ(ControlsOutside(window), "") << c.screen.width() << " at " << c.ratio;
        // Maximised (or pulled to the whole free area): still whole, on one scale.
        frame->resize(facts.availableLogical);
        QApplication::processEvents();
        EXPECT_EQ(ControlsOutside(window), "") << c.screen.width() << " at " << c.ratio << ", maximised";
        EXPECT_DOUBLE_EQ(window.GetScale(), window.GetScaleX());
        window.DestroyWindow();
        QApplication::processEvents();
    }
}

// Only the plan is computed; no window is built. At ratio 1.5, being aware gives 1300 / 1.5 =
// 866.7 and 788 / 1.5 = 525.3, rounded to 867 x 525.
TEST(WindowSizingTest, DpiDecisionSetsTheWindowSize) {
    const struct {
        QSize screen;
        double ratio;
        bool aware;
        QSize window;
    } cases[] = {
        // Full HD at 150 %: drawn at the real resolution, so 1300 device pixels wide.
        {{1280, 720}, 1.5, true, {867, 525}},
        // Full HD at 125 %: the desktop's scaling, 1300 logical pixels (but shrunk to fit).
        {{1536, 864}, 1.25, false, {1300, 788}},
        {{2560, 1440}, 1.0, false, {1300, 788}},
        // A small screen: aware, and the window shrinks to fit the free area.
        {{1366, 768}, 1.0, true, {1221, 740}},
    };
    for (const auto& c : cases) {
        ui::ScreenFacts facts{c.screen, c.screen - QSize(0, 28), c.ratio};
        const ui::WindowPlan plan = ui::PlanMainWindow(facts, QSize(1300, 788));
        EXPECT_EQ(plan.decision.dpiAware, c.aware) << c.screen.width();
        EXPECT_EQ(plan.windowSize, c.window) << c.screen.width();
    }
}

}  // namespace
}  // namespace whisker::test
