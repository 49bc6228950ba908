#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "ui/input/KeyRules.h"

class QKeyEvent;
class QWidget;

// Taking a key by pressing it, for the fields that bind or record keys: the combination
// panel of the key page, the macro recorder and the macro event editor.
//
// A KeyCapture watches one field (a widget that takes the keyboard focus, e.g. the
// QLineEdit inside an MEdit). Its existence is what "armed" means: make one when the
// field gains the focus or recording starts, destroy it (or let it go with the field)
// when the focus leaves or recording stops. While it exists, every key event that Qt
// delivers to the field while the field has the focus and its window is the active one
// is read into a CapturedKey (KeyRules.h) and handed to the handler, and the field does
// not act on it (it types nothing, Enter does not press a default button).
//
// Keys are only ever taken from the application's own focused field: there is no global
// grab, so nothing typed into another program is seen, on X11 and Wayland alike. The key
// that reaches the handler is usable or not (CapturedKey::Usable); consumers ignore the
// others.
//
//     capture_ = std::make_unique<KeyCapture>(edit->Editor(), [this](const CapturedKey& key) {
//         if (key.Usable() && !key.released) ...;
//     });
namespace whisker::input {

class KeyCapture : public QObject {
public:
    struct Options {
        // Releases are handed over too (the macro recorder wants them); else presses only.
        bool releases = false;
        // A key held down repeats; the repeats are handed over too.
        bool repeats = false;
        // Tab and Shift+Tab keep moving the focus and are not taken, so that the keyboard
        // can leave the field. A recorder that must take Tab turns this off.
        bool tabMovesFocus = true;
    };
    using Handler = std::function<void(const CapturedKey&)>;

    KeyCapture(QWidget* field, Handler handler);
    KeyCapture(QWidget* field, Handler handler, Options options);
    ~KeyCapture() override;
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;

    QWidget* Field() const { return field_; }

    // The facts of a Qt key event and what they resolve to (no handler, no focus check).
    static KeyEventFacts FactsOf(const QKeyEvent& event);
    static CapturedKey Read(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Listening() const;

    QPointer<QWidget> field_;
    Handler handler_;
    Options options_;
};

}  // namespace whisker::input
