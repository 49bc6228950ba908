#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/MControl.h"

class QPainter;

// Everything the user presses: buttons, toggles, radio and check buttons, colour swatches.
// A click (mouse release inside, or Space/Enter with the focus) notifies code 2.
namespace DUI {

class ButtonBase : public MControl {
public:
    ButtonBase(MDialog* owner, int id, QWidget* container);

    void SetCheck(int checked);
    int GetCheck() const { return checked_ ? 1 : 0; }
    // Buttons with the same group name in one dialog exclude each other when checked.
    void SetGroupName(const std::string& group) { group_ = group; }
    const std::string& GetGroupName() const { return group_; }
    // An icon drawn beside the title (icon buttons, tab items).
    void SetIcon(const std::string& file);
    // Presses the button as the user would.
    void Click();

    // What assistive technology reads (see AccessibleControl).
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QStringList A11yActions() const override;
    void A11yDoAction(const QString&) override { Click(); }

protected:
    // Image frame of the current state: 0 normal, 1 hover, 2 pressed, 3 disabled.
    int StateFrame() const;
    bool Hovered() const { return underMouse(); }
    bool Pressed() const { return pressed_; }
    const ImageSet& Icon() const { return icon_; }
    virtual void OnClicked();
    void UncheckGroup();
    // For the kinds that show their check.
    void AddCheckState(QAccessible::State& state) const;
    void DrawFocus(QPainter& painter, double radius) const;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool pressed_ = false;
    bool checked_ = false;
    std::string group_;
    ImageSet icon_;
};

// "MButton", "MButton2" (a toggle showing its check), "MButton3" (filled accent),
// "CTextButton" (a link), "CIconButton" (icon and text), "CImageButton" (image only),
// "CHelpButton" (a "?" whose tooltip is the help text). The help shows in the skin's look
// (HelpPopup) while the pointer rests on the button; a click, Enter or Space opens or closes
// it, Escape or leaving the button closes it. Its title names it for screen readers ("Help:
// Report Rate"); the help text is then read as its description.
class HelpPopup;
class MButton : public ButtonBase {
public:
    static constexpr const char* kClassName = "MButton";
    enum class Look { Outline, Toggle, Filled, Link, Icon, Image, Help };
    MButton(MDialog* owner, int id, QWidget* container, Look look);
    ~MButton() override;
    Look GetLook() const { return look_; }
    void SetHelpText(const std::string& text) { SetTooltip(text); }
    // The help popup while it is shown, else null.
    const HelpPopup* ShownHelp() const;

    QAccessible::Role A11yRole() const override;
    void A11yAddState(QAccessible::State& state) const override;
    std::vector<TextRoom> TextRooms() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    void OnClicked() override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void PaintImageOnly(QPainter& painter);
    void ShowHelp(bool pinned);
    void HideHelp();
    bool DrawsTitle() const;
    // Where the title goes; an icon button keeps the icon's side free.
    QRectF TitleRoom() const;
    QRectF IconBox() const;
    Look look_;
    std::unique_ptr<HelpPopup> help_;
    // Opened by a click or a key: stays when the pointer leaves.
    bool helpPinned_ = false;
};

// "CRadioButton": a click checks it and unchecks the others of its group.
// "CCheckButton": a click toggles it. Both notify 2 after the change.
class CRadioButton : public ButtonBase {
public:
    static constexpr const char* kClassName = "CRadioButton";
    CRadioButton(MDialog* owner, int id, QWidget* container, bool radio);
    // A radio button ("CRadioButton"), else a check box ("CCheckButton").
    bool IsRadio() const { return radio_; }

    QAccessible::Role A11yRole() const override;
    void A11yAddState(QAccessible::State& state) const override { AddCheckState(state); }
    QStringList A11yActions() const override;
    std::vector<TextRoom> TextRooms() const override;

protected:
    void OnClicked() override;
    void paintEvent(QPaintEvent*) override;

private:
    QRectF MarkRect() const;
    QRectF TitleRoom() const;
    bool radio_;
};

// "CColorButton": a colour swatch that is also one of a group of slots.
class CColorButton : public ButtonBase {
public:
    static constexpr const char* kClassName = "CColorButton";
    using ButtonBase::ButtonBase;
    void SetColor(uint32_t colorRef);
    uint32_t GetColor() const { return color_; }

    // One of a group of colour slots, or a colour button on its own.
    QAccessible::Role A11yRole() const override;
    QString A11yValue() const override { return a11y::ColourName(color_); }
    void A11yAddState(QAccessible::State& state) const override { AddCheckState(state); }

protected:
    void OnClicked() override;
    void paintEvent(QPaintEvent*) override;

private:
    uint32_t color_ = 0xFFFFFF;
};

}  // namespace DUI
