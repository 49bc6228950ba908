/*
 * Paints the plain controls. A text wraps and moves to the top only when it overflows one line and
 * has room for two, and TextRooms reports the same wrap decision that painting makes. A picture
 * draws its loaded skin image, else a picture by name. An area draws its set fill colour, else its
 * skin image, else a themed panel.
 */
#include "ui/toolkit/BasicControls.h"

#include <QPainter>

#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

void MText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(ScaledFont());
    painter.setPen(TextQColor());
    const QString text = QString::fromStdString(GetTitle());
    // Wrap only text that does not fit on one line, and then start at the top.
    const bool wraps = Wraps(painter.fontMetrics(), text);
    Qt::Alignment alignment = Alignment();
    if (wraps && (alignment & Qt::AlignVCenter))
        alignment = (alignment & ~Qt::AlignVCenter) | Qt::AlignTop;
    painter.drawText(rect(), static_cast<int>(alignment) | (wraps ? Qt::TextWordWrap : 0), text);
}

// Example: text 300 wide in a control 200 wide wraps only if the control is at least two font
// heights tall; otherwise it is drawn on one line.
bool MText::Wraps(const QFontMetrics& metrics, const QString& text) const {
    return metrics.horizontalAdvance(text) > width() && height() >= metrics.height() * 2;
}

std::vector<MControl::TextRoom> MText::TextRooms() const {
    const QString text = QString::fromStdString(GetTitle());
    if (text.isEmpty())
        return {};
    const QFont font = ScaledFont();
    return {TextRoom{"title", text, rect(), font, Wraps(QFontMetrics(font), text)}};
}

void MPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (HasImage()) {
        Image().image->Draw(painter, rect(), 0, Image().frames, keepAspect_, ScaleY());
    } else {
        paint::Picture(painter, rect(), GetImageName(), ScaleY());
    }
}

CArea::CArea(MDialog* owner, int id, QWidget* container, bool round)
    : MContainer(owner, id, container), round_(round) {}

void CArea::SetTransparent(int, int, uint32_t colorRef) {
    filled_ = true;
    fill_ = colorRef;
    update();
}

void CArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A round area uses half its shorter side, so a 40 by 24 area gets radius 12 and semicircular
    // ends; a square one uses 10 units scaled by ScaleY.
    const double radius = round_ ? std::min(width(), height()) / 2.0 : 10 * ScaleY();
    if (filled_) {
        paint::Panel(painter, rect(), radius, theme::FromColorRef(fill_), theme::Border());
    } else if (HasImage()) {
        Image().image->Draw(painter, rect(), 0, Image().frames, false, ScaleY());
    } else if (!GetImageName().empty() || round_) {
        paint::Panel(painter, rect(), radius, theme::Surface(), theme::Border());
    }
}

}  // namespace DUI
