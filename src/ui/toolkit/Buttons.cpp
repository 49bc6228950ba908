/*
 * Pressing, checking and drawing for every button kind. A left press inside followed by a release
 * inside, or Space, Return or Enter, goes through Click, which calls the kind's OnClicked only
 * while enabled; the base version sends the click notification. Checking a button unchecks every
 * other ButtonBase of the same dialog with the same group name and announces each change to
 * assistive technology. MButton adds the help popup for its help look. Each kind paints from its
 * skin image when one is set, else from theme colours.
 */
#include "ui/toolkit/Buttons.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/HelpPopup.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

ButtonBase::ButtonBase(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    SetAlignment(Qt::AlignCenter);
}

// Any non-zero value checks. The accessibility event goes out only when the state really changed,
// so setting the same value twice announces nothing.
void ButtonBase::SetCheck(int checked) {
    const bool was = checked_;
    checked_ = checked != 0;
    if (checked_)
        UncheckGroup();
    update();
    if (checked_ != was)
        a11y::CheckedChanged(this);
}

void ButtonBase::SetIcon(const std::string& file) {
    icon_ = MakeImageSet(file, 1);
    update();
}

// The mouse, the keys and the assistive press action all come here, so a disabled button ignores
// all three alike.
void ButtonBase::Click() {
    if (isEnabled())
        OnClicked();
}

// Disabled wins over every other state; a checked button shows the pressed frame even without the
// pointer, so a toggle with a four-frame image looks held down.
int ButtonBase::StateFrame() const {
    if (!isEnabled())
        return 3;
    if (pressed_ || checked_)
        return 2;
    return underMouse() ? 1 : 0;
}

void ButtonBase::OnClicked() {
    Notify(kNotifyClick);
}

// Walks every control of the owning dialog, not only this container; an empty group name means no
// group. Others are changed directly, not through SetCheck, so they start no group walk of their
// own.
void ButtonBase::UncheckGroup() {
    if (group_.empty() || !GetOwner())
        return;
    for (MControl* control : GetOwner()->GetControls()) {
        auto* other = dynamic_cast<ButtonBase*>(control);
        if (other && other != this && other->group_ == group_ && other->checked_) {
            other->checked_ = false;
            other->update();
            a11y::CheckedChanged(other);
        }
    }
}

void ButtonBase::DrawFocus(QPainter& painter, double radius) const {
    if (!KeyboardFocus())
        return;
    paint::FocusRing(painter, rect(), radius);
}

void ButtonBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    pressed_ = true;
    update();
}

// A release counts only after a press on this button and only inside it; dragging out and
// releasing cancels the click but still clears the pressed look.
void ButtonBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_)
        return;
    pressed_ = false;
    update();
    if (rect().contains(event->position().toPoint()))
        Click();
}

void ButtonBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Click();
        return;
    }
    MControl::keyPressEvent(event);
}

// Image and help buttons take focus from Tab only, so a click on them leaves the focus where it
// was.
MButton::MButton(MDialog* owner, int id, QWidget* container, Look look)
    : ButtonBase(owner, id, container), look_(look) {
    if (look == Look::Image || look == Look::Help)
        setFocusPolicy(Qt::TabFocus);
}

MButton::~MButton() = default;

const HelpPopup* MButton::ShownHelp() const {
    return help_ && help_->isVisible() ? help_.get() : nullptr;
}

// The tooltip is the help text, so without one nothing shows. The popup is made on first use and
// kept; pinned records that a click or key opened it.
void MButton::ShowHelp(bool pinned) {
    if (toolTip().isEmpty())
        return;
    if (!help_)
        help_ = std::make_unique<HelpPopup>(this);
    helpPinned_ = pinned;
    help_->ShowText(toolTip(), ScaleY());
}

void MButton::HideHelp() {
    helpPinned_ = false;
    if (help_)
        help_->hide();
}

// Returning true keeps the platform tooltip away; a hover while the popup is already shown leaves
// it as it is, so a pinned popup stays pinned.
bool MButton::event(QEvent* event) {
    // The help's own popup instead of the platform's tooltip.
    if (look_ == Look::Help && event->type() == QEvent::ToolTip) {
        if (!ShownHelp())
            ShowHelp(false);
        return true;
    }
    return ButtonBase::event(event);
}

// A click closes a pinned popup and otherwise pins it, so a popup opened by hover becomes pinned
// rather than closing; every look still notifies the click.
void MButton::OnClicked() {
    if (look_ == Look::Help) {
        if (ShownHelp() && helpPinned_) {
            HideHelp();
        } else {
            ShowHelp(true);
        }
    }
    ButtonBase::OnClicked();
}

void MButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && ShownHelp()) {
        HideHelp();
        return;
    }
    ButtonBase::keyPressEvent(event);
}

// Leaving closes only a hover popup; a pinned one closes on focus loss, Escape, a second click or
// hiding.
void MButton::leaveEvent(QEvent* event) {
    if (!helpPinned_)
        HideHelp();
    ButtonBase::leaveEvent(event);
}

void MButton::focusOutEvent(QFocusEvent* event) {
    if (helpPinned_)
        HideHelp();
    ButtonBase::focusOutEvent(event);
}

void MButton::hideEvent(QHideEvent* event) {
    HideHelp();
    ButtonBase::hideEvent(event);
}

// Hover and pressed frames get a backing panel, in the danger colour when the image name contains
// "close". The glyph is muted unless hovered or pressed, and a help button without an image name
// uses the help glyph.
void MButton::PaintImageOnly(QPainter& painter) {
    const QRectF box = rect();
    const bool close = GetImageName().find("close") != std::string::npos;
    if (StateFrame() == 1 || StateFrame() == 2) {
        paint::Panel(painter, box, 6 * ScaleY(), close ? theme::Danger() : theme::Hover(),
                     QColor(0, 0, 0, 0));
    }
    QColor colour = isEnabled() ? theme::Text() : theme::Disabled();
    if (!Hovered() && !Pressed())
        colour = theme::Muted();
    const std::string& name =
        look_ == Look::Help && GetImageName().empty() ? std::string("img_help") : GetImageName();
    paint::Glyph(painter, box, name, colour);
}

bool MButton::DrawsTitle() const {
    return !(look_ == Look::Image || look_ == Look::Help);
}

QRectF MButton::IconBox() const {
    const QRectF box = rect();
    const double side = box.height() * 0.6;
    return VisualRect(QRectF(box.right() - side - 6 * ScaleX(), box.center().y() - side / 2, side, side));
}

// Icon looks keep 12 scaled units free on the left and the icon's 60% of the height plus 8 units
// on the right; links use the whole box; other looks keep 6 unscaled units on each side.
QRectF MButton::TitleRoom() const {
    const QRectF box = rect();
    switch (look_) {
        case Look::Link:
            return box;
        case Look::Icon:
            return VisualRect(box.adjusted(12 * ScaleX(), 0, -box.height() * 0.6 - 8 * ScaleX(), 0));
        default:
            return box.adjusted(6, 0, -6, 0);
    }
}

std::vector<MControl::TextRoom> MButton::TextRooms() const {
    const QString title = QString::fromStdString(GetTitle());
    if (!DrawsTitle() || title.isEmpty())
        return {};
    return {TextRoom{"title", title, TitleRoom(), ScaledFont()}};
}

void MButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF box = rect();
    const double radius = 7 * ScaleY();
    const QString title = QString::fromStdString(GetTitle());
    painter.setFont(ScaledFont());

    // On image and help looks, a skin image replaces all code drawing, with its frame chosen by
    // StateFrame.
    if (HasImage() && (look_ == Look::Image || look_ == Look::Help)) {
        Image().image->Draw(painter, box, StateFrame(), Image().frames, true);
        DrawFocus(painter, radius);
        return;
    }
    switch (look_) {
        case Look::Image:
        case Look::Help:
            PaintImageOnly(painter);
            break;
        case Look::Link:
            painter.setPen(Hovered() ? theme::Accent() : TextQColor());
            painter.drawText(TitleRoom(), static_cast<int>(Alignment()), title);
            break;
        case Look::Icon: {
            paint::Panel(painter, box, radius, Hovered() ? theme::Hover() : theme::Raised(), theme::Border());
            const QRectF iconBox = IconBox();
            if (!Icon().Empty()) {
                Icon().image->Draw(painter, iconBox, StateFrame(), Icon().frames, true);
            } else {
                paint::Glyph(painter, iconBox, Icon().name, theme::Accent());
            }
            painter.setPen(TextQColor());
            painter.drawText(TitleRoom(), Qt::AlignLeft | Qt::AlignVCenter, title);
            break;
        }
        case Look::Filled:
        case Look::Outline:
        case Look::Toggle: {
            if (HasImage()) {
                Image().image->Draw(painter, box, StateFrame(), Image().frames, false, ScaleY());
            } else {
                // A filled look always takes the accent; toggles and outlines take it only while
                // checked. A press makes the fill darker by a factor of 1.2, and disabled
                // overrides both with the surface colour.
                const bool on = GetCheck() || look_ == Look::Filled;
                QColor fill = on ? theme::Accent() : (Hovered() ? theme::Hover() : theme::Raised());
                if (Pressed())
                    fill = fill.darker(120);
                if (!isEnabled())
                    fill = theme::Surface();
                paint::Panel(painter, box, radius, fill, on ? fill : theme::Border());
            }
            // The on-accent text colour is used only over a drawn accent fill, so a skinned or
            // disabled button keeps the normal text colour.
            const bool dark = (GetCheck() || look_ == Look::Filled) && isEnabled() && !HasImage();
            painter.setPen(dark ? theme::OnAccent() : TextQColor());
            painter.drawText(TitleRoom(), static_cast<int>(Alignment()), title);
            break;
        }
    }
    DrawFocus(painter, radius);
}

CRadioButton::CRadioButton(MDialog* owner, int id, QWidget* container, bool radio)
    : ButtonBase(owner, id, container), radio_(radio) {
    SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// A radio click always checks, which unchecks its group; a check box flips. SetCheck runs before
// Notify, so handlers read the new state.
void CRadioButton::OnClicked() {
    SetCheck(radio_ ? 1 : !GetCheck());
    Notify(kNotifyClick);
}

QRectF CRadioButton::MarkRect() const {
    // The mark is 18 scaled units but never more than the height less 4: a 16 tall button gets a
    // 12 unit mark, 2 units from the left and from the top.
    const double side = std::min<double>(height() - 4, 18 * ScaleY());
    return VisualRect(QRectF(2, (height() - side) / 2, side, side));
}

QRectF CRadioButton::TitleRoom() const {
    const double textLeft = 2 + MarkRect().width() + 8 * ScaleX();
    return VisualRect(QRectF(textLeft, 0, width() - textLeft, height()));
}

std::vector<MControl::TextRoom> CRadioButton::TextRooms() const {
    const QString title = QString::fromStdString(GetTitle());
    if (title.isEmpty())
        return {};
    return {TextRoom{"title", title, TitleRoom(), ScaledFont()}};
}

void CRadioButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF mark = MarkRect();
    const double side = mark.width();
    if (HasImage()) {
        // Eight frames: the four states unchecked, then the four states checked.
        int state = !isEnabled() ? 3 : (Pressed() ? 2 : (Hovered() ? 1 : 0));
        if (Image().frames >= 8) {
            state += GetCheck() ? 4 : 0;
        } else if (Image().frames < 4) {
            state = GetCheck();
        }
        Image().image->Draw(painter, mark, state, Image().frames, true);
    } else {
        const QColor edge = GetCheck() ? theme::Accent() : (Hovered() ? theme::Muted() : theme::Border());
        painter.setPen(QPen(edge, 1.6));
        painter.setBrush(theme::Raised());
        if (radio_) {
            painter.drawEllipse(mark);
            if (GetCheck()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme::Accent());
                painter.drawEllipse(mark.adjusted(side * 0.27, side * 0.27, -side * 0.27, -side * 0.27));
            }
        } else {
            painter.setBrush(GetCheck() ? theme::Accent() : theme::Raised());
            painter.drawRoundedRect(mark, 4, 4);
            if (GetCheck()) {
                QPen tick(theme::OnAccent(), side * 0.14);
                tick.setCapStyle(Qt::RoundCap);
                painter.setPen(tick);
                painter.drawPolyline(QPolygonF({mark.topLeft() + QPointF(side * 0.24, side * 0.52),
                                                mark.topLeft() + QPointF(side * 0.43, side * 0.7),
                                                mark.topLeft() + QPointF(side * 0.76, side * 0.32)}));
            }
        }
    }
    painter.setFont(ScaledFont());
    painter.setPen(TextQColor());
    painter.drawText(TitleRoom(), static_cast<int>(Alignment()), QString::fromStdString(GetTitle()));
    DrawFocus(painter, 4);
}

// Only the low three bytes are kept, so anything in the top byte is dropped; the change is
// announced as a value change.
void CColorButton::SetColor(uint32_t colorRef) {
    color_ = colorRef & 0xFFFFFF;
    update();
    a11y::ValueChanged(this);
}

// A swatch click always checks, unchecking the other slots of its group as a radio button does.
void CColorButton::OnClicked() {
    SetCheck(1);
    Notify(kNotifyClick);
}

void CColorButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Example: a 30 square control gives a 26 box of radius 13; the check ring sits 1 unit outside
    // it, and the swatch is 20 square with radius 10.
    const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
    const double radius = std::min(box.width(), box.height()) / 2;
    if (GetCheck()) {
        painter.setPen(QPen(theme::Text(), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
    paint::Panel(painter, box.adjusted(3, 3, -3, -3), radius - 3, theme::FromColorRef(color_),
                 Hovered() ? theme::Text() : theme::Border());
    DrawFocus(painter, radius);
}

// ---- Accessibility ----

QStringList ButtonBase::A11yActions() const {
    return {QAccessibleActionInterface::pressAction()};
}

void ButtonBase::AddCheckState(QAccessible::State& state) const {
    state.checkable = true;
    state.checked = checked_;
}

QAccessible::Role MButton::A11yRole() const {
    return look_ == Look::Link ? QAccessible::Link : QAccessible::Button;
}

void MButton::A11yAddState(QAccessible::State& state) const {
    if (look_ == Look::Toggle)
        AddCheckState(state);
}

QAccessible::Role CRadioButton::A11yRole() const {
    return radio_ ? QAccessible::RadioButton : QAccessible::CheckBox;
}

QStringList CRadioButton::A11yActions() const {
    return {QAccessibleActionInterface::toggleAction()};
}

// A swatch with a group name reads as a radio button; one without reads as a button.
QAccessible::Role CColorButton::A11yRole() const {
    return GetGroupName().empty() ? QAccessible::Button : QAccessible::RadioButton;
}
}  // namespace DUI
