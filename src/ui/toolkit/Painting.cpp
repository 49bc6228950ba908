#include "ui/toolkit/Painting.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cmath>

#include "ui/toolkit/Theme.h"

namespace DUI::paint {

namespace {

// Matches anywhere in the name, so "tab_settings" also satisfies "setting".
bool Has(const std::string& name, const char* part) {
    return name.find(part) != std::string::npos;
}

QPen GlyphPen(const QColor& colour, const QRectF& rect) {
    // The stroke is 9% of the rectangle's height, but never under 1.4: a 20-high rect gives 1.8,
    // while a 10-high rect gives 1.4.
    QPen pen(colour, std::max(1.4, rect.height() * 0.09));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// A square of side s centred in rect: glyphs keep their proportions.
QRectF Square(const QRectF& rect, double fraction) {
    // For a 40x20 rect and fraction 0.5 the side is 10, and the square spans x 15 to 25 around the
    // centre.
    const double side = std::min(rect.width(), rect.height()) * fraction;
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

// Sixteen points a π/8 apart alternate between the full radius and 72% of it, giving eight teeth;
// the hub is a circle of 30% radius.
void Gear(QPainter& painter, const QRectF& box) {
    const QPointF c = box.center();
    const double r = box.width() / 2;
    QPainterPath path;
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        const double radius = (i % 2 == 0) ? r : r * 0.72;
        const QPointF p(c.x() + radius * std::cos(angle), c.y() + radius * std::sin(angle));
        if (i == 0) {
            path.moveTo(p);
        } else {
            path.lineTo(p);
        }
    }
    path.closeSubpath();
    painter.drawPath(path);
    painter.drawEllipse(c, r * 0.3, r * 0.3);
}

}  // namespace

void Panel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A border with zero alpha turns off the outline, leaving only the fill.
    painter.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    painter.setBrush(fill);
    // The half-pixel inset centres a 1-wide stroke on whole pixels inside the rectangle instead of
    // on its edge.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.restore();
}

void FocusRing(QPainter& painter, const QRectF& rect, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the pen width keeps the whole 2-wide stroke inside rect.
    const double half = kFocusRingWidth / 2;
    painter.setPen(QPen(theme::Accent(), kFocusRingWidth));
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    // The inner line lies 2.5 in from the edge; its radius shrinks by the same amount and is
    // clamped at 0 so a small radius never goes negative.
    const double inner = kFocusRingWidth + 0.5;
    painter.setPen(QPen(theme::Window(), 1));
    painter.drawRoundedRect(rect.adjusted(inner, inner, -inner, -inner), std::max(0.0, radius - inner),
                            std::max(0.0, radius - inner));
    painter.restore();
}

bool Glyph(QPainter& painter, const QRectF& rect, const std::string& name, const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is sized from the 0.5 square while shapes use the 0.42 box: for a 24x24 rect the box
    // side is about 10.1 and the pen is max(1.4, 1.08) = 1.4.
    painter.setPen(GlyphPen(colour, Square(rect, 0.5)));
    painter.setBrush(Qt::NoBrush);
    const QRectF box = Square(rect, 0.42);
    bool drawn = true;
    // Tests run in this order and the first substring found wins, so a name holding both "close"
    // and "next" gets the cross.
    if (Has(name, "close")) {
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
    } else if (Has(name, "_min")) {
        painter.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
    } else if (Has(name, "maximize")) {
        painter.drawRoundedRect(box, 1.5, 1.5);
    } else if (Has(name, "restore")) {
        // The back square is pushed right and up by a quarter and the front one left and down; the
        // polyline draws only the back edges the front square does not cover.
        const QRectF back = box.adjusted(box.width() * 0.25, 0, 0, -box.height() * 0.25);
        const QRectF front = box.adjusted(0, box.height() * 0.25, -box.width() * 0.25, 0);
        painter.drawPolyline(QPolygonF({QPointF(back.left(), front.top()), back.topLeft(), back.topRight(),
                                        back.bottomRight(), QPointF(front.right(), back.bottom())}));
        painter.drawRoundedRect(front, 1.5, 1.5);
    } else if (Has(name, "setting") || Has(name, "tab_set")) {
        // The gear gets a thinner pen, sized from the 0.42 box, but is drawn in the larger 0.5
        // square.
        painter.setPen(GlyphPen(colour, box));
        Gear(painter, Square(rect, 0.5));
    } else if (Has(name, "reset")) {
        // Qt arc angles are in sixteenths of a degree: the arc starts at 60 degrees and runs 290
        // degrees counter-clockwise.
        painter.drawArc(box, 60 * 16, 290 * 16);
        // The arrow tip is the point at 60 degrees on the box's ellipse; y is subtracted because
        // screen y grows downward.
        const QPointF tip(box.center().x() + box.width() / 2 * std::cos(M_PI / 3),
                          box.center().y() - box.height() / 2 * std::sin(M_PI / 3));
        painter.drawLine(tip, tip + QPointF(box.width() * 0.3, 0));
        painter.drawLine(tip, tip + QPointF(0, -box.height() * 0.3));
    } else if (Has(name, "help")) {
        painter.drawEllipse(Square(rect, 0.6));
        QFont font = painter.font();
        // The question mark is 40% of the rect's height in pixels, bold, centred in the 0.6
        // circle.
        font.setPixelSize(static_cast<int>(rect.height() * 0.4));
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(Square(rect, 0.6), Qt::AlignCenter, QStringLiteral("?"));
    } else if (Has(name, "pre") || Has(name, "arrow_left")) {
        // The chevron's arms reach 0.2 box widths either side of the centre, pointing left; "next"
        // mirrors it and "arrow_up" turns it upward.
        painter.drawPolyline(QPolygonF({QPointF(box.center().x() + box.width() * 0.2, box.top()),
                                        QPointF(box.center().x() - box.width() * 0.2, box.center().y()),
                                        QPointF(box.center().x() + box.width() * 0.2, box.bottom())}));
    } else if (Has(name, "next")) {
        painter.drawPolyline(QPolygonF({QPointF(box.center().x() - box.width() * 0.2, box.top()),
                                        QPointF(box.center().x() + box.width() * 0.2, box.center().y()),
                                        QPointF(box.center().x() - box.width() * 0.2, box.bottom())}));
    } else if (Has(name, "arrow_up")) {
        painter.drawPolyline(QPolygonF({QPointF(box.left(), box.center().y() + box.height() * 0.2),
                                        QPointF(box.center().x(), box.center().y() - box.height() * 0.2),
                                        QPointF(box.right(), box.center().y() + box.height() * 0.2)}));
    } else if (Has(name, "tab_home")) {
        const QRectF b = Square(rect, 0.5);
        // A roof from the middle of the left side up to the top centre and down again, then walls
        // inset 18% and raised 2 pixels to meet it.
        painter.drawPolyline(QPolygonF({QPointF(b.left(), b.center().y()), QPointF(b.center().x(), b.top()),
                                        QPointF(b.right(), b.center().y())}));
        painter.drawPolyline(QPolygonF({QPointF(b.left() + b.width() * 0.18, b.center().y() - 2),
                                        QPointF(b.left() + b.width() * 0.18, b.bottom()),
                                        QPointF(b.right() - b.width() * 0.18, b.bottom()),
                                        QPointF(b.right() - b.width() * 0.18, b.center().y() - 2)}));
    } else if (Has(name, "tab_key")) {
        const QRectF b = Square(rect, 0.55);
        const QRectF body(b.left() + b.width() * 0.2, b.top(), b.width() * 0.6, b.height());
        painter.drawRoundedRect(body, body.width() / 2, body.width() / 2.2);
        painter.drawLine(QPointF(body.center().x(), body.top()),
                         QPointF(body.center().x(), body.top() + body.height() * 0.38));
        painter.drawLine(QPointF(body.left(), body.top() + body.height() * 0.38),
                         QPointF(body.right(), body.top() + body.height() * 0.38));
    } else if (Has(name, "tab_dpi")) {
        // Three lines at 20%, 50% and 80% of the height carry filled knobs at 30%, 70% and 50% of
        // the width.
        const QRectF b = Square(rect, 0.55);
        for (int i = 0; i < 3; ++i) {
            const double y = b.top() + b.height() * (0.2 + 0.3 * i);
            painter.drawLine(QPointF(b.left(), y), QPointF(b.right(), y));
            const double x = b.left() + b.width() * (i == 1 ? 0.7 : (i == 0 ? 0.3 : 0.5));
            // The brush is set only for each knob and cleared again, so the lines stay unfilled.
            painter.setBrush(colour);
            painter.drawEllipse(QPointF(x, y), b.width() * 0.09, b.width() * 0.09);
            painter.setBrush(Qt::NoBrush);
        }
    } else if (Has(name, "tab_macro")) {
        const QRectF b = Square(rect, 0.55);
        painter.drawRoundedRect(b.adjusted(0, b.height() * 0.15, 0, -b.height() * 0.15), 3, 3);
        for (int i = 0; i < 3; ++i) {
            // Three points at 25%, 50% and 75% of the width, above a shorter line in the lower
            // half.
            const double x = b.left() + b.width() * (0.25 + 0.25 * i);
            painter.drawPoint(QPointF(x, b.center().y() - b.height() * 0.08));
        }
        painter.drawLine(QPointF(b.left() + b.width() * 0.3, b.center().y() + b.height() * 0.14),
                         QPointF(b.right() - b.width() * 0.3, b.center().y() + b.height() * 0.14));
    } else if (Has(name, "tab_light")) {
        const QRectF b = Square(rect, 0.55);
        const QPointF c = b.center();
        painter.drawEllipse(c, b.width() * 0.2, b.width() * 0.2);
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            // Eight rays, one every 45 degrees, run from 34% to 50% of the square's width around a
            // circle of radius 20%.
            painter.drawLine(c + QPointF(std::cos(a), std::sin(a)) * b.width() * 0.34,
                             c + QPointF(std::cos(a), std::sin(a)) * b.width() * 0.5);
        }
    } else if (Has(name, "windows")) {
        const QRectF b = Square(rect, 0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // Four filled squares with a 2-pixel gap between them: a 12-wide square gives sides of 5,
        // starting at the left edge and at centre + 1.
        const double h = b.width() / 2 - 1;
        painter.drawRect(QRectF(b.left(), b.top(), h, h));
        painter.drawRect(QRectF(b.center().x() + 1, b.top(), h, h));
        painter.drawRect(QRectF(b.left(), b.center().y() + 1, h, h));
        painter.drawRect(QRectF(b.center().x() + 1, b.center().y() + 1, h, h));
    } else {
        // False tells the caller no glyph exists for this name.
        drawn = false;
    }
    painter.restore();
    return drawn;
}

void MouseBody(QPainter& painter, const QRectF& rect) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The body keeps a 0.62:1 shape and fits in 96% of rect: a 100x200 rect yields 96x154.8; an
    // empty result falls back to rect itself.
    const QRectF body =
        QSizeF(0.62, 1.0).scaled(rect.size() * 0.96, Qt::KeepAspectRatio).isEmpty()
            ? rect
            : QRectF(QPointF(), QSizeF(0.62, 1.0).scaled(rect.size() * 0.96, Qt::KeepAspectRatio));
    QRectF shell = body;
    shell.moveCenter(rect.center());
    QPainterPath outline;
    const double w = shell.width();
    const double h = shell.height();
    outline.moveTo(shell.center().x(), shell.top());
    // Four cubic curves run clockwise from the top centre: the right side down to 62% of the
    // height, the bottom to the centre, then the left side back up.
    outline.cubicTo(shell.right() + w * 0.02, shell.top(), shell.right(), shell.top() + h * 0.3,
                    shell.right() - w * 0.02, shell.top() + h * 0.62);
    outline.cubicTo(shell.right() - w * 0.06, shell.bottom(), shell.center().x() + w * 0.2, shell.bottom(),
                    shell.center().x(), shell.bottom());
    outline.cubicTo(shell.center().x() - w * 0.2, shell.bottom(), shell.left() + w * 0.06, shell.bottom(),
                    shell.left() + w * 0.02, shell.top() + h * 0.62);
    outline.cubicTo(shell.left(), shell.top() + h * 0.3, shell.left() - w * 0.02, shell.top(),
                    shell.center().x(), shell.top());
    QLinearGradient fill(shell.topLeft(), shell.bottomRight());
    fill.setColorAt(0, QColor(0x2C, 0x32, 0x3E));
    fill.setColorAt(1, QColor(0x14, 0x17, 0x1D));
    painter.setPen(QPen(QColor(0x3A, 0x42, 0x50), 1.5));
    painter.setBrush(fill);
    painter.drawPath(outline);
    // Button split, wheel and the accent strip along the back.
    painter.setPen(QPen(QColor(0x0A, 0x0C, 0x10), 2));
    // The centre line down to 36% of the height and the crosswise line at 36% divide the front
    // into two buttons.
    painter.drawLine(QPointF(shell.center().x(), shell.top() + 2),
                     QPointF(shell.center().x(), shell.top() + h * 0.36));
    painter.drawLine(QPointF(shell.left() + w * 0.04, shell.top() + h * 0.36),
                     QPointF(shell.right() - w * 0.04, shell.top() + h * 0.36));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x0A, 0x0C, 0x10));
    // A dark slot 12% wide and 16% high starts 10% from the top, and a smaller accent insert is
    // drawn inside it.
    painter.drawRoundedRect(QRectF(shell.center().x() - w * 0.06, shell.top() + h * 0.1, w * 0.12, h * 0.16),
                            w * 0.05, w * 0.05);
    painter.setBrush(theme::Accent());
    painter.drawRoundedRect(
        QRectF(shell.center().x() - w * 0.035, shell.top() + h * 0.12, w * 0.07, h * 0.12), w * 0.03,
        w * 0.03);
    // The strip near the bottom, at 86% of the height, uses the accent colour at alpha 170 of 255.
    QColor glow = theme::Accent();
    glow.setAlpha(170);
    painter.setBrush(glow);
    painter.drawRoundedRect(
        QRectF(shell.center().x() - w * 0.22, shell.top() + h * 0.86, w * 0.44, h * 0.025), 2, 2);
    painter.restore();
}

void Picture(QPainter& painter, const QRectF& rect, const std::string& name, double scale) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // "main_bkg" is tested before the generic "bkg" branch, so the main background gets its
    // gradient and corner glow instead of a panel.
    if (Has(name, "main_bkg")) {
        QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
        fill.setColorAt(0, QColor(0x11, 0x14, 0x19));
        fill.setColorAt(1, QColor(0x0A, 0x0C, 0x0F));
        painter.fillRect(rect, fill);
        QRadialGradient glow(QPointF(rect.right() - rect.width() * 0.15, rect.top()), rect.width() * 0.6);
        glow.setColorAt(0, theme::AccentSoft(26));
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        painter.fillRect(rect, glow);
    } else if (Has(name, "caption")) {
        painter.fillRect(rect, QColor(0x10, 0x12, 0x17));
        painter.setPen(QPen(theme::Border(), 1));
        painter.drawLine(rect.bottomLeft(), rect.bottomRight());
    } else if (Has(name, "tab_bkg")) {
        painter.fillRect(rect, QColor(0x12, 0x15, 0x1A));
        painter.setPen(QPen(theme::Border(), 1));
        painter.drawLine(rect.topRight(), rect.bottomRight());
    } else if (Has(name, "logo")) {
        // A square with the rect's height as its side, centred horizontally, so a wide caption
        // area keeps the logo square.
        const QRectF b = QRectF(rect.center() - QPointF(rect.height() / 2, rect.height() / 2),
                                QSizeF(rect.height(), rect.height()));
        QLinearGradient fill(b.topLeft(), b.bottomRight());
        fill.setColorAt(0, theme::Accent());
        fill.setColorAt(1, theme::Accent().darker(170));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(b, b.width() * 0.26, b.width() * 0.26);
        QPen pen(theme::OnAccent(), b.width() * 0.11);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        painter.setPen(pen);
        const double l = b.left() + b.width() * 0.22, r = b.right() - b.width() * 0.22;
        const double t = b.top() + b.height() * 0.32, bt = b.bottom() - b.height() * 0.3;
        // A five-point zigzag is drawn in the OnAccent colour, with a pen 11% of the square's
        // width.
        painter.drawPolyline(
            QPolygonF({QPointF(l, t), QPointF(l + (r - l) * 0.25, bt), QPointF(b.center().x(), t + 3),
                       QPointF(r - (r - l) * 0.25, bt), QPointF(r, t)}));
    } else if (Has(name, "device/") || Has(name, "key_bkg")) {
        MouseBody(painter, rect);
    } else if (Has(name, "area") || Has(name, "bkg") || Has(name, "content")) {
        // The corner radius follows the window scale: 10 at scale 1 and 15 at 1.5. Names with
        // "content" or "area2" get the raised fill; all others get the surface fill. Names
        // matching no branch draw nothing.
        Panel(painter, rect, 10 * scale,
              Has(name, "content") || Has(name, "area2") ? theme::Raised() : theme::Surface(),
              theme::Border());
    }
    painter.restore();
}

}  // namespace DUI::paint
