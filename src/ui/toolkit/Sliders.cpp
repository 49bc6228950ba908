/*
 * A horizontal slider that holds an integer position in [min_, max_] and moves it by mouse, arrow
 * keys or assistive actions. Changes go one of two ways: MoveTo is a single step and notifies
 * kNotifyClick, while DragToPos is one step of a continuous move and notifies kNotifyMove. A mouse
 * drag or a held arrow key ends with one kNotifyClick when the button or key is released.
 * dragging_ and keyHeld_ link each press to its release. SetPos and SetRange change the position
 * without notifying the owner. Painting maps the position onto Track() and mirrors the whole
 * control right to left.
 */
#include "ui/toolkit/Sliders.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

SliderBase::SliderBase(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void SliderBase::SetRange(int minimum, int maximum) {
    min_ = minimum;
    // The maximum is raised to the minimum, so the range is never inverted. The position is then
    // clamped into the new range without any notification.
    max_ = std::max(minimum, maximum);
    pos_ = std::clamp(pos_, min_, max_);
    update();
}

void SliderBase::SetPos(int pos) {
    const int before = pos_;
    // The position changes silently for the owner, and only a real change is reported to assistive
    // technology.
    pos_ = std::clamp(pos, min_, max_);
    update();
    if (pos_ != before)
        a11y::ValueChanged(this);
}

void SliderBase::MoveTo(int pos) {
    const int target = std::clamp(pos, min_, max_);
    if (target == pos_)
        return;
    pos_ = target;
    update();
    a11y::ValueChanged(this);
    Notify(kNotifyClick, pos_);
}

QRectF SliderBase::Track() const {
    // The track is inset by half the height at each end, so a thumb of radius up to height/2 - 1
    // fits at either extreme.
    const double margin = height() / 2.0;
    return QRectF(margin, height() / 2.0 - 3 * ScaleY(), width() - 2 * margin, 6 * ScaleY());
}

int SliderBase::PosAt(double x) const {
    const QRectF track = Track();
    if (track.width() <= 0 || max_ == min_)
        return min_;
    // Example: a control 200 wide and 20 high gives a track starting at 10 and 180 wide. With a
    // range of 0 to 4, an x of 100 gives fraction 90/180 = 0.5, and lround(0.5 * 4) gives position
    // 2.
    const double fraction = std::clamp((VisualX(x) - track.left()) / track.width(), 0.0, 1.0);
    return min_ + static_cast<int>(std::lround(fraction * (max_ - min_)));
}

void SliderBase::DragTo(double x) {
    DragToPos(PosAt(x));
}

void SliderBase::DragToPos(int wanted) {
    const int pos = std::clamp(wanted, min_, max_);
    if (pos == pos_)
        return;
    pos_ = pos;
    update();
    a11y::ValueChanged(this);
    Notify(kNotifyMove, pos_);
}

void SliderBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    DragTo(event->position().x());
}

void SliderBase::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        DragTo(event->position().x());
}

void SliderBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    // The release point still moves the thumb (a kNotifyMove if it changed). kNotifyClick follows
    // even when the position did not change, so the owner always sees the drag end.
    DragTo(event->position().x());
    Notify(kNotifyClick, pos_);
}

void SliderBase::keyPressEvent(QKeyEvent* event) {
    int step = 0;
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down)
        step = -1;
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up)
        step = 1;
    // Right to left the low end is on the right: the arrow keys follow the thumb.
    if (IsRightToLeft() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right))
        step = -step;
    if (step == 0) {
        // Keys other than the arrows go to the base control.
        MControl::keyPressEvent(event);
        return;
    }
    // A held key repeats some 30 times a second; its steps go out as a drag's would, so
    // the owner can hold writes back until the key is let go.
    if (event->isAutoRepeat()) {
        keyHeld_ = true;
        DragToPos(pos_ + step);
        return;
    }
    MoveTo(pos_ + step);
}

void SliderBase::keyReleaseEvent(QKeyEvent* event) {
    if (keyHeld_ && !event->isAutoRepeat()) {
        // Only the real release ends a held key. Releases marked as auto-repeat fall through to
        // the base handler, so the final kNotifyClick goes out once.
        keyHeld_ = false;
        Notify(kNotifyClick, pos_);
        return;
    }
    MControl::keyReleaseEvent(event);
}

void SliderBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A slider holds no text: right to left it is drawn mirrored as a whole.
    if (IsRightToLeft()) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
        painter.setLayoutDirection(Qt::LeftToRight);
    }
    const QRectF track = Track();
    // An empty range draws the thumb at the left end and avoids dividing by zero.
    const double fraction = max_ == min_ ? 0.0 : static_cast<double>(pos_ - min_) / (max_ - min_);
    const double thumbX = track.left() + track.width() * fraction;
    if (!bar_.Empty()) {
        // The bar image is drawn 2 px taller than the track above and below.
        bar_.image->Draw(painter, track.adjusted(0, -2, 0, 2), 0, bar_.frames, false, ScaleY());
    } else {
        paint::Panel(painter, track, track.height() / 2, theme::Window(), theme::Border());
        // Without a bar image, the track is drawn in the window colour, and its part left of the
        // thumb is filled with the accent colour, or the disabled colour when the control is
        // disabled.
        paint::Panel(painter, QRectF(track.left(), track.top(), thumbX - track.left(), track.height()),
                     track.height() / 2, isEnabled() ? theme::Accent() : theme::Disabled(),
                     QColor(0, 0, 0, 0));
    }
    if (ShowSteps()) {
        painter.setPen(Qt::NoPen);
        for (int i = min_; i <= max_; ++i) {
            // One dot per position. max(1, ...) keeps the divisor nonzero when min_ equals max_.
            const double x = track.left() + track.width() * (i - min_) / std::max(1, max_ - min_);
            painter.setBrush(i <= pos_ ? theme::OnAccent() : theme::Border());
            painter.drawEllipse(QPointF(x, track.center().y()), 1.6 * ScaleY(), 1.6 * ScaleY());
        }
    }
    const double radius = std::min(height() / 2.0 - 1, 9 * ScaleY());
    const QRectF thumb(thumbX - radius, height() / 2.0 - radius, 2 * radius, 2 * radius);
    if (!thumb_.Empty()) {
        // The thumb image uses frame 3 when disabled, 2 while dragging, 1 under the mouse and 0
        // otherwise.
        thumb_.image->Draw(painter, thumb, !isEnabled() ? 3 : (dragging_ ? 2 : (underMouse() ? 1 : 0)),
                           thumb_.frames, true);
    } else {
        painter.setPen(QPen(isEnabled() ? theme::Accent() : theme::Disabled(), 2.5));
        painter.setBrush(theme::Text());
        painter.drawEllipse(thumb.adjusted(1, 1, -1, -1));
    }
    if (KeyboardFocus()) {
        const QRectF ring = thumb.adjusted(-4, -4, 4, 4);
        paint::FocusRing(painter, ring, ring.width() / 2);
    }
}

LightSlider::LightSlider(MDialog* owner, int id, QWidget* container) : SliderBase(owner, id, container) {
    // LightSlider starts with five positions, 0 to 4.
    SetRange(0, 4);
}

QStringList SliderBase::A11yActions() const {
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void SliderBase::A11yDoAction(const QString& name) {
    if (name == QAccessibleActionInterface::increaseAction())
        MoveTo(pos_ + 1);
    else if (name == QAccessibleActionInterface::decreaseAction())
        MoveTo(pos_ - 1);
}
}  // namespace DUI
