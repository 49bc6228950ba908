#pragma once

#include <QImage>
#include <cstdint>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/MControl.h"

// "MPalette": a field of colours, hue from left to right and saturation from top to
// bottom. Pressing or dragging picks the colour under the pointer and notifies 27;
// releasing notifies 2. Colours are device colours (red in the low byte).
namespace DUI {

class MPalette : public MControl {
public:
    static constexpr const char* kClassName = "MPalette";
    MPalette(MDialog* owner, int id, QWidget* container);

    // Selects a colour from code (no notification); the marker moves to its place.
    void SetSelectColor(uint32_t colorRef);
    uint32_t GetSelectColor() const { return color_; }
    // The colour at a point of the control.
    uint32_t ColorAt(const QPoint& point) const;

    // What assistive technology reads (see AccessibleControl).
    QAccessible::Role A11yRole() const override { return QAccessible::ColorChooser; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override { return a11y::ColourName(color_); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override { field_ = QImage(); }

private:
    void PickAt(const QPoint& point);
    QPointF MarkerPosition() const;

    uint32_t color_ = 0x0000FF;
    bool dragging_ = false;
    QImage field_;
};

}  // namespace DUI
