/*
 * Implements the base control. Setters store a value on the design base and redraw, and ApplyScale
 * turns the design rectangle into a widget geometry for the dialog's current scale. Placement goes
 * through LaidOutRect, so a right-to-left dialog mirrors every control, and a control inside a
 * container is placed relative to that container's scaled rectangle. Notify forwards events to the
 * owning dialog until Detach clears it. The destructor takes the control off the dialog's lists.
 */
#include "ui/toolkit/MControl.h"

#include <QFocusEvent>
#include <cmath>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

MControl::MControl(MDialog* owner, int id, QWidget* container) : QWidget(container), owner_(owner), id_(id) {
    // WA_Hover makes Qt send hover events, and repaint, as the pointer enters and leaves.
    setAttribute(Qt::WA_Hover);
}

MControl::~MControl() {
    // Unregisters so the dialog keeps no dangling pointer; after Detach there is no dialog to
    // tell.
    if (owner_)
        owner_->ForgetControl(this);
}

void MControl::SetVisible(bool visible) {  // NOLINT(bugprone-virtual-near-miss)
    setVisible(visible);
}

void MControl::SetEnabled(bool enabled) {
    setEnabled(enabled);
    update();
}

void MControl::SetRect(const QRect& designRect) {
    design_ = designRect;
    // Re-placed at the scale last applied, so a moved control shows at once without a new scale
    // from the dialog.
    ApplyScale(scaleX_, scaleY_);
}

void MControl::SetTooltip(const std::string& text) {
    setToolTip(QString::fromStdString(text));
    a11y::NameChanged(this);
}

void MControl::SetTextColor(uint32_t argb) {
    textColor_ = argb;
    update();
}

void MControl::SetImage(const std::string& file, int frames) {
    image_ = MakeImageSet(file, frames);
    OnImageChanged();
}

void MControl::SetTitle(const std::string& title) {
    title_ = title;
    OnTitleChanged();
    a11y::NameChanged(this);
}

void MControl::SetFont(int size, bool bold) {
    fontSize_ = size;
    bold_ = bold;
    // OnScaled lets a kind rebuild whatever depends on its font.
    OnScaled();
    update();
}

void MControl::SetFontName(const std::string& family) {
    fontName_ = family;
    OnScaled();
    update();
}

void MControl::SetFontWidth(int size) {
    // Only the size changes; the current weight is kept.
    SetFont(size, bold_);
}

void MControl::SetAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

void MControl::OnFocus(int focus) {
    // Nonzero takes the focus; zero clears it only when this widget holds it.
    if (focus) {
        setFocus(Qt::OtherFocusReason);
    } else if (hasFocus()) {
        clearFocus();
    }
}

void MControl::ApplyScale(double scaleX, double scaleY) {
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    // Round the edges, not the size, so that neighbours never overlap or leave a gap.
    auto edge = [](int value, double scale) { return static_cast<int>(std::lround(value * scale)); };
    const QRect design = LaidOutRect();
    QRect placed(QPoint(edge(design.left(), scaleX), edge(design.top(), scaleY)),
                 QPoint(edge(design.left() + design.width(), scaleX) - 1,
                        edge(design.top() + design.height(), scaleY) - 1));
    // Inside a container, the position is made relative to the container's scaled origin, rounded
    // the same way, so their edges line up.
    if (auto* container = dynamic_cast<MControl*>(parentWidget())) {
        const QRect outer = container->LaidOutRect();
        placed.translate(-edge(outer.left(), scaleX), -edge(outer.top(), scaleY));
    } else if (owner_) {
        // On the dialog itself: where the scaled design rectangle sits in the client area.
        placed.translate(owner_->GetContentRect().topLeft());
    }
    setGeometry(placed);
    // Kinds learn of the new scale only after the geometry is set.
    OnScaled();
}

QRect MControl::LaidOutRect() const {
    // Without a dialog, or left to right, the design rectangle is used as it is.
    if (owner_ == nullptr || !owner_->IsRightToLeft())
        return design_;
    const int width = owner_->GetDesignSize().width();
    // Mirrored across the dialog's design width: in 800, a control at left 100 and width 200 moves
    // to left 500.
    return QRect(width - design_.left() - design_.width(), design_.top(), design_.width(), design_.height());
}

QRectF MControl::VisualRect(const QRectF& rect) const {
    if (!IsRightToLeft())
        return rect;
    // Mirrors within the control's own width, so a part 10 wide at x 0 of a control 100 wide moves
    // to x 90.
    return QRectF(width() - rect.left() - rect.width(), rect.top(), rect.width(), rect.height());
}

void MControl::focusInEvent(QFocusEvent* event) {
    // Only Tab, Backtab and shortcuts count as keyboard focus; a click or a programmatic focus
    // does not.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void MControl::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_ = false;
    QWidget::focusOutEvent(event);
    update();
}

int MControl::Notify(int code, WPARAM wParam, LPARAM lParam) {
    // Answers 0 once the dialog is detached.
    return owner_ ? owner_->DispatchNotify(id_, code, wParam, lParam) : 0;
}

QFont MControl::ScaledFont(double sizeFactor) const {
    // The design font size is scaled by the vertical factor, then by sizeFactor.
    return theme::MakeFont(fontName_, fontSize_ * scaleY_ * sizeFactor, bold_);
}

QColor MControl::TextQColor() const {
    // A disabled control always draws in the disabled colour, whatever colour was set.
    return isEnabled() ? theme::FromArgb(textColor_) : theme::Disabled();
}

}  // namespace DUI
