/*
 * A tooltip-style window sized to its wrapped text, placed beside an anchor widget and drawn as a
 * flat panel with a border. ShowText sets the text and scale, then resizes, positions and
 * registers the popup with Popups. Hiding or destroying the popup removes that registration, so
 * Popups does not keep it once it is hidden.
 */
#include "ui/toolkit/HelpPopup.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "ui/toolkit/Popups.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

namespace {

constexpr double kPadding = 12;
constexpr double kMaxTextWidth = 360;
constexpr double kGap = 6;
constexpr double kFontSize = 13;

}  // namespace

HelpPopup::HelpPopup(QWidget* anchor)
    : QWidget(anchor->window(), Qt::ToolTip | Qt::FramelessWindowHint), anchor_(anchor) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("help"));
}

HelpPopup::~HelpPopup() {
    Popups::Remove(this);
}

QRect HelpPopup::TextRect() const {
    const int padding = static_cast<int>(kPadding * scale_);
    return rect().adjusted(padding, padding, -padding, -padding);
}

void HelpPopup::ShowText(const QString& text, double scale) {
    text_ = text;
    scale_ = scale;
    setFont(theme::MakeFont({}, kFontSize * scale, false));
    setAccessibleName(text);
    const int padding = static_cast<int>(kPadding * scale);
    // The height of 100000 leaves only the width to limit the layout, so lines wrap at 360 scaled
    // pixels.
    const QRect textSize = fontMetrics().boundingRect(
        QRect(0, 0, static_cast<int>(kMaxTextWidth * scale), 100000), Qt::TextWordWrap, text);
    resize(textSize.width() + 2 * padding + 1, textSize.height() + 2 * padding + 1);

    const QRect button(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size());
    const int gap = static_cast<int>(kGap * scale);
    QPoint at(button.left(), button.bottom() + 1 + gap);
    if (const QScreen* screen = anchor_->screen()) {
        const QRect space = screen->availableGeometry();
        // Flipped above the anchor when it would pass the bottom of the available screen area.
        if (at.y() + height() > space.bottom())
            at.setY(button.top() - gap - height());
        // The max keeps clamp's upper bound at or above its lower one when the popup is wider than
        // the screen.
        at.setX(std::clamp(at.x(), space.left(), std::max(space.left(), space.right() - width())));
        // Applied last, so that a flip above the anchor never leaves the popup's top off the
        // screen.
        at.setY(std::max(at.y(), space.top()));
    }
    move(at);
    Popups::Add(this, PopupEnd::kHide, [this] { hide(); });
    show();
    raise();
    update();
}

void HelpPopup::hideEvent(QHideEvent* event) {
    Popups::Remove(this);
    QWidget::hideEvent(event);
}

void HelpPopup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Square corners: without a compositor a popup's corners cannot be see-through.
    painter.fillRect(rect(), theme::Raised());
    painter.setPen(theme::Border());
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(theme::Text());
    painter.drawText(TextRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text_);
}

}  // namespace DUI
