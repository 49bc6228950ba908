// The DPI indicator: what it shows, how long, where, that it never takes the focus, and
// that values posted from the device worker reach it.
#include <QGuiApplication>
#include <QScreen>
#include <thread>

#include "GuiFixture.h"
#include "app/AppIdentity.h"
#include "app/Language.h"
#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/toolkit/Progress.h"

namespace whisker::test {
namespace {

using ui::DpiIndicatorDlg;

// Long enough never to run out while a test looks at the window.
constexpr int kLongPeriodMs = 60000;

// Fixture that owns at most one indicator at a time; Make replaces it and TearDown destroys its
// window before the base fixture tears down the shared RecordingDialog and flushes events.
class DpiIndicatorTest : public GuiTest {
protected:
    // English is current so the checked texts "DPI" and "Close" match exactly.
    void SetUp() override {
        SetApplicationName("Whisker");
        SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
        SetCurrentLanguage(kLcidEnglish);
    }
    void TearDown() override {
        // Tests that never call Make leave indicator_ null, so there is nothing to destroy.
        if (indicator_)
            indicator_->DestroyWindow();
        GuiTest::TearDown();
    }

    // The default period is long, so the window stays up however slow the checks run; pass a short
    // period only to test the timeout.
    DpiIndicatorDlg& Make(int periodMs = kLongPeriodMs) {
        indicator_ = std::make_unique<DpiIndicatorDlg>(periodMs);
        EXPECT_TRUE(indicator_->Create());
        return *indicator_;
    }
    std::string ShownText() const { return indicator_->GetControl(DpiIndicatorDlg::kIdValue)->GetTitle(); }
    int BarPos() const { return indicator_->GetControlAs<DUI::MProgress>(DpiIndicatorDlg::kIdBar)->GetPos(); }

    std::unique_ptr<DpiIndicatorDlg> indicator_;
};

TEST_F(DpiIndicatorTest, IsMadeHiddenAsAFramelessTopmostWindowWithoutParent) {
    DpiIndicatorDlg& indicator = Make();
    QWidget* window = indicator.GetSafeHwnd();
    EXPECT_FALSE(indicator.IsWindowVisible());
    EXPECT_EQ(window->parentWidget(), nullptr) << "must show while the main window is in the tray";
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // The window is found by its fixed name, and a second Create on the same instance must fail.
    EXPECT_EQ(DUI::MDialog::FindWindow(DpiIndicatorDlg::kWindowName), &indicator);
    EXPECT_EQ(indicator.RemainingMs(), -1) << "no timer runs while nothing is shown";
    EXPECT_FALSE(indicator.Create());
}

TEST_F(DpiIndicatorTest, ShowsTheValueAsTextAndOnTheBar) {
    struct Case {
        int dpi;
        const char* text;
        int bar;
    };
    // Values past the bar's scale are still shown as they are; the bar is simply full.
    const Case cases[] = {{800, "800", 800}, {16000, "16000", 16000}, {26000, "26000", 16000}};
    DpiIndicatorDlg& indicator = Make();
    for (const Case& c : cases) {
        indicator.Show(c.dpi);
        EXPECT_TRUE(indicator.IsWindowVisible()) << c.dpi;
        EXPECT_EQ(indicator.Value(), c.dpi);
        EXPECT_EQ(ShownText(), c.text);
        // 26000 is past the bar's scale, so the bar stops at 16000 while the text still reads
        // 26000.
        EXPECT_EQ(BarPos(), c.bar) << c.dpi;
        // "DPI" follows the number without touching it.
        const QRect value = indicator.GetControl(DpiIndicatorDlg::kIdValue)->geometry();
        const QRect unit = indicator.GetControl(DpiIndicatorDlg::kIdUnit)->geometry();
        const int textWidth = indicator.GetControl(DpiIndicatorDlg::kIdValue)
                                  ->fontMetrics()
                                  .horizontalAdvance(QString::fromStdString(c.text));
        // The unit's left edge must be at or beyond the end of the number's drawn width, so the
        // two never overlap, even for five digits.
        EXPECT_GE(unit.left(), value.left() + textWidth) << c.dpi;
        EXPECT_LE(unit.right(), indicator.GetClientRect().right()) << c.dpi;
    }
    EXPECT_EQ(indicator.GetControl(DpiIndicatorDlg::kIdUnit)->GetTitle(), "DPI");
}

TEST_F(DpiIndicatorTest, ASecondValueRestartsThePeriodAndReplacesTheText) {
    DpiIndicatorDlg& indicator = Make();
    indicator.Show(800);
    // Waiting 30 ms lets the countdown fall below its start, so the check after the second Show
    // can see that it was restarted.
    QTest::qWait(30);
    const int leftOfFirst = indicator.RemainingMs();
    ASSERT_GT(leftOfFirst, 0);
    ASSERT_LT(leftOfFirst, kLongPeriodMs);
    indicator.Show(1600);
    EXPECT_GT(indicator.RemainingMs(), leftOfFirst) << "the period counts from the last value";
    EXPECT_TRUE(indicator.IsWindowVisible());
    EXPECT_EQ(ShownText(), "1600");
}

TEST_F(DpiIndicatorTest, HidesAfterThePeriodAndStopsItsTimer) {
    // A 40 ms period expires quickly, and the generous 10 s wait tolerates a slow event loop.
    DpiIndicatorDlg& indicator = Make(40);
    indicator.Show(1200);
    ASSERT_TRUE(indicator.IsWindowVisible());
    EXPECT_TRUE(WaitFor([&] { return !indicator.IsWindowVisible(); }, 10000));
    // After the timeout hides the window, RemainingMs reports -1 again, the same as before
    // anything was shown.
    EXPECT_EQ(indicator.RemainingMs(), -1);
    // It comes back for the next value.
    indicator.Show(2400);
    EXPECT_TRUE(indicator.IsWindowVisible());
    EXPECT_EQ(ShownText(), "2400");
}

TEST_F(DpiIndicatorTest, TheCloseButtonHidesAtOnce) {
    DpiIndicatorDlg& indicator = Make();
    indicator.Show(3200);
    QTest::mouseClick(indicator.GetControl(DpiIndicatorDlg::kIdClose), Qt::LeftButton);
    EXPECT_FALSE(indicator.IsWindowVisible());
    EXPECT_EQ(indicator.RemainingMs(), -1);
    EXPECT_EQ(indicator.GetControl(DpiIndicatorDlg::kIdClose)->toolTip().toStdString(), "Close");
}

TEST_F(DpiIndicatorTest, NeverTakesTheFocusFromTheActiveWindow) {
    // Opens the shared dialog with one edit control, id 1, to stand as the active window that owns
    // the keyboard focus.
    RecordingDialog& main =
        Open([](RecordingDialog& d) { d.CreateControl("MEdit", 1, QRect(10, 10, 200, 30), {}); });
    main.GetSafeHwnd()->activateWindow();
    main.SetFocusControl(1);
    // Activation is asynchronous, so the test waits for it before recording the focused widget.
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == main.GetSafeHwnd(); }));
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);

    DpiIndicatorDlg& indicator = Make();
    QWidget* window = indicator.GetSafeHwnd();
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    indicator.Show(1600);
    QTest::qWait(20);
    // Even a click on the indicator must leave both the active window and the focused widget
    // unchanged.
    QTest::mouseClick(indicator.GetControl(DpiIndicatorDlg::kIdValue), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), main.GetSafeHwnd());
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

TEST_F(DpiIndicatorTest, SitsTwoPixelsInsideTheAvailableAreasBottomRightCorner) {
    struct Case {
        const char* area;
        QRect available;
        QPoint topLeft;
    };
    const QSize size(300, 130);
    // Each top-left keeps a 2 px margin from the area's right and bottom edges; for example, the
    // bottom panel gives 0+1920-300-2 = 1618 and 0+1040-130-2 = 908. When the area is smaller than
    // the window, the result falls back to the area's own top-left.
    const Case cases[] = {
        {"panel at the bottom", QRect(0, 0, 1920, 1040), QPoint(1618, 908)},
        {"panel on the left", QRect(64, 0, 1856, 1080), QPoint(1618, 948)},
        {"panel at the top", QRect(0, 32, 1366, 736), QPoint(1064, 636)},
        {"second screen", QRect(1920, 200, 1280, 1024), QPoint(2898, 1092)},
        {"area smaller than the window", QRect(10, 20, 200, 100), QPoint(10, 20)},
    };
    for (const Case& c : cases) {
        const QRect placed = DpiIndicatorDlg::PlaceInArea(c.available, size);
        EXPECT_EQ(placed.topLeft(), c.topLeft) << c.area;
        EXPECT_EQ(placed.size(), size) << c.area;
    }

    DpiIndicatorDlg& indicator = Make();
    indicator.Show(1600);
    // The real window, once shown, must use the same rule on the primary screen's available area.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect geometry = indicator.GetSafeHwnd()->geometry();
    EXPECT_TRUE(available.contains(geometry)) << "window outside the available area";
    EXPECT_EQ(geometry, DpiIndicatorDlg::PlaceInArea(available, geometry.size()));
}

TEST_F(DpiIndicatorTest, ShowsNothingWhileTheProductTurnsTipsOff) {
    DpiIndicatorDlg& indicator = Make();
    indicator.Show(800);
    indicator.SetTipsShown(false);
    EXPECT_FALSE(indicator.IsWindowVisible()) << "a value on screen goes when tips are turned off";
    indicator.Show(1600);
    EXPECT_FALSE(indicator.IsWindowVisible());
    EXPECT_EQ(indicator.RemainingMs(), -1);
    // A value shown while tips are off is dropped, not stored, so the text still reads the last
    // value shown before.
    EXPECT_EQ(ShownText(), "800");

    indicator.SetTipsShown(true);
    indicator.Show(2400);
    EXPECT_TRUE(indicator.IsWindowVisible());
    EXPECT_EQ(ShownText(), "2400");
}

TEST_F(DpiIndicatorTest, ValuesPostedFromAnotherThreadShowOnTheUiThreadInOrder) {
    DpiIndicatorDlg& indicator = Make();
    // PostValue is called off the UI thread; nothing appears until the UI thread's event loop
    // runs.
    std::thread worker([&] {
        indicator.PostValue(400);
        indicator.PostValue(3200);
    });
    worker.join();
    EXPECT_FALSE(indicator.IsWindowVisible()) << "posted values wait for the UI thread";
    // Both posts are handled in order, so the window ends up showing the later value, 3200.
    EXPECT_TRUE(WaitFor([&] { return indicator.IsWindowVisible() && indicator.Value() == 3200; }));
    EXPECT_EQ(ShownText(), "3200");

    // A value posted after the window is gone does nothing.
    indicator.DestroyWindow();
    std::thread late([&] { indicator.PostValue(800); });
    late.join();
    // Runs the event loop once so that any queued late post would be handled before the check.
    QApplication::processEvents();
    EXPECT_EQ(indicator.Value(), 3200);
}

}  // namespace
}  // namespace whisker::test
