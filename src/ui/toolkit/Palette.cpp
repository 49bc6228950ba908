/*
 * Draws a colour field, hue across and saturation down at full value, and tracks a chosen device
 * colour. The left button picks and drags, notifying on each change and on release. The field
 * image is cached per size and cleared on resize.
 */
#include "ui/toolkit/Palette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

MPalette::MPalette(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setCursor(Qt::CrossCursor);
}

uint32_t MPalette::ColorAt(const QPoint& point) const {
    // Using at least 1 keeps zero- or one-pixel sizes from dividing by zero; for width 201, x =
    // 100 gives hue 0.5.
    const double w = std::max(1, width() - 1);
    const double h = std::max(1, height() - 1);
    const double hue = std::clamp(point.x() / w, 0.0, 1.0);
    const double saturation = 1.0 - std::clamp(point.y() / h, 0.0, 1.0);
    // Hue 1.0 is the same as hue 0 in HSV, so capping it just below 1 keeps the right edge from
    // turning back into the left edge's colour.
    return theme::ToColorRef(
        QColor::fromHsvF(static_cast<float>(std::min(hue, 0.9999)), static_cast<float>(saturation), 1.0f));
}

void MPalette::SetSelectColor(uint32_t colorRef) {
    // Masking to the low 24 bits drops any high byte, so GetSelectColor compares equal to the
    // colours ColorAt returns.
    color_ = colorRef & 0xFFFFFF;
    update();
    a11y::ValueChanged(this);
}

QPointF MPalette::MarkerPosition() const {
    const QColor colour = theme::FromColorRef(color_);
    // Qt reports hue -1 for colours without hue, such as white; clamping puts their marker on the
    // left edge.
    const double hue = std::max(0.0f, colour.hsvHueF());
    return QPointF(hue * (width() - 1), (1.0 - colour.hsvSaturationF()) * (height() - 1));
}

void MPalette::PickAt(const QPoint& point) {
    const uint32_t picked = ColorAt(point);
    // Dragging within pixels of one colour sends no repeated notifications.
    if (picked == color_)
        return;
    color_ = picked;
    update();
    a11y::ValueChanged(this);
    Notify(kNotifyColorChanged, static_cast<WPARAM>(color_));
}

void MPalette::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    dragging_ = true;
    PickAt(event->position().toPoint());
}

void MPalette::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_)
        PickAt(event->position().toPoint());
}

void MPalette::mouseReleaseEvent(QMouseEvent* event) {
    // The click notification is sent only when the drag began with a left press on this control.
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    Notify(kNotifyClick, static_cast<WPARAM>(color_));
}

void MPalette::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The size check also covers the first paint, when the image is still empty.
    if (field_.size() != size()) {
        // The field is computed once per size: hue and saturation at every pixel.
        field_ = QImage(size(), QImage::Format_RGB32);
        for (int y = 0; y < height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(field_.scanLine(y));
            for (int x = 0; x < width(); ++x)
                line[x] = theme::FromColorRef(ColorAt(QPoint(x, y))).rgb();
        }
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8 * ScaleY(), 8 * ScaleY());
    painter.setClipPath(clip);
    painter.drawImage(0, 0, field_);
    painter.setClipping(false);
    const QPointF marker = MarkerPosition();
    painter.setPen(QPen(theme::OnAccent(), 3));
    painter.setBrush(Qt::NoBrush);
    // A wide ring in the OnAccent colour with a thin white ring over it keeps the marker visible
    // on any hue.
    painter.drawEllipse(marker, 7 * ScaleY(), 7 * ScaleY());
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawEllipse(marker, 7 * ScaleY(), 7 * ScaleY());
}

}  // namespace DUI
