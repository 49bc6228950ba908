#include "ui/input/KeyCapture.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <utility>

namespace whisker::input {

// The rules name Qt's keys by value; they must be Qt's.
static_assert(qtkey::kSpace == Qt::Key_Space && qtkey::kYen == Qt::Key_yen);
static_assert(qtkey::kEscape == Qt::Key_Escape && qtkey::kTab == Qt::Key_Tab &&
              qtkey::kBacktab == Qt::Key_Backtab && qtkey::kBackspace == Qt::Key_Backspace);
static_assert(qtkey::kReturn == Qt::Key_Return && qtkey::kEnter == Qt::Key_Enter &&
              qtkey::kInsert == Qt::Key_Insert && qtkey::kDelete == Qt::Key_Delete);
static_assert(qtkey::kPause == Qt::Key_Pause && qtkey::kPrint == Qt::Key_Print &&
              qtkey::kSysReq == Qt::Key_SysReq && qtkey::kClear == Qt::Key_Clear);
static_assert(qtkey::kHome == Qt::Key_Home && qtkey::kEnd == Qt::Key_End && qtkey::kLeft == Qt::Key_Left &&
              qtkey::kUp == Qt::Key_Up && qtkey::kRight == Qt::Key_Right && qtkey::kDown == Qt::Key_Down);
static_assert(qtkey::kPageUp == Qt::Key_PageUp && qtkey::kPageDown == Qt::Key_PageDown);
static_assert(qtkey::kShift == Qt::Key_Shift && qtkey::kControl == Qt::Key_Control &&
              qtkey::kMeta == Qt::Key_Meta && qtkey::kAlt == Qt::Key_Alt && qtkey::kAltGr == Qt::Key_AltGr);
static_assert(qtkey::kCapsLock == Qt::Key_CapsLock && qtkey::kNumLock == Qt::Key_NumLock &&
              qtkey::kScrollLock == Qt::Key_ScrollLock);
static_assert(qtkey::kF1 == Qt::Key_F1 && qtkey::kF24 == Qt::Key_F24);
static_assert(qtkey::kSuperL == Qt::Key_Super_L && qtkey::kSuperR == Qt::Key_Super_R &&
              qtkey::kMenu == Qt::Key_Menu);

KeyCapture::KeyCapture(QWidget* field, Handler handler) : KeyCapture(field, std::move(handler), Options{}) {}

KeyCapture::KeyCapture(QWidget* field, Handler handler, Options options)
    : field_(field), handler_(std::move(handler)), options_(options) {
    if (field_)
        field_->installEventFilter(this);
}

KeyCapture::~KeyCapture() {
    if (field_)
        field_->removeEventFilter(this);
}

KeyEventFacts KeyCapture::FactsOf(const QKeyEvent& event) {
    KeyEventFacts facts;
    facts.qtKey = event.key();
    facts.scanCode = event.nativeScanCode();
    facts.keypad = event.modifiers().testFlag(Qt::KeypadModifier);
    facts.released = event.type() == QEvent::KeyRelease;
    // On X11 and Wayland, Qt's Meta is the Super (Windows) key.
    const Qt::KeyboardModifiers held = event.modifiers();
    facts.held.ctrl = held.testFlag(Qt::ControlModifier);
    facts.held.win = held.testFlag(Qt::MetaModifier);
    facts.held.alt = held.testFlag(Qt::AltModifier);
    facts.held.shift = held.testFlag(Qt::ShiftModifier);
    return facts;
}

CapturedKey KeyCapture::Read(const QKeyEvent& event) {
    return ResolveKey(FactsOf(event));
}

bool KeyCapture::Listening() const {
    // Only the focused field of the active window: keys meant for anything else are never
    // read, even when a test or an input method sends them to the field directly.
    return field_ && field_->hasFocus() && field_->isActiveWindow();
}

bool KeyCapture::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (watched != field_ ||
        (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)) {
        return QObject::eventFilter(watched, event);
    }
    if (!Listening())
        return QObject::eventFilter(watched, event);
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    const bool tab = keyEvent->key() == Qt::Key_Tab || keyEvent->key() == Qt::Key_Backtab;
    if (tab && options_.tabMovesFocus)
        return false;
    if (type == QEvent::ShortcutOverride) {
        // The key comes to the field as a key press instead of firing a shortcut.
        event->accept();
        return true;
    }
    const bool wanted =
        (type == QEvent::KeyPress || options_.releases) && (!keyEvent->isAutoRepeat() || options_.repeats);
    if (wanted) {
        // The handler may end this capture; nothing of it is used after the call.
        const Handler handler = handler_;
        handler(Read(*keyEvent));
    }
    return true;
}

}  // namespace whisker::input
