#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/AccessibleControl.h"
#include "ui/toolkit/Messages.h"
#include "ui/toolkit/Skin.h"

// The base of every control: an id, a rectangle on the dialog's design base (placed
// with the dialog's scale when the window is resized), an image set with state frames, a text
// colour, font and alignment, a way to tell its dialog what happened (OnMessage), and what
// it tells assistive technology (AccessibleControl, answered by each kind).
namespace DUI {

class MDialog;

class MControl : public QWidget, public AccessibleControl {
public:
    // `container` is the area or page layout that holds the control, or nullptr for the
    // dialog's client area. Rectangles are always given on the dialog's design base.
    MControl(MDialog* owner, int id, QWidget* container);
    ~MControl() override;

    int GetId() const { return id_; }
    MDialog* GetOwner() const { return owner_; }
    // The toolkit class name the control was made with ("MText", "CImageButton", ...).
    const std::string& GetClassName() const { return className_; }
    void SetClassName(const std::string& name) { className_ = name; }

    // The toolkit's own name for showing a control, kept beside Qt's setVisible on purpose.
    void SetVisible(bool visible);  // NOLINT(bugprone-virtual-near-miss)
    bool IsVisible() const { return !isHidden(); }
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return isEnabled(); }
    void SetRect(const QRect& designRect);
    QRect GetRect() const { return design_; }
    void SetTooltip(const std::string& text);

    void SetTextColor(uint32_t argb);
    uint32_t GetTextColor() const { return textColor_; }
    // The skin image and how many state frames it holds side by side.
    void SetImage(const std::string& file, int frames = 1);
    const std::string& GetImageName() const { return image_.name; }

    virtual void SetTitle(const std::string& title);
    std::string GetTitle() const { return title_; }
    // Size in design pixels and weight.
    void SetFont(int size, bool bold);
    void SetFontName(const std::string& family);
    void SetFontWidth(int size);
    int GetFontSize() const { return fontSize_; }
    void SetAlignment(Qt::Alignment alignment);

    // In tab order this control comes right after `control` when both take the focus: a
    // help button right after the setting it explains, wherever it is drawn.
    void SetFocusAfter(MControl* control) { focusAfter_ = control; }
    MControl* GetFocusAfter() const { return focusAfter_.data(); }
    // A text the control draws, the room it has for it (in the control's coordinates) and
    // the font it is drawn in: what the check that every translation fits measures.
    struct TextRoom {
        std::string part;  // which of the control's texts: "title", "item 2", ...
        QString text;
        QRectF room;
        QFont font;
        bool wraps = false;  // may take more than one line
    };
    // Each kind that draws text says where; kinds that draw none answer nothing.
    virtual std::vector<TextRoom> TextRooms() const { return {}; }
    // A text of TextRooms() as drawn when the control cuts it to its room with an ellipsis
    // (and shows the whole text as its tooltip while that text is the one drawn); empty
    // when the control draws it whole or cuts nothing.
    virtual QString DrawnCut(const TextRoom&) const { return {}; }

    // focus 0 ends whatever the control is editing in place.
    virtual void OnFocus(int focus);
    // Animation tick of the dialog's SetMTimer, for controls enrolled with AddMTimer.
    virtual void OnMTimer() {}

    // Places the control for the dialog's horizontal and vertical scale.
    void ApplyScale(double scaleX, double scaleY);
    // The design rectangle as laid out: mirrored about the dialog's vertical centre line
    // when the dialog reads right to left, so the whole window mirrors at once.
    QRect LaidOutRect() const;
    // The dialog is going away: notifications stop here.
    void Detach() { owner_ = nullptr; }

protected:
    // Passes a notification to the dialog's OnMessage; returns its answer.
    int Notify(int code, WPARAM wParam = 0, LPARAM lParam = 0);

    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    QFont ScaledFont(double sizeFactor = 1.0) const;
    QColor TextQColor() const;
    Qt::Alignment Alignment() const { return alignment_; }
    const ImageSet& Image() const { return image_; }
    // Right to left: a kind that places parts side by side inside its rectangle (icon and
    // text, text and arrow, a slider's low end) puts them through VisualRect, which mirrors
    // a rectangle of the control's own coordinates. Pictures of the mouse and numbers are
    // never mirrored. Text alignment flips by itself (the painter takes the direction).
    bool IsRightToLeft() const { return layoutDirection() == Qt::RightToLeft; }
    QRectF VisualRect(const QRectF& rect) const;
    double VisualX(double x) const { return IsRightToLeft() ? width() - x : x; }
    bool HasImage() const { return !image_.Empty(); }
    bool IsBold() const { return bold_; }

    // Hooks for the kinds: a title or image change, a new scale.
    virtual void OnTitleChanged() { update(); }
    virtual void OnImageChanged() { update(); }
    virtual void OnScaled() {}
    // Focus rings show only when the focus came from the keyboard.
    bool KeyboardFocus() const { return keyboardFocus_ && hasFocus(); }
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    MDialog* owner_;
    int id_;
    std::string className_;
    QRect design_;
    std::string title_;
    std::string fontName_;
    int fontSize_ = 14;
    bool bold_ = false;
    uint32_t textColor_ = 0xFFE8EBF1u;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    ImageSet image_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    bool keyboardFocus_ = false;
    QPointer<MControl> focusAfter_;
};

// A control that holds others: they are created with it as container and move with it.
class MContainer : public MControl {
public:
    using MControl::MControl;
};

}  // namespace DUI
