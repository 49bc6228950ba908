// The dialog base: order of the slots, controls by class name, modal results, posted
// messages from other threads, timers, placement at the window's scale and resizing.
#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <thread>

#include "GuiFixture.h"
#include "app/AppIdentity.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ControlFactory.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Page.h"
#include "ui/toolkit/Popups.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

using ::testing::ElementsAre;

// No SetUp is added, so each test calls Open itself, passing the controls to build and, where
// needed, a window size. The default size, 1300x788, is the design size that the scale tests
// divide by.
class DialogTest : public GuiTest {};

TEST_F(DialogTest, CreateRunsInitDialogThenBuildsAndPlacesControls) {
    // The callback runs inside InitUI, so the control it makes exists before the first UISize
    // places it.
    RecordingDialog& dialog = Open([](RecordingDialog& d) {
        // Controls made in InitUI exist before the first UISize places them.
        EXPECT_NE(d.CreateControl("MText", 1, QRect(10, 10, 100, 20), "hello"), nullptr);
    });
    EXPECT_THAT(dialog.calls, ElementsAre("OnCreate", "OnInitDialog", "InitUI 1300x788", "UISize 1300x788"));
    // A dialog that already has a window refuses a second Create.
    EXPECT_FALSE(dialog.Create(nullptr, "again", 0, 0, QRect(0, 0, 10, 10)));
}

TEST_F(DialogTest, EveryKnownClassNameMakesAControlAddressedById) {
    RecordingDialog& dialog = Open();
    int id = 100;
    for (const std::string& name : DUI::KnownClassNames()) {
        DUI::MControl* control = dialog.CreateControl(name, id, QRect(0, 0, 50, 20), {});
        ASSERT_NE(control, nullptr) << name;
        EXPECT_EQ(dialog.GetControl(id), control) << name;
        EXPECT_EQ(control->GetClassName(), name);
        // Stable object names let tests and accessibility tools find every control.
        EXPECT_EQ(control->objectName().toStdString(), name + "_" + std::to_string(id));
        ++id;
    }
    // The factory knows 35 names, so adding a class to it also changes this count.
    EXPECT_EQ(DUI::KnownClassNames().size(), 35u);
}

// An id stays in use once taken, whatever the class. Because the refused CreateArea for "MButton"
// did not take id 3, "CRoundArea" can use it next.
TEST_F(DialogTest, UnknownClassesDuplicateIdsAndNonAreasAreRefused) {
    RecordingDialog& dialog = Open();
    EXPECT_EQ(dialog.CreateControl("NoSuchControl", 1, QRect(), {}), nullptr);
    ASSERT_NE(dialog.CreateControl("MText", 2, QRect(), {}), nullptr);
    EXPECT_EQ(dialog.CreateControl("MButton", 2, QRect(), {}), nullptr);
    EXPECT_EQ(dialog.CreateArea("MButton", 3, QRect(), {}), nullptr);
    EXPECT_NE(dialog.CreateArea("CRoundArea", 3, QRect(), {}), nullptr);
    EXPECT_EQ(dialog.GetControl(99), nullptr);
}

TEST_F(DialogTest, ModalRunReturnsTheCodeItWasEndedWith) {
    struct Case {
        const char* how;
        std::function<void(RecordingDialog&)> end;
        int expected;
    };
    // OK gives 1, and Cancel, Escape and a window-manager close all give 2. EndModal passes any
    // code through, and destroying the window during the run gives 0.
    const Case cases[] = {
        {"DoOK", [](RecordingDialog& d) { d.DoOK(); }, 1},
        {"DoCancel", [](RecordingDialog& d) { d.DoCancel(); }, 2},
        {"Escape key", [](RecordingDialog& d) { QTest::keyClick(d.GetSafeHwnd(), Qt::Key_Escape); }, 2},
        {"window manager close", [](RecordingDialog& d) { d.GetSafeHwnd()->close(); }, 2},
        {"EndModal(7)", [](RecordingDialog& d) { d.EndModal(7); }, 7},
        {"destroyed", [](RecordingDialog& d) { d.DestroyWindow(); }, 0},
    };
    for (const Case& c : cases) {
        RecordingDialog dialog;
        dialog.Create(nullptr, "Modal", DUI::kWsPopup, 0, QRect(0, 0, 300, 200));
        // ShowModal blocks in its own loop, so the ending action is queued with a zero timer to
        // run from inside that loop.
        QTimer::singleShot(0, [&] { c.end(dialog); });
        EXPECT_EQ(dialog.ShowModal(), c.expected) << c.how;
        // After ShowModal returns, by any of the six routes, the dialog no longer counts as modal.
        EXPECT_FALSE(dialog.IsModal()) << c.how;
    }
}

TEST_F(DialogTest, NestedModalDialogAnswersBeforeItsOwner) {
    RecordingDialog& owner = Open();
    RecordingDialog box;
    box.Create(&owner, "MessageBox", DUI::kWsPopup, 0, QRect(0, 0, 200, 100));
    int inner = -1;
    // This runs inside the owner's modal loop. It queues the box's OK, then blocks in the box's
    // own loop, and only after that returns 1 does it cancel the owner.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] { box.DoOK(); });
        inner = box.ShowModal();
        owner.DoCancel();
    });
    EXPECT_EQ(owner.ShowModal(), 2);
    EXPECT_EQ(inner, 1);
    // After its modal run ends with OK, the box is no longer shown.
    EXPECT_FALSE(box.IsWindowVisible());
}

TEST_F(DialogTest, MessagesPostedFromOtherThreadsArriveOnTheUiThreadInOrder) {
    RecordingDialog& dialog = Open();
    constexpr int kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each of the four threads posts 200 messages with id 2000 + t and wParam 0 to 199.
        threads.emplace_back([&dialog, t] {
            for (int i = 0; i < kPerThread; ++i)
                dialog.PostMessage(2000 + t, i, t);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // All 800 messages must arrive. messageOffThread must still be false, meaning no message was
    // handled away from the UI thread.
    ASSERT_TRUE(WaitFor([&] { return dialog.messages.size() == 4u * kPerThread; }));
    EXPECT_FALSE(dialog.messageOffThread);
    // Each thread's messages keep their order.
    std::vector<int> next(4, 0);
    for (const Notice& message : dialog.messages) {
        const int t = message.id - 2000;
        EXPECT_EQ(message.wParam, next[static_cast<std::size_t>(t)]++);
    }
}

TEST_F(DialogTest, PosterOutlivingItsDialogDeliversNothing) {
    auto dialog = std::make_unique<RecordingDialog>();
    dialog->Create(nullptr, "Short", DUI::kWsPopup, 0, QRect(0, 0, 100, 100));
    // The poster is a value copied into the worker. It keeps posting after the dialog is gone, and
    // the test passes as long as nothing crashes.
    const DUI::WindowPoster poster = dialog->GetPoster();
    std::thread worker([poster] {
        for (int i = 0; i < 100; ++i)
            poster.Post(3000, i, 0);
    });
    worker.join();
    dialog.reset();  // with its messages still queued
    poster.Post(3001, 0, 0);
    QTest::qWait(20);  // would crash on a dangling dialog
    SUCCEED();
}

// A message posted before DestroyWindow must be dropped and must not reach the handler, so the
// record stays empty even after a 20 ms wait.
TEST_F(DialogTest, DestroyedWindowTakesNoMoreMessages) {
    RecordingDialog dialog;
    dialog.Create(nullptr, "Short", DUI::kWsPopup, 0, QRect(0, 0, 100, 100));
    dialog.PostMessage(3000, 0, 0);
    // Its controls are gone with it: a late message must not reach handlers that use them.
    dialog.DestroyWindow();
    QTest::qWait(20);
    EXPECT_TRUE(dialog.messages.empty());
}

TEST_F(DialogTest, WindowCloseMessageHidesAModelessWindow) {
    RecordingDialog& dialog = Open();
    ASSERT_TRUE(dialog.IsWindowVisible());
    // The close message is posted and handled later, so WaitFor polls until the window is hidden.
    dialog.PostMessage(DUI::kWmClose, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return !dialog.IsWindowVisible(); }));
}

TEST_F(DialogTest, TimersTickUntilKilledAndRestartWhenSetAgain) {
    RecordingDialog& dialog = Open();
    // Both timers tick every 5 ms. Only timer 7 is killed, so timer 8 shows that the others keep
    // running.
    dialog.SetTimer(7, 5);
    dialog.SetTimer(8, 5);
    ASSERT_TRUE(WaitFor([&] { return std::count(dialog.timers.begin(), dialog.timers.end(), 7) >= 3; }));
    dialog.KillTimer(7);
    EXPECT_FALSE(dialog.HasTimer(7));
    EXPECT_TRUE(dialog.HasTimer(8));
    // Processing events here flushes any tick of timer 7 that was already queued, so the count
    // taken next is final.
    QApplication::processEvents();
    const auto sevens = std::count(dialog.timers.begin(), dialog.timers.end(), 7);
    QTest::qWait(40);
    EXPECT_EQ(std::count(dialog.timers.begin(), dialog.timers.end(), 7), sevens);
    EXPECT_GT(std::count(dialog.timers.begin(), dialog.timers.end(), 8), 3);
}

TEST_F(DialogTest, AnimationTickDrivesOnlyEnrolledControls) {
    RecordingDialog& dialog = Open();
    auto* running = Make<DUI::MProgress>("MProgress2", 1, QRect(0, 0, 100, 10));
    auto* idle = Make<DUI::MProgress>("MProgress2", 2, QRect(0, 20, 100, 10));
    // Counts each animation tick the dialog delivers to it. Its id, 90, is not looked up anywhere
    // in this test.
    struct Counter : DUI::MText {
        using MText::MText;
        int ticks = 0;
        void OnMTimer() override { ++ticks; }
    };
    auto* counter = new Counter(&dialog, 90, dialog.GetSafeHwnd());
    // The counter is enrolled by hand. The running progress bar is expected to be driven after
    // SetRun and the idle one not, which is what IsRunning checks.
    dialog.AddMTimer(counter);
    running->SetRun(1, -1);
    dialog.SetMTimer(5);
    ASSERT_TRUE(WaitFor([&] { return counter->ticks >= 3; }));
    EXPECT_TRUE(running->IsRunning());
    EXPECT_FALSE(idle->IsRunning());
    // After removal the count must stay fixed for 30 ms, so no tick reaches a control that has
    // left the list.
    dialog.RemoveMTimer(counter);
    const int ticks = counter->ticks;
    QTest::qWait(30);
    EXPECT_EQ(counter->ticks, ticks);
    delete counter;
}

TEST_F(DialogTest, ControlsFollowTheWindowSizeProportionally) {
    RecordingDialog& dialog = Open([](RecordingDialog& d) {
        DUI::MControl* area = d.CreateArea("CArea", 1, QRect(100, 100, 400, 200), {});
        // The child's rectangle is given in window design coordinates, while geometry() is
        // relative to the area. (150, 120) minus the area's (100, 100) gives (50, 20), which is
        // then scaled.
        d.CreateControl("MText", 2, QRect(150, 120, 100, 30), "inside", area);
        d.CreateControl("MButton", 3, QRect(1200, 700, 100, 88), "corner");
    });
    // At 2600x1576 the scale is 2, so every design rectangle doubles. At 650x394 it is 0.5: the
    // corner button (1200, 700, 100, 88) becomes (600, 350, 50, 44).
    const struct {
        QSize window;
        QRect area, inside, corner;
    } cases[] = {
        {{1300, 788}, {100, 100, 400, 200}, {50, 20, 100, 30}, {1200, 700, 100, 88}},
        {{2600, 1576}, {200, 200, 800, 400}, {100, 40, 200, 60}, {2400, 1400, 200, 176}},
        {{650, 394}, {50, 50, 200, 100}, {25, 10, 50, 15}, {600, 350, 50, 44}},
    };
    for (const auto& c : cases) {
        dialog.GetSafeHwnd()->resize(c.window);
        QApplication::processEvents();
        EXPECT_EQ(dialog.GetControl(1)->geometry(), c.area) << c.window.width();
        EXPECT_EQ(dialog.GetControl(2)->geometry(), c.inside) << c.window.width();
        EXPECT_EQ(dialog.GetControl(3)->geometry(), c.corner) << c.window.width();
        // The scale is the height over the design height 788. For example, 394 / 788 = 0.5.
        EXPECT_DOUBLE_EQ(dialog.GetScale(), c.window.height() / 788.0);
    }
    // The last placement went through UISize with the new client size.
    EXPECT_EQ(dialog.calls.back(), "UISize 650x394");
}

TEST_F(DialogTest, ContentKeepsItsProportionsCentredInAWindowOfOtherProportions) {
    RecordingDialog& dialog = Open([](RecordingDialog& d) {
        d.CreateControl("MText", 1, QRect(0, 0, 1300, 64), "caption");
        d.CreateControl("MButton", 2, QRect(1200, 700, 100, 88), "corner");
    });
    // The scale is the smaller of width / 1300 and height / 788, and the content is centred in the
    // leftover space. At 1366x768 that is 768 / 788, the content is 1267 wide, and it starts at
    // (1366 − 1267) / 2 = 49.
    const struct {
        QSize window;
        double scale;
        QRect content, caption, corner;
    } cases[] = {
        // A laptop screen, maximised: the height decides; bands left and right.
        {{1366, 768}, 768 / 788.0, {49, 0, 1267, 768}, {49, 0, 1267, 62}, {1219, 682, 97, 86}},
        // Taller than the design: the width decides; bands above and below.
        {{1300, 1000}, 1.0, {0, 106, 1300, 788}, {0, 106, 1300, 64}, {1200, 806, 100, 88}},
        {{2600, 1576}, 2.0, {0, 0, 2600, 1576}, {0, 0, 2600, 128}, {2400, 1400, 200, 176}},
    };
    for (const auto& c : cases) {
        dialog.GetSafeHwnd()->resize(c.window);
        QApplication::processEvents();
        EXPECT_DOUBLE_EQ(dialog.GetScale(), c.scale) << c.window.width();
        // Width and height share one scale, so the content keeps its design proportions.
        EXPECT_DOUBLE_EQ(dialog.GetScaleX(), c.scale) << c.window.width();
        EXPECT_EQ(dialog.GetContentRect(), c.content) << c.window.width();
        EXPECT_EQ(dialog.GetControl(1)->geometry(), c.caption) << c.window.width();
        EXPECT_EQ(dialog.GetControl(2)->geometry(), c.corner) << c.window.width();
    }
    // The caption band ends where the content's caption does (the band above drags too).
    dialog.SetCaptionHeight(64);
    dialog.GetSafeHwnd()->resize(1300, 1000);
    QApplication::processEvents();
    // The content starts at y = 106, so a 64-high caption ends at 170. y = 50 and y = 160 drag the
    // window, and y = 180 is client area.
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(600, 50)), DUI::kHtCaption);
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(600, 160)), DUI::kHtCaption);
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(600, 180)), DUI::kHtClient);
}

TEST_F(DialogTest, AClickOnAScaledWindowReachesTheControlDrawnThere) {
    RecordingDialog& dialog = Open([](RecordingDialog& d) {
        d.CreateControl("MButton", 1, QRect(100, 100, 60, 40), "first");
        d.CreateControl("MButton", 2, QRect(162, 100, 60, 40), "second");
    });
    QWidget* window = dialog.GetSafeHwnd();
    window->resize(1366, 768);
    QApplication::processEvents();
    // Design point (190, 120), in the second button, scaled and moved into the content.
    const double scale = 768 / 788.0;
    // With the content offset by 49 and a scale of 768 / 788, the point comes to (49 + 185, 116).
    // It lies inside the second button as drawn.
    const QPoint point(49 + static_cast<int>(190 * scale), static_cast<int>(120 * scale));
    QWidget* hit = window->childAt(point);
    ASSERT_NE(hit, nullptr);
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(window, point));
    // Exactly one notice arrives, from the second button, so the first button was not hit.
    EXPECT_THAT(dialog.notices, ElementsAre(Notice{2, DUI::kNotifyClick, 0, 0}));
    // Assistive technology reads the rectangle drawn and finds the same control there.
    QAccessibleInterface* second = QAccessible::queryAccessibleInterface(dialog.GetControl(2));
    // Each design value is scaled and rounded: 162 → 158, 100 → 97, 60 → 58 and 40 → 39.
    const QRect drawn(window->mapToGlobal(QPoint(49 + 158, 97)), QSize(58, 39));  // (162, 100, 60, 40) scaled
    EXPECT_EQ(second->rect(), drawn);
    // The window's accessible child at the centre of the drawn rectangle must be the same
    // interface as the second button's.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(window)->childAt(drawn.center().x(), drawn.center().y()),
              second);
}

TEST_F(DialogTest, ADialogOverAScaledWindowOpensOnThatWindowsScale) {
    RecordingDialog& window = Open();
    window.GetSafeHwnd()->resize(650, 394);
    QApplication::processEvents();
    RecordingDialog over;
    // buildUI is set before Create so that the button is made during creation, on the owner's
    // scale.
    over.buildUI = [](RecordingDialog& d) { d.CreateControl("MButton", 1, QRect(100, 120, 200, 60), "OK"); };
    ASSERT_TRUE(over.Create(&window, "Over", DUI::kWsPopup, 0, QRect(0, 0, 400, 240)));
    // The owner is at 650x394, a scale of 0.5, so the 400x240 design opens at 200x120 and the
    // button's rectangle halves.
    EXPECT_EQ(over.GetSafeHwnd()->size(), QSize(200, 120));
    EXPECT_DOUBLE_EQ(over.GetScale(), 0.5);
    EXPECT_EQ(over.GetControl(1)->geometry(), QRect(50, 60, 100, 30));
    over.DestroyWindow();
}

TEST_F(DialogTest, AResizableWindowIsResizedFromEveryEdgeAndCorner) {
    const QRect start(100, 100, 400, 300);
    const struct {
        QPoint press;  // in the window
        int hit;
        // Dragging a left or top edge moves that edge by +30 or +20 and shrinks the size by the
        // same amount. A right or bottom edge grows it. Corners combine both.
        QRect after;  // dragged by (+30, +20)
    } cases[] = {
        {{0, 150}, DUI::kHtLeft, {130, 100, 370, 300}},
        {{399, 150}, DUI::kHtRight, {100, 100, 430, 300}},
        {{200, 0}, DUI::kHtTop, {100, 120, 400, 280}},
        {{200, 299}, DUI::kHtBottom, {100, 100, 400, 320}},
        {{2, 2}, DUI::kHtTopLeft, {130, 120, 370, 280}},
        {{397, 2}, DUI::kHtTopRight, {100, 120, 430, 280}},
        {{2, 297}, DUI::kHtBottomLeft, {130, 100, 370, 320}},
        {{397, 297}, DUI::kHtBottomRight, {100, 100, 430, 320}},
    };
    RecordingDialog& dialog = Open({}, start.size());
    dialog.SetCaptionHeight(40);
    QWidget* window = dialog.GetSafeHwnd();
    // Until SetResizable, an edge point is plain client area.
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(0, 150)), DUI::kHtClient) << "not resizable yet";
    dialog.SetResizable(QSize(300, 200));
    for (const auto& c : cases) {
        // The geometry is reset before each case so every drag starts from the same 400x300
        // window.
        window->setGeometry(start);
        QApplication::processEvents();
        EXPECT_EQ(dialog.OnNcHitTest(c.press), c.hit) << c.hit;
        QTest::mousePress(window, Qt::LeftButton, {}, c.press);
        QTest::mouseMove(window, c.press + QPoint(30, 20));
        QTest::mouseRelease(window, Qt::LeftButton, {}, c.press + QPoint(30, 20));
        EXPECT_EQ(window->geometry(), c.after) << c.hit;
    }
    // Never below the minimum, whichever way the pointer goes.
    window->setGeometry(start);
    // Dragging the left edge to x = 300 would leave the window 100 wide. The minimum width of 300
    // stops the left edge at 200, and the right edge stays at 500.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(0, 150));
    QTest::mouseMove(window, QPoint(300, 150));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(300, 150));
    EXPECT_EQ(window->geometry(), QRect(200, 100, 300, 300));
    // A maximised window has no edges to pull.
    window->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(0, 150)), DUI::kHtClient);
}

TEST_F(DialogTest, TabMovesTheFocusThroughControlsInCreationOrder) {
    RecordingDialog& dialog = Open([](RecordingDialog& d) {
        d.CreateControl("MEdit", 1, QRect(10, 10, 200, 30), {});
        d.CreateControl("MButton", 2, QRect(10, 50, 200, 30), "OK");
        d.CreateControl("MText", 3, QRect(10, 90, 200, 30), "label");  // never takes the focus
        d.CreateControl("MEdit", 4, QRect(10, 130, 200, 30), {});
    });
    QWidget* window = dialog.GetSafeHwnd();
    window->activateWindow();
    dialog.SetFocusControl(1);
    auto* first = dialog.GetControlAs<DUI::MEdit>(1);
    ASSERT_TRUE(WaitFor([&] { return first->Editor()->hasFocus(); }));
    // Tab goes from the first edit to the button, which takes focus itself. The next Tab passes
    // over the label and lands on the last MEdit's inner editor, not on the MEdit widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), dialog.GetControl(2));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(),
              static_cast<QWidget*>(dialog.GetControlAs<DUI::MEdit>(4)->Editor()));
    // Leaving the first edit and entering the last told the dialog.
    EXPECT_THAT(dialog.CodesOf(1), ElementsAre(DUI::kNotifySetFocus, DUI::kNotifyKillFocus));
    EXPECT_THAT(dialog.CodesOf(4), ElementsAre(DUI::kNotifySetFocus));
}

TEST_F(DialogTest, ControlDestroyingItsDialogFromItsHandlerIsSafe) {
    // The base handler records the notice before DestroyWindow, so the click is still counted
    // once.
    struct SelfClosing : RecordingDialog {
        int OnMessage(int id, int code, DUI::WPARAM w, DUI::LPARAM l) override {
            RecordingDialog::OnMessage(id, code, w, l);
            DestroyWindow();
            return 1;
        }
    } dialog;
    dialog.Create(nullptr, "SelfClosing", DUI::kWsPopup, 0, QRect(0, 0, 300, 200));
    dialog.ShowWindow(DUI::kSwShow);
    auto* button = dialog.CreateControl("MButton", 5, QRect(10, 10, 100, 40), "Close");
    QTest::mouseClick(button, Qt::LeftButton);
    // The window is gone as soon as the click's handler returns, and exactly one notice was
    // recorded.
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);
    EXPECT_EQ(dialog.notices.size(), 1u);
    QApplication::processEvents();  // the deferred deletion runs here
}

TEST_F(DialogTest, FindWindowLooksUpLiveDialogsByName) {
    RecordingDialog& dialog = Open();
    // The lookup finds the dialog that Open created under the name "TestDialog". After
    // DestroyWindow the same name finds nothing.
    EXPECT_EQ(DUI::MDialog::FindWindow("TestDialog"), &dialog);
    EXPECT_EQ(DUI::MDialog::FindWindow("Nobody"), nullptr);
    dialog.DestroyWindow();
    EXPECT_EQ(DUI::MDialog::FindWindow("TestDialog"), nullptr);
}

TEST_F(DialogTest, StylesChooseTheKindOfWindow) {
    const struct {
        uint32_t style, exStyle;
        Qt::WindowType flag;
        // The popup style maps to frameless, the tool-window extended style to Qt::Tool, and
        // topmost to stays-on-top. Only the layered style asks for a translucent background.
        bool translucent;
    } cases[] = {
        {DUI::kWsPopup, 0, Qt::FramelessWindowHint, false},
        {DUI::kWsPopup, DUI::kWsExToolWindow, Qt::Tool, false},
        {0, DUI::kWsExTopmost, Qt::WindowStaysOnTopHint, false},
        {DUI::kWsPopup, DUI::kWsExLayered, Qt::FramelessWindowHint, true},
    };
    for (const auto& c : cases) {
        RecordingDialog dialog;
        dialog.Create(nullptr, "Styled", c.style, c.exStyle, QRect(0, 0, 200, 100));
        EXPECT_TRUE(dialog.GetSafeHwnd()->windowFlags().testFlag(c.flag)) << c.style << " " << c.exStyle;
        EXPECT_EQ(dialog.GetSafeHwnd()->testAttribute(Qt::WA_TranslucentBackground), c.translucent);
    }
    RecordingDialog& dialog = Open();
    // In Qt, changing window flags hides a visible widget, so this check requires SetTopMost to
    // leave the window shown.
    dialog.SetTopMost(true);
    EXPECT_TRUE(dialog.GetSafeHwnd()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(dialog.IsWindowVisible());  // changing the flag keeps it shown
}

TEST_F(DialogTest, FramelessWindowIsDraggedByItsCaptionBand) {
    RecordingDialog& dialog = Open({}, QSize(400, 300));
    dialog.SetCaptionHeight(40);
    QWidget* window = dialog.GetSafeHwnd();
    window->move(100, 100);
    // The band is 40 high, so y = 39 drags the window and y = 41 is client area.
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(200, 39)), DUI::kHtCaption);
    EXPECT_EQ(dialog.OnNcHitTest(QPoint(200, 41)), DUI::kHtClient);
    // Below the band nothing moves.
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 200));
    QTest::mouseMove(window, QPoint(90, 230));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(90, 230));
    EXPECT_EQ(window->pos(), QPoint(100, 100));
    QTest::mousePress(window, Qt::LeftButton, {}, QPoint(50, 10));
    QTest::mouseMove(window, QPoint(80, 30));
    QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(80, 30));
    // A drag from (50, 10) to (80, 30) in the band moves the window by (30, 20), from (100, 100)
    // to (130, 120).
    EXPECT_EQ(window->pos(), QPoint(130, 120));
}

TEST_F(DialogTest, TypedCreationMakesTheKindWithItsArgumentsAndRefusesUsedIds) {
    RecordingDialog& dialog = Open();
    DUI::MTabCtrl* tabs = dialog.Create<DUI::MTabCtrl>(1, QRect(0, 0, 100, 300));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(dialog.GetControl(1), tabs);
    EXPECT_EQ(tabs->GetClassName(), "MTabCtrl");
    // Arguments after the rectangle go to the control's constructor. Here they choose the button's
    // look, which GetLook reads back.
    auto* button = dialog.Create<DUI::MButton>(2, QRect(0, 0, 40, 40), DUI::MButton::Look::Image);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLook(), DUI::MButton::Look::Image);
    // Id 2 is taken by the button, so the typed form refuses it just as CreateControl does.
    EXPECT_EQ(dialog.Create<DUI::MText>(2, QRect()), nullptr) << "id 2 is in use";
    auto* area = dialog.Create<DUI::CArea>(3, QRect(100, 100, 200, 200), true);
    // CreateIn puts the new control under the given area, which becomes its parent widget.
    auto* inside = dialog.CreateIn<DUI::MText>(area, 4, QRect(110, 110, 50, 20));
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(inside->parentWidget(), area);
}

// A page that records what the window asked of it.
class RecordingPage : public DUI::Page {
public:
    using DUI::Page::Page;
    // Counts Build calls. The page test expects exactly one across two shows.
    int builds = 0;
    // Counts OnShown calls, one for each Show.
    int shows = 0;
    // Ids of the notifications the page received, in order.
    std::vector<int> notified;
    // Holds what creating id 70 returned. Id 70 lies outside the page's range, so the test expects
    // null.
    DUI::MText* outsider = nullptr;

    int OnNotify(int id, int, DUI::WPARAM, DUI::LPARAM) override {
        notified.push_back(id);
        return 1;
    }
    // result is set to 7 for every message, but the call claims only message 2000.
    bool OnWindowMessage(unsigned message, DUI::WPARAM, DUI::LPARAM, intptr_t& result) override {
        result = 7;
        return message == 2000;
    }

private:
    // Private, so only the Page base calls it. In this test that happens once, on the first Show.
    void Build() override {
        ++builds;
        // Rectangles are relative to the page.
        Create<DUI::MText>(61, QRect(10, 20, 100, 30));
        outsider = Create<DUI::MText>(70, QRect(0, 0, 10, 10));
    }
    void OnShown() override { ++shows; }
};

TEST_F(DialogTest, APageIsBuiltOnceWhenFirstShownAndOnlyInItsIdRange) {
    RecordingDialog& dialog = Open();
    // The layout with id 50 is the page's host area, at (200, 100). It is hidden until the page is
    // shown.
    dialog.Create<DUI::MTabLayout>(50, QRect(200, 100, 400, 300))->SetVisible(false);
    // The page is hosted by area 50 and owns ids 60 to 69, both ends included.
    RecordingPage page(dialog, 50, DUI::IdRange{60, 69});
    EXPECT_FALSE(page.IsBuilt());
    EXPECT_EQ(dialog.GetControl(61), nullptr) << "nothing made before the page is shown";

    page.Show();
    page.Hide();
    page.Show();
    EXPECT_EQ(page.builds, 1);
    EXPECT_EQ(page.shows, 2);
    EXPECT_TRUE(page.IsShown());
    ASSERT_NE(dialog.GetControl(61), nullptr);
    // Page-relative (10, 20) plus the host's (200, 100) gives (210, 120).
    EXPECT_EQ(dialog.GetControl(61)->GetRect(), QRect(210, 120, 100, 30));
    EXPECT_EQ(page.outsider, nullptr) << "70 is not the page's id";
    // The host area's own id counts as the page's, alongside the range 60 to 69.
    EXPECT_TRUE(page.Owns(50));
    EXPECT_TRUE(page.Owns(69));
    EXPECT_FALSE(page.Owns(70));
    intptr_t result = 0;
    EXPECT_TRUE(page.OnWindowMessage(2000, 0, 0, result));
    EXPECT_EQ(result, 7);
}

TEST_F(DialogTest, EndingPopupsClosesOrHidesEachAsItAsked) {
    RecordingDialog& owner = Open();
    struct Case {
        DUI::PopupEnd how;
        bool modal;
        int expectedResult;  // of the modal run; -1 when not modal
    };
    // A modal popup that is closed ends with 2, like a cancel. A modeless one that is closed or
    // hidden ends up not visible.
    for (const Case& c : {Case{DUI::PopupEnd::kClose, true, 2}, Case{DUI::PopupEnd::kClose, false, -1},
                          Case{DUI::PopupEnd::kHide, false, -1}}) {
        RecordingDialog popup;
        ASSERT_TRUE(popup.Create(&owner, "popup", DUI::kWsPopup, 0, QRect(0, 0, 100, 100)));
        popup.SetPopupEnd(c.how);
        popup.ShowWindow(DUI::kSwShow);
        if (c.modal) {
            // EndAll is queued so that it runs inside the popup's modal loop.
            QTimer::singleShot(0, [] { DUI::Popups::EndAll(); });
            EXPECT_EQ(popup.ShowModal(), c.expectedResult) << "a modal popup ends as cancelled";
        } else {
            DUI::Popups::EndAll();
            QApplication::processEvents();
            EXPECT_FALSE(popup.IsWindowVisible());
        }
        // Each popup is destroyed in turn, and the final check expects the popup list to be empty.
        popup.DestroyWindow();
    }
    EXPECT_EQ(DUI::Popups::Count(), 0u) << "a destroyed popup is no longer listed";
}

TEST(ManagerTest, ApplicationNameAndThemeAreTheCoresOwn) {
    const std::string before = ApplicationName();
    // The name given to the device is also the application name that ApplicationName reads back.
    DUI::Manager::SetDeviceName("Whisker Pro");
    // The lock, the registry branch and the data folder follow the same name.
    EXPECT_EQ(ApplicationName(), "Whisker Pro");
    EXPECT_EQ(DUI::Manager::GetDeviceName(), "Whisker Pro");
    // The Manager's theme must match ThemeName, the same source that other code reads.
    EXPECT_EQ(DUI::Manager::GetTheme(), ThemeName());
    // The name is shared by the whole process, so it is restored for the tests that run after this
    // one.
    SetApplicationName(before);
}

}  // namespace
}  // namespace whisker::test
