#pragma once

#include <QColor>
#include <QRectF>
#include <string>

class QPainter;

// Drawing shared by the controls: rounded panels, and vector glyphs for the images a
// skin does not provide, chosen by the image's name, so that every window looks finished
// even before (or without) its artwork.
namespace DUI::paint {

void Panel(QPainter& painter, const QRectF& rect, double radius, const QColor& fill, const QColor& border);

// The keyboard focus ring round `rect`: a solid line of the accent colour, kFocusRingWidth
// wide, with a dark line just inside it. A selected item's or an active binding's border is
// one thinner line, so the two are never taken for each other.
constexpr double kFocusRingWidth = 2.0;
void FocusRing(QPainter& painter, const QRectF& rect, double radius);

// True when a glyph exists for this image name and was drawn.
bool Glyph(QPainter& painter, const QRectF& rect, const std::string& imageName, const QColor& colour);

// The placeholder of a picture: backgrounds, areas, captions, the logo, a mouse.
void Picture(QPainter& painter, const QRectF& rect, const std::string& imageName, double scale);

// A stylised top view of a mouse filling `rect`.
void MouseBody(QPainter& painter, const QRectF& rect);

}  // namespace DUI::paint
