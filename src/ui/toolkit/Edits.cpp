/*
 * Wraps a frameless QLineEdit child that fills the control minus padding. The control paints the
 * surface behind the transparent editor and hands its focus to it through a focus proxy. Text the
 * user types is mirrored into the title and notified. SetTitle pushes text into the editor without
 * notifying. Focus changes of the editor, caught in eventFilter, repaint the border and notify.
 */
#include "ui/toolkit/Edits.h"

#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QRegularExpressionValidator>

#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

MEdit::MEdit(MDialog* owner, int id, QWidget* container, bool numbersOnly)
    : MControl(owner, id, container), editor_(new QLineEdit(this)) {
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Colours by palette rather than a style sheet, which would bring the style sheet
    // machinery to every page with a field. The field's surface is drawn by this control.
    QPalette colours = editor_->palette();
    // A transparent base lets the surface drawn by paintEvent show through the frameless editor.
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, theme::Text());
    colours.setColor(QPalette::Disabled, QPalette::Text, theme::Disabled());
    colours.setColor(QPalette::Highlight, theme::Accent());
    colours.setColor(QPalette::HighlightedText, theme::OnAccent());
    editor_->setPalette(colours);
    if (numbersOnly) {
        // Only digits can be typed, any number of them, and an empty field is allowed.
        editor_->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), editor_));
    }
    // Focus given to the control goes on to the editor.
    setFocusProxy(editor_);
    editor_->installEventFilter(this);
    // textEdited fires only for the user's changes, not for setText, so SetTitle stays silent.
    // MControl::SetTitle is called directly so the text is not written back into the editor.
    QObject::connect(editor_, &QLineEdit::textEdited, this, [this](const QString& text) {
        MControl::SetTitle(text.toStdString());
        Notify(kNotifyTextChanged);
    });
    // textChanged fires for both kinds of change, so the control repaints either way.
    QObject::connect(editor_, &QLineEdit::textChanged, this, [this] { update(); });
}

bool MEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == editor_) {
        // The border and the focus ring depend on the editor's focus, so each change repaints.
        if (event->type() == QEvent::FocusIn) {
            update();
            Notify(kNotifySetFocus);
        } else if (event->type() == QEvent::FocusOut) {
            update();
            Notify(kNotifyKillFocus);
        }
    }
    return MControl::eventFilter(watched, event);
}

void MEdit::SetTitle(const std::string& title) {
    MControl::SetTitle(title);
    const QString text = QString::fromStdString(title);
    // Skipping equal text leaves the cursor and selection where the user left them.
    if (editor_->text() != text)
        editor_->setText(text);
}

void MEdit::SetLimitText(int characters) {
    // Zero or less restores 32767, QLineEdit's default limit.
    editor_->setMaxLength(characters > 0 ? characters : 32767);
}

void MEdit::SetReadOnly(bool readOnly) {
    editor_->setReadOnly(readOnly);
}

int MEdit::GetNumber() const {
    const std::string text = editor_->text().toStdString();
    std::size_t digits = 0;
    // At most nine digits are read, so std::stoi stays within int: "12ab" gives 12, "abc" gives 0
    // and "1234567890" gives 123456789.
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9' && digits < 9)
        ++digits;
    return digits ? std::stoi(text.substr(0, digits)) : 0;
}

void MEdit::SetNumber(int value) {
    SetTitle(std::to_string(value));
}

void MEdit::OnFocus(int focus) {
    if (focus) {
        editor_->setFocus(Qt::OtherFocusReason);
    } else if (editor_->hasFocus()) {
        editor_->clearFocus();
    }
}

void MEdit::OnScaled() {
    editor_->setFont(ScaledFont());
    const int padding = static_cast<int>(10 * ScaleX());
    // The editor sits 10 scaled pixels in from each side and 1 pixel from the top and bottom, over
    // the painted surface.
    editor_->setGeometry(rect().adjusted(padding, 1, -padding, -1));
    editor_->setAlignment(Alignment());
}

void MEdit::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (HasImage()) {
        // Image frames by priority: 3 when disabled, 2 when focused, 1 under the mouse, 0
        // otherwise.
        const int frame = !isEnabled() ? 3 : (editor_->hasFocus() ? 2 : (underMouse() ? 1 : 0));
        Image().image->Draw(painter, rect(), frame, Image().frames, false, ScaleY());
    } else {
        paint::Panel(painter, rect(), 6 * ScaleY(), isEnabled() ? theme::Window() : theme::Surface(),
                     editor_->hasFocus() ? theme::Accent() : theme::Border());
    }
    if (editor_->hasFocus())
        paint::FocusRing(painter, rect(), 6 * ScaleY());
}

// ---- Accessibility ----

QString MEdit::A11yValue() const {
    return editor_->text();
}

void MEdit::A11yAddState(QAccessible::State& state) const {
    state.editable = true;
    state.readOnly = editor_->isReadOnly();
    // Any echo mode other than Normal is reported as a password field.
    state.passwordEdit = editor_->echoMode() != QLineEdit::Normal;
}
}  // namespace DUI
