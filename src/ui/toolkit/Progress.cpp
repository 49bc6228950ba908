/*
 * Draws a horizontal bar filled from 0 to its range or, while running, sweeps a highlight along it
 * each time the owner dialog's animation tick calls OnMTimer. SetRange and SetPos keep the
 * position within 0..range, and the range is at least 1, because painting and the accessible value
 * divide by it. SetRun decides whether the owner ticks this bar, and a bar built without animation
 * never runs.
 */
#include "ui/toolkit/Progress.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

MProgress::MProgress(MDialog* owner, int id, QWidget* container, bool animated)
    : MControl(owner, id, container), animated_(animated) {}

void MProgress::SetRange(int range) {
    // A range of 0 or less becomes 1, so the divisions by range_ below never divide by zero. The
    // position is then pulled back into the new range.
    range_ = std::max(1, range);
    pos_ = std::clamp(pos_, 0, range_);
    update();
}

void MProgress::SetPos(int pos) {
    const int before = pos_;
    pos_ = std::clamp(pos, 0, range_);
    update();
    // Assistive technology hears only of real changes: setting 150 twice on a range of 100 clamps
    // both times to 100 and reports once at most.
    if (pos_ != before)
        a11y::ValueChanged(this);
}

void MProgress::SetRun(int run, int step) {
    running_ = animated_ && run != 0;
    // A step of 0 or -1 keeps the previous step, which starts at 2.
    if (step > 0)
        step_ = step;
    if (GetOwner()) {
        if (running_) {
            GetOwner()->AddMTimer(this);
        } else {
            GetOwner()->RemoveMTimer(this);
        }
    }
    update();
}

void MProgress::OnMTimer() {
    if (!running_)
        return;
    // The phase cycles through 0..199, so with step 2 a full sweep takes 100 ticks.
    phase_ = (phase_ + step_) % 200;
    update();
}

void MProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A bar holds no text: right to left it fills (and sweeps) from the right, mirrored whole.
    if (IsRightToLeft()) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
        painter.setLayoutDirection(Qt::LeftToRight);
    }
    const QRectF track(0, height() / 2.0 - 3 * ScaleY(), width(), 6 * ScaleY());
    const double radius = track.height() / 2;
    const bool skinned = HasImage() && Image().frames >= 2;
    if (skinned) {
        Image().image->Draw(painter, track, 0, Image().frames, false, ScaleY());  // the track
    } else {
        paint::Panel(painter, track, radius, theme::Raised(), QColor(0, 0, 0, 0));
    }
    painter.setPen(Qt::NoPen);
    if (running_) {
        // A highlight a third of the bar long sweeping from left to right.
        const double span = track.width() / 3;
        // Phase 0 puts the highlight just off the left end and phase 200 just past the right end.
        // On a 300-wide track (span 100), phase 100 gives x = -100 + 400 * 0.5 = 100.
        const double x = track.left() - span + (track.width() + span) * phase_ / 200.0;
        QLinearGradient sweep(x, 0, x + span, 0);
        sweep.setColorAt(0, theme::AccentSoft(0));
        sweep.setColorAt(0.5, theme::Accent());
        sweep.setColorAt(1, theme::AccentSoft(0));
        painter.setBrush(sweep);
        painter.setClipRect(track);
        painter.drawRoundedRect(QRectF(x, track.top(), span, track.height()), radius, radius);
        return;
    }
    // Width 300, pos 25 and range 100 give 75. A skinned bar draws fill frame 1 over the whole
    // track and clips it to that width.
    const double filled = track.width() * pos_ / range_;
    if (skinned) {
        painter.setClipRect(QRectF(track.left(), track.top(), filled, track.height()));
        Image().image->Draw(painter, track, 1, Image().frames, false,
                            ScaleY());  // the fill, cut to the value
        return;
    }
    if (filled > 0) {
        painter.setBrush(theme::Accent());
        painter.drawRoundedRect(QRectF(track.left(), track.top(), filled, track.height()), radius, radius);
    }
}

QString MProgress::A11yValue() const {
    // Integer per cent, rounded down: 1 of a range of 3 reads 33%.
    return running_ ? QString() : QStringLiteral("%1%").arg(pos_ * 100 / range_);
}
}  // namespace DUI
