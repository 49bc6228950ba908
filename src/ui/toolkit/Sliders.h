#pragma once

#include <string>

#include "ui/toolkit/MControl.h"

// Horizontal sliders. While the thumb is dragged they notify 8 with the position; when it
// is released they notify 2. An arrow key pressed once moves one step and notifies 2; an
// arrow key held down moves like a drag (8 per repeated step) and notifies 2 when it is
// let go. Setting a position from code never notifies.
namespace DUI {

class SliderBase : public MControl {
public:
    SliderBase(MDialog* owner, int id, QWidget* container);

    void SetRange(int minimum, int maximum);
    int GetMin() const { return min_; }
    int GetMax() const { return max_; }
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    // Moves the thumb as the arrow keys do: notifies 2 when the position changes.
    void MoveTo(int pos);
    void SetThumbImage(const std::string& file) { thumb_ = MakeImageSet(file, 4); }
    void SetBarImage(const std::string& file) { bar_ = MakeImageSet(file, 1); }

    // What assistive technology reads (see AccessibleControl).
    // The position is the value; increase and decrease move it as the arrow keys do.
    QAccessible::Role A11yRole() const override { return QAccessible::Slider; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override { return QString::number(pos_); }
    std::optional<Number> A11yNumber() const override { return Number{pos_, min_, max_, 1}; }
    void A11ySetNumber(int value) override { MoveTo(value); }
    QStringList A11yActions() const override;
    void A11yDoAction(const QString& name) override;

protected:
    // Whether to draw a tick per step (few positions) and a filled part left of the thumb.
    virtual bool ShowSteps() const { return max_ - min_ <= 10; }
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    QRectF Track() const;
    int PosAt(double x) const;
    void DragTo(double x);
    void DragToPos(int pos);

    int min_ = 0;
    int max_ = 100;
    int pos_ = 0;
    bool dragging_ = false;
    bool keyHeld_ = false;  // an arrow key repeats: the release ends it as a drag's release
    ImageSet thumb_;
    ImageSet bar_;
};

// "LightSlider": brightness and speed, 0 to 4 by default.
class LightSlider : public SliderBase {
public:
    static constexpr const char* kClassName = "LightSlider";
    LightSlider(MDialog* owner, int id, QWidget* container);
    void SetMax(int maximum) { SetRange(0, maximum); }
    void SetProgress(int level) { SetPos(level); }
    int GetProgress() const { return GetPos(); }
};

// "DPISlider": the DPI of the selected stage as a slider position.
class DPISlider : public SliderBase {
public:
    static constexpr const char* kClassName = "DPISlider";
    using SliderBase::SliderBase;
};

}  // namespace DUI
