// The keyboard capture on Qt's own key events: what a field takes while it has the focus
// in the active window, and that it takes nothing otherwise.
#include "ui/input/KeyCapture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace whisker::input {
namespace {

// Fixture with one window holding two line edits; before each test the window is active and field_
// has the focus, and every key a capture hands to Recorder is appended to taken_.
class KeyCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every widget is parented to window_, so the window owns the layout and both fields;
        // field_ and other_ stay valid until window_ is destroyed with the fixture.
        auto* layout = new QVBoxLayout(&window_);
        field_ = new QLineEdit(&window_);
        other_ = new QLineEdit(&window_);
        layout->addWidget(field_);
        layout->addWidget(other_);
        window_.show();
        window_.activateWindow();
        // Activation is asynchronous, and the focus checks below can only pass once the window is
        // really active, so the setup waits for it first.
        ASSERT_TRUE(WaitFor([&] { return window_.isActiveWindow(); }));
        // MouseFocusReason gives the focus as a click would.
        field_->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return field_->hasFocus(); }));
    }

    // Polls up to 400 times with 5 ms waits that also process events, about two seconds in all;
    // the result is a final check, so a condition met on the last round still counts.
    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }
    // Sends one key event to the field as the keyboard delivers it; true when the field
    // (or a filter on it) used it.
    bool Send(QEvent::Type type, int qtKey, quint32 scanCode, Qt::KeyboardModifiers modifiers = {},
              bool autoRepeat = false) {
        // The scan code is what tells keys apart here: right Shift is 62 while the table's plain
        // keys use other codes; no native virtual key, native modifiers or text are given.
        QKeyEvent event(type, qtKey, modifiers, scanCode, 0, 0, QString(), autoRepeat);
        QApplication::sendEvent(field_, &event);
        return event.isAccepted();
    }
    void Press(int qtKey, quint32 scanCode, Qt::KeyboardModifiers modifiers = {}) {
        // Press and release share the same modifiers; with default options only the press is
        // expected to reach the handler, which is why the table test asserts exactly one key per
        // Press.
        Send(QEvent::KeyPress, qtKey, scanCode, modifiers);
        Send(QEvent::KeyRelease, qtKey, scanCode, modifiers);
    }
    KeyCapture::Handler Recorder() {
        // The handler captures `this`, so a capture using it must not outlive the fixture.
        return [this](const CapturedKey& key) { taken_.push_back(key); };
    }

    QWidget window_;
    QLineEdit* field_ = nullptr;
    QLineEdit* other_ = nullptr;
    std::vector<CapturedKey> taken_;
};

TEST_F(KeyCaptureTest, TakesTheKeysOfTheFocusedFieldWithTheirCodesAndNames) {
    // One row is a key as Qt reports it, plus the code, name and held modifiers the capture must
    // report for it.
    struct Case {
        const char* what;
        int qtKey;
        quint32 scanCode;
        Qt::KeyboardModifiers modifiers;
        int code;
        const char* name;
        // Order is ctrl, win, alt, shift; an empty brace means none held.
        Modifiers held;  // ctrl, win, alt, shift
    };
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Keypad 9 shows why codes and names are separate: scan code 81 arrives as Key_PageUp with Num
    // Lock off and Key_9 with it on, the code stays 0x69 in both, only the name changes.
    const Case cases[] = {
        // A modifier key is not a modifier of itself (Qt leaves its own flag out).
        {"right Shift", Qt::Key_Shift, 62, Qt::ShiftModifier, 0xA1, "RShift", {}},
        {"keypad 9, Num Lock off", Qt::Key_PageUp, 81, Qt::KeypadModifier, 0x69, "Page Up", {}},
        {"keypad 9, Num Lock on", Qt::Key_9, 81, Qt::KeypadModifier, 0x69, "Num 9", {}},
        {"keypad Enter", Qt::Key_Enter, 104, Qt::KeypadModifier, 0x6C, "Num Enter", {}},
        {"main Enter", Qt::Key_Return, 36, {}, 0x0D, "Enter", {}},
        {"right Ctrl", Qt::Key_Control, 105, Qt::ControlModifier, 0xA3, "RCtrl", {}},
        {"A with Ctrl held", Qt::Key_A, 38, Qt::ControlModifier, 0x41, "A", {true, false, false, false}},
        // The whole shortcut: the key and every modifier held for it.
        {"Ctrl+Shift+F5", Qt::Key_F5, 71, ctrlShift, 0x74, "F5", {true, false, false, true}},
        {"Super+Alt+D",
         Qt::Key_D,
         40,
         Qt::MetaModifier | Qt::AltModifier,
         0x44,
         "D",
         {false, true, true, false}},
        // Shift makes "!" of the 1 key; the key is named by its cap.
        {"Ctrl+Shift+1", Qt::Key_Exclam, 10, ctrlShift, 0x31, "1", {true, false, false, true}},
    };
    // One capture with default options serves every row; taken_ is emptied per row instead.
    KeyCapture capture(field_, Recorder());
    for (const Case& c : cases) {
        taken_.clear();
        Press(c.qtKey, c.scanCode, c.modifiers);
        // ASSERT ends the test on a miss so taken_[0] is never read from an empty vector.
        ASSERT_EQ(taken_.size(), 1u) << c.what;  // presses only by default
        EXPECT_EQ(taken_[0].code, c.code) << c.what;
        EXPECT_EQ(taken_[0].name, c.name) << c.what;
        EXPECT_FALSE(taken_[0].released) << c.what;
        const Modifiers& held = taken_[0].held;
        // Comparing tuples checks all four flags at once and prints both sets on failure.
        EXPECT_EQ(std::make_tuple(held.ctrl, held.win, held.alt, held.shift),
                  std::make_tuple(c.held.ctrl, c.held.win, c.held.alt, c.held.shift))
            << c.what;
    }
    // The field acts on none of them: it types nothing.
    EXPECT_TRUE(field_->text().isEmpty());
}

TEST_F(KeyCaptureTest, ReleasesAndRepeatsOnlyWhenAsked) {
    {
        // The inner scope destroys this capture before the second one is built, so only one
        // capture acts on field_ at a time.
        KeyCapture capture(field_, Recorder());
        Send(QEvent::KeyPress, Qt::Key_B, 56);
        // An auto-repeated press and the release are both dropped by the default options, leaving
        // the single first press.
        Send(QEvent::KeyPress, Qt::Key_B, 56, {}, true);
        Send(QEvent::KeyRelease, Qt::Key_B, 56);
        EXPECT_EQ(taken_.size(), 1u);
    }
    taken_.clear();
    KeyCapture::Options options;
    options.releases = true;
    options.repeats = true;
    KeyCapture capture(field_, Recorder(), options);
    Send(QEvent::KeyPress, Qt::Key_Shift, 62, Qt::ShiftModifier);
    Send(QEvent::KeyPress, Qt::Key_Shift, 62, Qt::ShiftModifier, true);
    // The release carries no ShiftModifier, as Qt reports a modifier's release, yet it is still
    // named from scan code 62 as RShift with code 0xA1.
    Send(QEvent::KeyRelease, Qt::Key_Shift, 62);
    ASSERT_EQ(taken_.size(), 3u);
    EXPECT_FALSE(taken_[1].released);
    EXPECT_TRUE(taken_[2].released);
    EXPECT_EQ(taken_[2].code, 0xA1);
    EXPECT_EQ(taken_[2].name, "RShift");
}

TEST_F(KeyCaptureTest, NothingIsTakenWhileTheWindowIsInactiveOrTheFieldUnfocused) {
    KeyCapture capture(field_, Recorder());
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return elsewhere.isActiveWindow(); }));
    // Focus inside the window is unchanged, so only the window's inactivity can keep these keys
    // from being taken.
    ASSERT_EQ(window_.focusWidget(), field_);  // the field keeps the focus in its window
    Press(Qt::Key_Shift, 62, Qt::ShiftModifier);
    Press(Qt::Key_A, 38);
    EXPECT_TRUE(taken_.empty());

    window_.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_.isActiveWindow(); }));
    other_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return other_->hasFocus(); }));
    Press(Qt::Key_A, 38);
    EXPECT_TRUE(taken_.empty());

    // The same capture object resumes taking keys once field_ is focused again; nothing is
    // re-created.
    field_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return field_->hasFocus(); }));
    Press(Qt::Key_A, 38);
    EXPECT_EQ(taken_.size(), 1u);
}

TEST_F(KeyCaptureTest, TabStillMovesTheFocusUnlessTheConsumerTakesIt) {
    {
        KeyCapture capture(field_, Recorder());
        QTest::keyClick(field_, Qt::Key_Tab);
        EXPECT_TRUE(taken_.empty());
        EXPECT_TRUE(other_->hasFocus());
    }
    // The first block's Tab left the focus on other_, so it is given back before the second
    // capture.
    field_->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return field_->hasFocus(); }));
    KeyCapture::Options options;
    options.tabMovesFocus = false;
    KeyCapture capture(field_, Recorder(), options);
    QTest::keyClick(field_, Qt::Key_Tab);
    ASSERT_EQ(taken_.size(), 1u);
    EXPECT_EQ(taken_[0].code, 0x09);
    // With tabMovesFocus off, Tab is taken as code 0x09 and the focus stays on field_.
    EXPECT_TRUE(field_->hasFocus());
}

TEST_F(KeyCaptureTest, DisarmingStopsTheCaptureAndTheHandlerMayDisarmItself) {
    auto capture = std::make_unique<KeyCapture>(field_, Recorder());
    // Destroying the capture disarms it; the key sent afterwards reaches no handler.
    capture.reset();
    Press(Qt::Key_A, 38);
    EXPECT_TRUE(taken_.empty());

    // One key, then the consumer is done.
    capture = std::make_unique<KeyCapture>(field_, [&](const CapturedKey& key) {
        taken_.push_back(key);
        // The handler destroys its own capture from inside the call; the test expects that to be
        // tolerated and the later B press to go unrecorded.
        capture.reset();
    });
    Press(Qt::Key_A, 38);
    Press(Qt::Key_B, 56);
    ASSERT_EQ(taken_.size(), 1u);
    // 'A' equals 0x41, the same code the table expects for A.
    EXPECT_EQ(taken_[0].code, 'A');
}

}  // namespace
}  // namespace whisker::input
