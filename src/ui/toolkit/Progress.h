#pragma once

#include "ui/toolkit/MControl.h"

// "MProgress" (a bar from 0 to its range) and "MProgress2" (the same, plus a running
// mode in which a highlight sweeps along it on the dialog's animation tick).
namespace DUI {

class MProgress : public MControl {
public:
    static constexpr const char* kClassName = "MProgress";
    MProgress(MDialog* owner, int id, QWidget* container, bool animated);

    void SetRange(int range);
    int GetRange() const { return range_; }
    void SetPos(int pos);
    int GetPos() const { return pos_; }
    // run 1 starts the sweep (and enrols the bar for the animation tick), 0 stops it.
    // `step` is how far the sweep moves per tick; -1 keeps the default.
    void SetRun(int run, int step);
    bool IsRunning() const { return running_; }
    void OnMTimer() override;

    // What assistive technology reads (see AccessibleControl).
    // The value in per cent, none while the sweep runs.
    QAccessible::Role A11yRole() const override { return QAccessible::ProgressBar; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override;
    void A11yAddState(QAccessible::State& state) const override { state.readOnly = true; }
    std::optional<Number> A11yNumber() const override { return Number{pos_, 0, range_, 0}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool animated_;
    int range_ = 100;
    int pos_ = 0;
    bool running_ = false;
    int step_ = 2;
    int phase_ = 0;
};

}  // namespace DUI
