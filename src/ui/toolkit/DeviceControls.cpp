/*
 * Paints and runs the device controls. BatteryCtrl and CDeviceList draw from optional image sets
 * and fall back to theme-coloured shapes when a set is empty; CDeviceState falls back to a theme
 * panel when it has no image. CDeviceList keeps a vector of device records, lays them out as a
 * centred row of fixed-size tiles and turns mouse and key input into a selection. Setters store
 * state, call update() to schedule a repaint and raise a11y events where the value readers see
 * changes. SetCurSel and SelectType only move the selection; Choose also notifies the owner with
 * kNotifyClick and the index.
 */
#include "ui/toolkit/DeviceControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

BatteryCtrl::BatteryCtrl(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    SetFont(12, true);
}

// Each set is made with 1 as its second argument. Any set that comes out empty makes paintEvent
// draw its own shape for that layer instead.
void BatteryCtrl::SetImages(const std::string& background, const std::string& value,
                            const std::string& charge) {
    background_ = MakeImageSet(background, 1);
    level_ = MakeImageSet(value, 1);
    charge_ = MakeImageSet(charge, 1);
    update();
}

// Clamps into 0..100, so 130 becomes 100 and -5 becomes 0. It always repaints, but raises
// ValueChanged only when the clamped value differs, so setting 130 while at 100 announces nothing.
void BatteryCtrl::SetValue(int percent) {
    const int before = value_;
    value_ = std::clamp(percent, 0, 100);
    update();
    if (value_ != before)
        a11y::ValueChanged(this);
}

void BatteryCtrl::SetCharging(bool charging) {
    charging_ = charging;
    update();
}

void BatteryCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The body is at most 16 scaled pixels tall, twice as wide as tall, and centred vertically at
    // x = 1. With a height of 30 at scale 1: h = 16, giving body (1, 7, 32, 16).
    const double h = std::min<double>(height() - 2, 16 * ScaleY());
    const QRectF body(1, (height() - h) / 2, h * 2, h);
    // The colour turns to danger at 20 % and below; only the drawn fill uses it.
    const QColor level = value_ <= 20 ? theme::Danger() : theme::Accent();
    if (!background_.Empty()) {
        background_.image->Draw(painter, body, 0, background_.frames, true);
    } else {
        painter.setPen(QPen(theme::Muted(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(body, 3, 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(theme::Muted());
        // Terminal nub just right of the body: 2.5 wide and 40 % of the body height, centred
        // vertically.
        painter.drawRoundedRect(QRectF(body.right() + 1, body.center().y() - h * 0.2, 2.5, h * 0.4), 1, 1);
    }
    // The drawn fill sits 3 px inside the body and grows with the value. With an inside width of
    // 26 at 50 %, it is 13 wide.
    const QRectF inside = body.adjusted(3, 3, -3, -3);
    const QRectF filled(inside.left(), inside.top(), inside.width() * value_ / 100.0, inside.height());
    if (!level_.Empty()) {
        // The level image covers the outline's canvas; only its fill range grows.
        const SkinManifestEntry& fill = level_.image->Manifest();
        // unit converts image pixels to widget pixels across the body, and max(1.0) keeps a
        // zero-width image from dividing by zero. The clip spans the manifest's fill range, or the
        // whole image without one, scaled by the value. For a 64-wide image on a 32-wide body,
        // unit = 0.5; a fill of 8..56 at 50 % clips from body.left + 4 and is 12 wide.
        const double unit = body.width() / std::max(1.0, level_.image->Size().width());
        const double left = fill.hasFill ? fill.fillLeft : 0.0;
        const double right = fill.hasFill ? fill.fillRight : level_.image->Size().width();
        // save/restore confines the clip to the level image, so the charge mark and the text are
        // not cut.
        painter.save();
        painter.setClipRect(QRectF(body.left() + left * unit, body.top(),
                                   (right - left) * unit * value_ / 100.0, body.height()));
        level_.image->Draw(painter, body, 0, level_.frames, true);
        painter.restore();
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(level);
        painter.drawRoundedRect(filled, 1.5, 1.5);
    }
    // The charge mark is drawn over the level. The fallback is a four-point zigzag through the
    // body centre spanning 70 % of h.
    if (charging_) {
        if (!charge_.Empty()) {
            charge_.image->Draw(painter, body, 0, charge_.frames, true);
        } else {
            painter.setPen(QPen(theme::Text(), 1.5));
            const QPointF c = body.center();
            painter.drawPolyline(QPolygonF({c + QPointF(1, -h * 0.35), c + QPointF(-3, 1), c + QPointF(3, -1),
                                            c + QPointF(-1, h * 0.35)}));
        }
    }
    painter.setFont(ScaledFont());
    painter.setPen(TextQColor());
    // A gauge with its number, like the pictures of the mouse, keeps its orientation.
    painter.drawText(QRectF(body.right() + 8 * ScaleX(), 0, width() - body.right(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::AlignAbsolute, QStringLiteral("%1%").arg(value_));
}

CDeviceState::CDeviceState(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {}

void CDeviceState::SetOnline(bool online) {
    online_ = online;
    update();
}

// textLeft is the dot's left margin, plus 1.5 dot sizes, plus a 6 px gap: 14 + 12 + 6 = 32 at
// scale 1. It goes through VisualRect, as the dot's x goes through VisualX, so text and dot follow
// the same mapping.
QRectF CDeviceState::TitleRoom() const {
    // Right of the status dot and its halo.
    const double textLeft = 14 * ScaleX() + 8 * ScaleY() * 1.5 + 6 * ScaleX();
    return VisualRect(QRectF(textLeft, 0, width() - textLeft, height()));
}

std::vector<MControl::TextRoom> CDeviceState::TextRooms() const {
    const QString title = QString::fromStdString(GetTitle());
    // An empty title yields no text room at all.
    if (title.isEmpty())
        return {};
    return {TextRoom{"title", title, TitleRoom(), ScaledFont()}};
}

void CDeviceState::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (HasImage()) {
        Image().image->Draw(painter, rect(), 0, Image().frames, false, ScaleY());
    } else {
        paint::Panel(painter, rect(), 8 * ScaleY(), theme::Raised(), theme::Border());
    }
    const double dot = 8 * ScaleY();
    // The dot is centred 14 + dot/2 from the edge. The halo, of radius dot, is drawn only while
    // online and sits under the inner dot of radius dot/2.
    const QPointF centre(VisualX(14 * ScaleX() + dot / 2), height() / 2.0);
    painter.setPen(Qt::NoPen);
    if (online_) {
        painter.setBrush(theme::AccentSoft(70));
        painter.drawEllipse(centre, dot, dot);
    }
    painter.setBrush(online_ ? theme::Accent() : theme::Disabled());
    painter.drawEllipse(centre, dot / 2, dot / 2);
    painter.setFont(ScaledFont());
    painter.setPen(TextQColor());
    painter.drawText(TitleRoom(), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(GetTitle()));
}

CDeviceList::CDeviceList(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    SetFont(18, true);
}

// Appends a tile that is offline, in mode 0 and without a version, and returns its index.
// Duplicate types are accepted, but every by-type call acts on the first tile with that type.
int CDeviceList::AddDevice(int deviceType, const std::string& name, const std::string& image) {
    devices_.push_back(Device{deviceType, name, MakeImageSet(image, 1), {}, 0, false});
    update();
    return GetCount() - 1;
}

void CDeviceList::ResetContent() {
    devices_.clear();
    // Resets the selection so current_ cannot point past the emptied vector.
    current_ = -1;
    update();
}

// Out of range, including -1, gives 0, which is what GetCurSelType returns with nothing selected.
int CDeviceList::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? devices_[static_cast<std::size_t>(index)].type : 0;
}

std::string CDeviceList::GetItemName(int index) const {
    return index >= 0 && index < GetCount() ? devices_[static_cast<std::size_t>(index)].name : std::string();
}

std::string CDeviceList::GetItemStatus(int index) const {
    if (index < 0 || index >= GetCount())
        return {};
    const Device& device = devices_[static_cast<std::size_t>(index)];
    // Any mode other than 1 counts as cable. Online in mode 0 with version "1.2" gives "USB,
    // Version 1.2"; offline gives "Not Connected" plus any version.
    std::string status = !device.online ? offlineText_ : (device.mode == 1 ? receiverText_ : usbText_);
    if (!device.version.empty())
        status += ", " + versionCaption_ + " " + device.version;
    return status;
}

void CDeviceList::SetStateTexts(const std::string& offline, const std::string& usb,
                                const std::string& receiver) {
    offlineText_ = offline;
    usbText_ = usb;
    receiverText_ = receiver;
    update();
    // Every tile's description depends on these texts, so each one is announced.
    for (int i = 0; i < GetCount(); ++i)
        a11y::ItemChanged(this, i);
}

void CDeviceList::SetVersionCaption(const std::string& caption) {
    versionCaption_ = caption;
    update();
    for (int i = 0; i < GetCount(); ++i)
        a11y::ItemChanged(this, i);
}

// Only tiles that were online are announced; the control repaints once, after the loop.
void CDeviceList::SetAllOffline() {
    for (int i = 0; i < GetCount(); ++i) {
        Device& device = devices_[static_cast<std::size_t>(i)];
        if (device.online) {
            device.online = false;
            a11y::ItemChanged(this, i);
        }
    }
    update();
}

// Linear search: the first tile with the type, or -1 when none has it.
int CDeviceList::IndexOfType(int deviceType) const {
    for (int i = 0; i < GetCount(); ++i) {
        if (devices_[static_cast<std::size_t>(i)].type == deviceType)
            return i;
    }
    return -1;
}

bool CDeviceList::SetDeviceState(int deviceType, int mode, bool online) {
    const int index = IndexOfType(deviceType);
    // An unknown type changes nothing and returns false.
    if (index < 0)
        return false;
    devices_[static_cast<std::size_t>(index)].mode = mode;
    devices_[static_cast<std::size_t>(index)].online = online;
    update();
    a11y::ItemChanged(this, index);
    return true;
}

bool CDeviceList::SetDeviceVersion(int deviceType, const std::string& version) {
    const int index = IndexOfType(deviceType);
    if (index < 0)
        return false;
    devices_[static_cast<std::size_t>(index)].version = version;
    update();
    a11y::ItemChanged(this, index);
    return true;
}

bool CDeviceList::IsOnline(int index) const {
    return index >= 0 && index < GetCount() && devices_[static_cast<std::size_t>(index)].online;
}

int CDeviceList::GetMode(int index) const {
    return index >= 0 && index < GetCount() ? devices_[static_cast<std::size_t>(index)].mode : 0;
}

void CDeviceList::SetCurSel(int index) {
    const int previous = current_;
    // Any out-of-range index, including -1, clears the selection. SelectionChanged is raised with
    // the old and new index even when they are equal.
    current_ = index >= 0 && index < GetCount() ? index : -1;
    update();
    a11y::SelectionChanged(this, previous, current_);
}

// An unknown type clears the selection and returns false.
bool CDeviceList::SelectType(int deviceType) {
    const int index = IndexOfType(deviceType);
    SetCurSel(index);
    return index >= 0;
}

int CDeviceList::GetCurSelType() const {
    return GetItemData(current_);
}

// Out-of-range indexes are ignored. Selecting before notifying lets handlers read the new tile
// through GetCurSel.
void CDeviceList::Choose(int index) {
    if (index < 0 || index >= GetCount())
        return;
    SetCurSel(index);
    Notify(kNotifyClick, index);
}

// Tiles are 300 × at most 380 design pixels, 32 apart. With a width of 1000, two devices and scale
// 1: total = 632, left = 184, and tile 1 starts at 516. max(1, …) keeps an empty list from giving
// a negative gap; when the row is wider than the control, left is 0.
QRectF CDeviceList::TileRect(int index) const {
    // Tiles of a fixed design size, centred as a row.
    const double w = 300 * ScaleX();
    const double h = std::min<double>(height(), 380 * ScaleY());
    const double gap = 32 * ScaleX();
    const int count = std::max(1, GetCount());
    const double total = count * w + (count - 1) * gap;
    const double left = std::max(0.0, (width() - total) / 2);
    return QRectF(left + index * (w + gap), (height() - h) / 2, w, h);
}

// The first tile containing the point wins; a press between tiles does nothing.
void CDeviceList::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < GetCount(); ++i) {
        if (TileRect(i).contains(event->position())) {
            Choose(i);
            return;
        }
    }
}

// The cursor and the repaint change only when the hovered tile changes, not on every move.
void CDeviceList::mouseMoveEvent(QMouseEvent* event) {
    int hover = -1;
    for (int i = 0; i < GetCount(); ++i) {
        if (TileRect(i).contains(event->position()))
            hover = i;
    }
    if (hover != hover_) {
        hover_ = hover;
        setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void CDeviceList::leaveEvent(QEvent*) {
    hover_ = -1;
    update();
}

void CDeviceList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // Steps one tile, clamped to the ends, without notifying. With nothing selected, Right
        // gives 0 (-1 + 1) and Left clamps to 0.
        const int next = std::clamp(current_ + (event->key() == Qt::Key_Right ? 1 : -1), 0, GetCount() - 1);
        SetCurSel(next);
        return;
    }
    // Enter, Return and Space choose the selected tile, and only when one is selected; other keys
    // go to MControl.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        current_ >= 0) {
        Choose(current_);
        return;
    }
    MControl::keyPressEvent(event);
}

void CDeviceList::focusInEvent(QFocusEvent* event) {
    MControl::focusInEvent(event);
    // The keyboard needs a tile to start from; selecting it this way does not notify.
    if (KeyboardFocus() && current_ < 0 && GetCount() > 0)
        SetCurSel(0);
}

void CDeviceList::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (int i = 0; i < GetCount(); ++i) {
        const Device& device = devices_[static_cast<std::size_t>(i)];
        const QRectF tile = TileRect(i);
        const bool selected = i == current_;
        const bool hovered = i == hover_;
        if (HasImage()) {
            // Frames: normal, hover, selected, offline.
            const int frame = selected ? 2 : (hovered ? 1 : (device.online ? 0 : 3));
            Image().image->Draw(painter, tile, frame, Image().frames, false, ScaleY());
        } else {
            paint::Panel(painter, tile, 14 * ScaleY(), hovered ? theme::Raised() : theme::Surface(),
                         selected ? theme::Accent() : (hovered ? theme::Muted() : theme::Border()));
        }
        // The picture is 60 % of the tile width, centred, 55 % of its height, and 24 px below the
        // top.
        const QRectF picture(tile.left() + tile.width() * 0.2, tile.top() + 24 * ScaleY(), tile.width() * 0.6,
                             tile.height() * 0.55);
        painter.save();
        // The dimming is inside save/restore, so only an offline picture fades and the text keeps
        // full opacity.
        if (!device.online)
            painter.setOpacity(0.55);
        if (!device.image.Empty()) {
            device.image.image->Draw(painter, picture, 0, device.image.frames, true);
        } else {
            paint::MouseBody(painter, picture);
        }
        painter.restore();
        const double textTop = picture.bottom() + 18 * ScaleY();
        painter.setFont(ScaledFont());
        painter.setPen(theme::Text());
        painter.drawText(QRectF(tile.left(), textTop, tile.width(), 28 * ScaleY()), Qt::AlignCenter,
                         QString::fromStdString(device.name));
        // Status line: a dot and the connection.
        painter.setFont(ScaledFont(0.75));
        // Same state rule as GetItemStatus: offline first, then mode 1 as receiver, otherwise
        // cable.
        const std::string state =
            !device.online ? offlineText_ : (device.mode == 1 ? receiverText_ : usbText_);
        const QString stateText = QString::fromStdString(state);
        const double textWidth = painter.fontMetrics().horizontalAdvance(stateText);
        const double dot = 8 * ScaleY();
        const double lineY = textTop + 42 * ScaleY();
        // The dot, an 8 px gap and the text are centred together as one group under the name.
        const double startX = tile.center().x() - (textWidth + dot + 8 * ScaleX()) / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(device.online ? theme::Accent() : theme::Disabled());
        painter.drawEllipse(QPointF(startX + dot / 2, lineY), dot / 2, dot / 2);
        painter.setPen(device.online ? theme::Text() : theme::Muted());
        painter.drawText(
            QRectF(startX + dot + 8 * ScaleX(), lineY - 12 * ScaleY(), textWidth + 4, 24 * ScaleY()),
            Qt::AlignLeft | Qt::AlignVCenter, stateText);
        if (!device.version.empty()) {
            painter.setPen(theme::Muted());
            painter.drawText(QRectF(tile.left(), lineY + 14 * ScaleY(), tile.width(), 22 * ScaleY()),
                             Qt::AlignCenter,
                             QStringLiteral("%1 %2").arg(QString::fromStdString(versionCaption_),
                                                         QString::fromStdString(device.version)));
        }
    }
    // The ring shows only for keyboard focus, 5 px outside the selected tile.
    if (KeyboardFocus() && current_ >= 0) {
        paint::FocusRing(painter, TileRect(current_).adjusted(-5, -5, 5, 5), 18 * ScaleY());
    }
}

}  // namespace DUI
