/*
 * Two clickable pickers, each keeping a vector of entries and a current index (-1 for none).
 * ReporteCtrl lays its entries out as equal boxes in one row. MouseCtrl fits a picture into the
 * control and places a marker for each key by scaling that key's design rectangle. A click, and
 * for ReporteCtrl also Left or Right, goes through Choose, which selects through SetCurSel, where
 * assistive technology is told, and then notifies kNotifyClick with the index. Painting,
 * hit-testing and the accessible rectangles all use ItemRect or KeyRect, so they agree.
 */
#include "ui/toolkit/SelectorControls.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

ReporteCtrl::ReporteCtrl(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    SetFont(14, true);
}

int ReporteCtrl::AddItem(const std::string& text, intptr_t code, uint32_t colorRef) {
    // Only the low 24 bits of the colour are kept, and the top byte is dropped.
    items_.push_back(Item{text, code, colorRef & 0xFFFFFF});
    update();
    return GetCount() - 1;
}

void ReporteCtrl::ResetContent() {
    items_.clear();
    current_ = -1;
    update();
}

void ReporteCtrl::SetCurSel(int index) {
    const int previous = current_;
    // Any index outside the list clears the selection. The change is reported with the old and new
    // index even when both are the same.
    current_ = index >= 0 && index < GetCount() ? index : -1;
    update();
    a11y::SelectionChanged(this, previous, current_);
}

std::string ReporteCtrl::GetItemText(int index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].text : std::string();
}

intptr_t ReporteCtrl::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? items_[static_cast<std::size_t>(index)].code : 0;
}

bool ReporteCtrl::SelectData(intptr_t code) {
    // The first item with the code wins. When none has it, the selection is cleared.
    for (int i = 0; i < GetCount(); ++i) {
        if (items_[static_cast<std::size_t>(i)].code == code) {
            SetCurSel(i);
            return true;
        }
    }
    SetCurSel(-1);
    return false;
}

void ReporteCtrl::Choose(int index) {
    if (index < 0 || index >= GetCount())
        return;
    SetCurSel(index);
    Notify(kNotifyClick, index);
}

QRectF ReporteCtrl::ItemRect(int index) const {
    // Boxes share what is left of the width after the 8-unit gaps. Width 400, three items and
    // scale 1 give w = (400 - 16) / 3 = 128, so item 1 starts at 136. An empty list counts as one
    // item so nothing divides by zero.
    const int count = std::max(1, GetCount());
    const double gap = 8 * ScaleX();
    const double w = (width() - gap * (count - 1)) / count;
    return QRectF(index * (w + gap), 0, w, height());
}

void ReporteCtrl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < GetCount(); ++i) {
        if (ItemRect(i).contains(event->position())) {
            Choose(i);
            return;
        }
    }
}

void ReporteCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // With no selection, Right picks item 0. At either end the key is swallowed without a
        // change.
        const int next = current_ + (event->key() == Qt::Key_Right ? 1 : -1);
        if (next >= 0 && next < GetCount())
            Choose(next);
        return;
    }
    MControl::keyPressEvent(event);
}

void ReporteCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(ScaledFont());
    for (int i = 0; i < GetCount(); ++i) {
        const Item& item = items_[static_cast<std::size_t>(i)];
        const QRectF box = ItemRect(i);
        const bool selected = i == current_;
        const QColor colour = theme::FromColorRef(item.color);
        // The selected box gets the hover fill and a border in the item's own colour; the others
        // get the plain border.
        paint::Panel(painter, box, 8 * ScaleY(), selected ? theme::Hover() : theme::Raised(),
                     selected ? colour : theme::Border());
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        // A short bar in the item's colour, 40% of the box wide and centred, sits 6 units above
        // the bottom. The text below is lifted 4 units to clear it.
        painter.drawRoundedRect(QRectF(box.left() + box.width() * 0.3, box.bottom() - 6 * ScaleY(),
                                       box.width() * 0.4, 3 * ScaleY()),
                                1.5, 1.5);
        painter.setPen(selected ? theme::Text() : theme::Muted());
        painter.drawText(box.adjusted(0, 0, 0, -4 * ScaleY()), Qt::AlignCenter,
                         QString::fromStdString(item.text));
    }
    if (KeyboardFocus() && current_ >= 0) {
        paint::FocusRing(painter, ItemRect(current_), 8 * ScaleY());
    }
}

MouseCtrl::MouseCtrl(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setCursor(Qt::PointingHandCursor);
    SetFont(12, false);
}

int MouseCtrl::AddKey(intptr_t keyValue, const QRect& rect, int direction, bool dashed,
                      const std::string& label) {
    keys_.push_back(Key{keyValue, rect, direction, dashed, label});
    update();
    return GetCount() - 1;
}

void MouseCtrl::ResetContent() {
    keys_.clear();
    current_ = -1;
    update();
}

void MouseCtrl::SetPictureSize(int width, int height) {
    // Neither side goes below 1, so the factor in KeyRect never divides by zero.
    picture_ = QSize(std::max(1, width), std::max(1, height));
    update();
}

void MouseCtrl::SetCurSel(int index) {
    const int previous = current_;
    current_ = index >= 0 && index < GetCount() ? index : -1;
    update();
    a11y::SelectionChanged(this, previous, current_);
}

intptr_t MouseCtrl::GetItemData(int index) const {
    return index >= 0 && index < GetCount() ? keys_[static_cast<std::size_t>(index)].value : 0;
}

void MouseCtrl::SetKeyLabel(int index, const std::string& label) {
    // Out-of-range indexes are ignored. A new label repaints and is reported to assistive
    // technology as a change to that one item.
    if (index < 0 || index >= GetCount())
        return;
    keys_[static_cast<std::size_t>(index)].label = label;
    update();
    a11y::ItemChanged(this, index);
}

std::string MouseCtrl::GetKeyLabel(int index) const {
    return index >= 0 && index < GetCount() ? keys_[static_cast<std::size_t>(index)].label : std::string();
}

void MouseCtrl::Choose(int index) {
    if (index < 0 || index >= GetCount())
        return;
    SetCurSel(index);
    Notify(kNotifyClick, index);
}

QRectF MouseCtrl::PictureRect() const {
    // The design size is scaled to fit the control with its aspect kept, then centred. A 300x400
    // picture in a 600x400 control stays 300x400 and starts at x 150.
    const QSizeF fitted = QSizeF(picture_).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

QRectF MouseCtrl::KeyRect(int index) const {
    if (index < 0 || index >= GetCount())
        return {};
    const QRectF picture = PictureRect();
    // Because the aspect is kept, one factor serves both axes. The same picture shown at 150x200
    // gives 0.5, so a design rect (100, 40, 20, 30) becomes 10x15 at (50, 20) from the picture's
    // corner.
    const double factor = picture.width() / picture_.width();
    const QRect& r = keys_[static_cast<std::size_t>(index)].rect;
    return QRectF(picture.left() + r.x() * factor, picture.top() + r.y() * factor, r.width() * factor,
                  r.height() * factor);
}

void MouseCtrl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < GetCount(); ++i) {
        // Each hit area reaches 6 unscaled pixels beyond its rectangle. Where areas overlap, the
        // key added first wins.
        if (KeyRect(i).adjusted(-6, -6, 6, 6).contains(event->position())) {
            Choose(i);
            return;
        }
    }
}

QRectF MouseCtrl::LabelRect(int index) const {
    const Key& key = keys_[static_cast<std::size_t>(index)];
    const QPointF centre = KeyRect(index).center();
    const double w = 120 * ScaleX();
    // Labels are 120 scaled units wide and 20 high, centred on the marker's height. Direction 0
    // ends the label 12 units left of the marker's centre; any other value starts it 12 units to
    // the right.
    return key.direction == 0 ? QRectF(centre.x() - 12 * ScaleX() - w, centre.y() - 10, w, 20)
                              : QRectF(centre.x() + 12 * ScaleX(), centre.y() - 10, w, 20);
}

std::vector<MControl::TextRoom> MouseCtrl::TextRooms() const {
    std::vector<TextRoom> rooms;
    for (int i = 0; i < GetCount(); ++i) {
        const std::string& label = keys_[static_cast<std::size_t>(i)].label;
        // Keys without a label give no text room. Each room is named by its key's index.
        if (!label.empty())
            rooms.push_back(TextRoom{"label " + std::to_string(i), QString::fromStdString(label),
                                     LabelRect(i), ScaledFont()});
    }
    return rooms;
}

void MouseCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF picture = PictureRect();
    if (HasImage()) {
        // The picture is drawn from frame 0 with its aspect kept inside PictureRect.
        Image().image->Draw(painter, picture, 0, Image().frames, true);
    } else {
        paint::MouseBody(painter, picture);
    }
    painter.setFont(ScaledFont());
    for (int i = 0; i < GetCount(); ++i) {
        const Key& key = keys_[static_cast<std::size_t>(i)];
        const QRectF spot = KeyRect(i);
        const bool selected = i == current_;
        const QColor colour = selected ? theme::Accent() : theme::Text();
        painter.setPen(QPen(colour, selected ? 2.5 : 1.5, key.dashed ? Qt::DashLine : Qt::SolidLine));
        painter.setBrush(selected ? theme::AccentSoft(70) : QColor(255, 255, 255, 20));
        // The marker is a circle of radius 7 scaled units at the key rectangle's centre, whatever
        // the rectangle's size.
        painter.drawEllipse(spot.center(), 7 * ScaleY(), 7 * ScaleY());
        if (!key.label.empty()) {
            painter.setPen(selected ? theme::Accent() : theme::Muted());
            const QRectF label = LabelRect(i);
            // Absolute: the labels point at the picture's buttons, which are never mirrored.
            const Qt::Alignment side =
                (key.direction == 0 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
            painter.drawText(label, static_cast<int>(side | Qt::AlignVCenter),
                             QString::fromStdString(key.label));
        }
    }
}

QString ReporteCtrl::A11yValue() const {
    // The chosen rate's text, or empty while nothing is chosen.
    return current_ >= 0 ? A11yItemName(current_) : QString();
}
}  // namespace DUI
