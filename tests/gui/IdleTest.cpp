// An idle window costs nothing: no timer of the toolkit runs and no timer event reaches
// any object while nothing moves; the animation tick runs only while a control animates.
#include <QTimer>
#include <memory>

#include "GuiFixture.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/WindowSizing.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Progress.h"

namespace whisker::test {
namespace {

// Counts the timer events Qt delivers to any object of the process.
class TimerEventCounter : public QObject {
public:
    // Installing the filter on the application object makes Qt pass it the events of every object
    // in the process, so timers the test cannot reach are counted too. The destructor removes it,
    // so later tests are not counted.
    TimerEventCounter() { QApplication::instance()->installEventFilter(this); }
    ~TimerEventCounter() override { QApplication::instance()->removeEventFilter(this); }
    TimerEventCounter(const TimerEventCounter&) = delete;
    TimerEventCounter& operator=(const TimerEventCounter&) = delete;
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Timer)
            ++count;
        // Returning false hands each event on to its receiver, so counting never changes what the
        // code under test does.
        return false;
    }
};

// The QTimer objects under a window that are running, by name for the failure message.
std::vector<std::string> ActiveTimers(const DUI::MDialog& dialog) {
    std::vector<std::string> active;
    // findChildren searches the whole tree, so timers owned by nested controls are found as well.
    // Stopped timers are skipped because only a running one costs anything.
    for (const QTimer* timer : dialog.GetSafeHwnd()->findChildren<QTimer*>()) {
        if (timer->isActive())
            active.push_back(timer->objectName().toStdString() + " every " +
                             std::to_string(timer->interval()) + " ms");
    }
    return active;
}

// A control that only counts the ticks it receives.
struct TickCounter : DUI::MText {
    using MText::MText;
    int ticks = 0;
    // Each tick of the dialog's animation timer calls OnMTimer on the enrolled controls, so the
    // count shows whether this control was still enrolled.
    void OnMTimer() override { ++ticks; }
};

TEST(IdleMainWindowTest, ShownWindowSettlesWithoutTimers) {
    ScopedXdgHome home;
    SetApplicationName("Whisker");
    SetSupportedLanguages({kLcidEnglish, kLcidChineseSimplified});
    SetCurrentLanguage(kLcidEnglish);
    // Read once before the window is built, as the main window fixture also does before Create.
    ReadAppRegInt(kRegExitMode);
    ui::DeviceMainDlg window;
    window.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
    window.ShowWindow(DUI::kSwShow);
    // Let showing, laying out and painting finish.
    QTest::qWait(100);

    // After settling, the window's own tick and every QTimer below it must both be stopped.
    EXPECT_FALSE(window.IsAnimationTickRunning());
    EXPECT_THAT(ActiveTimers(window), ::testing::IsEmpty());
    // The counter is created only after the wait, so events from showing are not counted. The next
    // 300 ms of idleness must deliver no timer event anywhere in the process, including timers not
    // parented to the window.
    TimerEventCounter counter;
    QTest::qWait(300);
    EXPECT_EQ(counter.count, 0) << "timer events reached the idle window's process";

    // processEvents lets deferred deletions run before the next test uses the same application.
    window.DestroyWindow();
    QApplication::processEvents();
}

class AnimationTickTest : public GuiTest {};

TEST_F(AnimationTickTest, RunsFromTheFirstAnimatingControlUntilTheLastLeaves) {
    RecordingDialog& dialog = Open();
    // Sets the tick interval to 5 ms. Only enrolling a control may start the tick.
    dialog.SetMTimer(5);
    EXPECT_FALSE(dialog.IsAnimationTickRunning()) << "setting the interval alone must not start the tick";

    auto* first = new TickCounter(&dialog, 90, dialog.GetSafeHwnd());
    auto* second = new TickCounter(&dialog, 91, dialog.GetSafeHwnd());
    // The first enrolment starts the tick. The second enrolment, below, shares it: both controls
    // reach 2 ticks from the one timer.
    dialog.AddMTimer(first);
    EXPECT_TRUE(dialog.IsAnimationTickRunning());
    dialog.AddMTimer(second);
    ASSERT_TRUE(WaitFor([&] { return first->ticks >= 2 && second->ticks >= 2; }));

    // With one control removed the tick keeps running. The removed control's count stays frozen
    // while the other goes from at least 2 to at least 4.
    dialog.RemoveMTimer(first);
    EXPECT_TRUE(dialog.IsAnimationTickRunning()) << "one control still animates";
    const int firstTicks = first->ticks;
    ASSERT_TRUE(WaitFor([&] { return second->ticks >= 4; }));
    EXPECT_EQ(first->ticks, firstTicks);

    // Removing the last control stops the tick, and no QTimer under the dialog is left running.
    dialog.RemoveMTimer(second);
    EXPECT_FALSE(dialog.IsAnimationTickRunning());
    EXPECT_THAT(ActiveTimers(dialog), ::testing::IsEmpty());

    // Enrolling again starts it again, at the interval set before.
    dialog.AddMTimer(first);
    EXPECT_TRUE(dialog.IsAnimationTickRunning());
    ASSERT_TRUE(WaitFor([&] { return first->ticks >= firstTicks + 2; }));
    delete first;
    delete second;
}

TEST_F(AnimationTickTest, StopsWhenTheAnimatingControlEndsOrIsDeleted) {
    RecordingDialog& dialog = Open();
    // Each case ends a running bar in a different way, and both must stop the tick. A new id per
    // case keeps the second bar from reusing the first bar's id.
    const struct {
        const char* how;
        std::function<void(DUI::MProgress*)> end;
    } cases[] = {
        {"the bar stops running", [](DUI::MProgress* bar) { bar->SetRun(0, -1); }},
        {"the bar is deleted", [](DUI::MProgress* bar) { delete bar; }},
    };
    int id = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto* bar = Make<DUI::MProgress>("MProgress2", id++, QRect(0, 0, 100, 10));
        ASSERT_NE(bar, nullptr);
        // SetRun(1, -1) starts the bar running and, for the "MProgress2" kind, enrols it in the
        // tick. SetRun(0, -1) in the first case ends it.
        bar->SetRun(1, -1);
        EXPECT_TRUE(dialog.IsAnimationTickRunning());
        c.end(bar);
        EXPECT_FALSE(dialog.IsAnimationTickRunning());
    }
    // A bar without the running mode never starts the tick.
    auto* plain = Make<DUI::MProgress>("MProgress", id, QRect(0, 20, 100, 10));
    // The same call on a plain "MProgress" bar must leave the tick stopped.
    plain->SetRun(1, -1);
    EXPECT_FALSE(dialog.IsAnimationTickRunning());
}

TEST_F(AnimationTickTest, AControlMayEndItsWindowFromItsOwnTick) {
    RecordingDialog& dialog = Open();
    // Ender destroys its own window from inside its tick callback. The tick loop must survive that
    // and never call the control again.
    struct Ender : DUI::MText {
        using MText::MText;
        int* ticks = nullptr;
        void OnMTimer() override {
            ++*ticks;
            GetOwner()->DestroyWindow();
        }
    };
    int ticks = 0;
    auto* ender = new Ender(&dialog, 90, dialog.GetSafeHwnd());
    ender->ticks = &ticks;
    dialog.AddMTimer(ender);
    ASSERT_TRUE(WaitFor([&] { return ticks > 0; }));
    EXPECT_FALSE(dialog.IsAnimationTickRunning());
    QTest::qWait(50);
    // One tick only: after the window was destroyed during the first tick, 50 ms more brought no
    // further call.
    EXPECT_EQ(ticks, 1);
}

}  // namespace
}  // namespace whisker::test
