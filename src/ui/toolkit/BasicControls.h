#pragma once

#include <cstdint>

#include "ui/toolkit/MControl.h"

// Texts, pictures and the areas that hold other controls.
namespace DUI {

// "MText": one or more lines of text. Long text wraps when the control is taller than a
// line.
class MText : public MControl {
public:
    static constexpr const char* kClassName = "MText";
    using MControl::MControl;

    // What assistive technology reads (see AccessibleControl).
    QAccessible::Role A11yRole() const override { return QAccessible::StaticText; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Caption; }
    std::vector<TextRoom> TextRooms() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Text that does not fit on one line wraps when the control has room for two.
    bool Wraps(const QFontMetrics& metrics, const QString& text) const;
};

// "MPicture": a skin image stretched over the control.
class MPicture : public MControl {
public:
    static constexpr const char* kClassName = "MPicture";
    using MControl::MControl;

    // What assistive technology reads (see AccessibleControl).
    QAccessible::Role A11yRole() const override { return QAccessible::Graphic; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Layout; }
    // Keep the image's proportions (device pictures) instead of filling the control.
    void SetKeepAspect(bool keep) {
        keepAspect_ = keep;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool keepAspect_ = false;
};

// "CArea", "CRoundArea": a panel that holds controls; SetTransparent fills it with one
// colour (the lighting preview).
class CArea : public MContainer {
public:
    static constexpr const char* kClassName = "CArea";
    CArea(MDialog* owner, int id, QWidget* container, bool round);
    // The two first numbers are kept for the callers' sake; `colorRef` (red in the low
    // byte) becomes the fill.
    void SetTransparent(int alpha, int reserved, uint32_t colorRef);
    bool HasFill() const { return filled_; }
    uint32_t GetFillColor() const { return fill_; }

    // What assistive technology reads (see AccessibleControl).
    // A titled area groups its controls; an untitled one is a pane.
    QAccessible::Role A11yRole() const override {
        return GetTitle().empty() ? QAccessible::Pane : QAccessible::Grouping;
    }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Layout; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool round_;
    bool filled_ = false;
    uint32_t fill_ = 0;
};

// "MTabLayout": a page; it draws nothing and shows or hides the controls it holds.
class MTabLayout : public MContainer {
public:
    static constexpr const char* kClassName = "MTabLayout";
    using MContainer::MContainer;

    // What assistive technology reads (see AccessibleControl).
    QAccessible::Role A11yRole() const override { return QAccessible::Pane; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Layout; }
};

}  // namespace DUI
