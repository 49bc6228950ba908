/*
 * A vertical tab strip: items_ holds each tab's id, title, icon, visibility and page layout.
 * current_ decides which layout is shown and hover_ which item is drawn highlighted. SetCurSel
 * selects silently, and Choose selects and then notifies kNotifyClick with the index. Mouse, keys
 * and assistive actions all select through Choose. ItemRect places each item by counting the
 * visible items before it. Painting and TextRooms share the same item boxes and the same IconBox
 * and TitleBox geometry.
 */
#include "ui/toolkit/TabCtrl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

MTabCtrl::MTabCtrl(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    setFocusPolicy(Qt::StrongFocus);
    // Mouse tracking delivers moves with no button held, which hover_ depends on.
    setMouseTracking(true);
    SetFont(15, false);
}

int MTabCtrl::AddItem(int itemId, const std::string& title, const std::string& icon, MControl* layout) {
    items_.push_back(Item{itemId, title, MakeImageSet(icon, 1), layout, true});
    // A new item's layout is hidden at once, and adding an item never changes the selection. The
    // layout appears only when SetCurSel picks its item. The returned value is the new item's
    // index.
    if (layout)
        layout->SetVisible(false);
    update();
    return GetItemCount() - 1;
}

int MTabCtrl::GetItemId(int index) const {
    // Out-of-range indexes give -1 rather than an id.
    return index >= 0 && index < GetItemCount() ? items_[static_cast<std::size_t>(index)].id : -1;
}

void MTabCtrl::SetItemTitle(int index, const std::string& title) {
    if (index < 0 || index >= GetItemCount())
        return;
    items_[static_cast<std::size_t>(index)].title = title;
    update();
    a11y::ItemChanged(this, index);
}

std::string MTabCtrl::GetItemTitle(int index) const {
    return index >= 0 && index < GetItemCount() ? items_[static_cast<std::size_t>(index)].title
                                                : std::string();
}

void MTabCtrl::SetItemVisible(int index, bool visible) {
    if (index < 0 || index >= GetItemCount())
        return;
    // current_ and the layouts are left as they are. Only the drawing and the accessible state
    // change.
    items_[static_cast<std::size_t>(index)].visible = visible;
    update();
    a11y::ItemShownChanged(this, index);
}

bool MTabCtrl::IsItemVisible(int index) const {
    return index >= 0 && index < GetItemCount() && items_[static_cast<std::size_t>(index)].visible;
}

void MTabCtrl::SetItemSize(int width, int height) {
    itemWidth_ = width;
    itemHeight_ = height;
    update();
}

void MTabCtrl::SetCurSel(int index) {
    // Indexes past the end are ignored, and any negative index clears the selection. Selection
    // changes are reported to assistive technology even when the index is unchanged.
    if (index >= GetItemCount())
        return;
    const int previous = current_;
    current_ = index < 0 ? -1 : index;
    for (int i = 0; i < GetItemCount(); ++i) {
        if (MControl* layout = items_[static_cast<std::size_t>(i)].layout)
            layout->SetVisible(i == current_);
    }
    update();
    a11y::SelectionChanged(this, previous, current_);
}

void MTabCtrl::Choose(int index) {
    // IsItemVisible also checks the range, so hidden and out-of-range indexes neither select nor
    // notify.
    if (!IsItemVisible(index))
        return;
    SetCurSel(index);
    Notify(kNotifyClick, index);
}

QRectF MTabCtrl::GetItemRect(int index) const {
    return IsItemVisible(index) ? ItemRect(index) : QRectF();
}

QRectF MTabCtrl::ItemRect(int index) const {
    // Hidden items take no room: the ones below move up.
    int row = 0;
    // Example: with itemHeight_ 60 at scale 1, where item 0 is visible and item 1 hidden, item 2
    // lands in row 1 at top 60. The width is capped at the control's width.
    for (int i = 0; i < index; ++i)
        row += items_[static_cast<std::size_t>(i)].visible ? 1 : 0;
    return VisualRect(QRectF(0, row * itemHeight_ * ScaleY(),
                             std::min<double>(width(), itemWidth_ * ScaleX()), itemHeight_ * ScaleY()));
}

int MTabCtrl::IndexAt(const QPoint& point) const {
    for (int i = 0; i < GetItemCount(); ++i) {
        if (IsItemVisible(i) && ItemRect(i).contains(point))
            return i;
    }
    return -1;
}

int MTabCtrl::StepVisible(int from, int step) const {
    // The scan starts beside `from` and returns `from` when no visible item lies that way. From
    // -1, Down finds the first visible item, while Up checks nothing and keeps -1.
    for (int i = from + step; i >= 0 && i < GetItemCount(); i += step) {
        if (IsItemVisible(i))
            return i;
    }
    return from;
}

void MTabCtrl::mousePressEvent(QMouseEvent* event) {
    const int index = IndexAt(event->position().toPoint());
    if (index >= 0 && event->button() == Qt::LeftButton)
        Choose(index);
}

void MTabCtrl::mouseMoveEvent(QMouseEvent* event) {
    const int index = IndexAt(event->position().toPoint());
    // The cursor changes and a repaint happens only when the hovered item changes, not on every
    // move.
    if (index != hover_) {
        hover_ = index;
        setCursor(index >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void MTabCtrl::leaveEvent(QEvent*) {
    // Leaving the control clears the hover highlight.
    hover_ = -1;
    update();
}

void MTabCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) {
        const int next = StepVisible(current_, event->key() == Qt::Key_Down ? 1 : -1);
        if (next != current_)
            Choose(next);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        // This chooses the current item again, so the owner gets kNotifyClick once more.
        if (current_ >= 0)
            Choose(current_);
        return;
    }
    MControl::keyPressEvent(event);
}

QRectF MTabCtrl::IconBox(const QRectF& box) const {
    const double side = 26 * ScaleY();
    // The icon is a 26-unit square placed 22 units from the item's leading edge. Right to left, it
    // sits the same distance from the right edge.
    const QRectF left(box.left() + 22 * ScaleX(), box.center().y() - side / 2, side, side);
    return IsRightToLeft() ? QRectF(box.right() - (left.right() - box.left()), left.top(), side, side) : left;
}

QRectF MTabCtrl::TitleBox(const QRectF& box) const {
    // The title starts after the icon's leading gap, the icon and a 14-unit space: 22 + 26 + 14 =
    // 62 at scale 1.
    const double indent = 22 * ScaleX() + 26 * ScaleY() + 14 * ScaleX();
    return IsRightToLeft() ? box.adjusted(0, 0, -indent, 0) : box.adjusted(indent, 0, 0, 0);
}

std::vector<MControl::TextRoom> MTabCtrl::TextRooms() const {
    std::vector<TextRoom> rooms;
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = items_[static_cast<std::size_t>(i)];
        if (item.visible && !item.title.empty()) {
            // The same 3-unit vertical inset as paintEvent, so each text room matches where the
            // title is drawn. Hidden items and empty titles get no room.
            const QRectF box = ItemRect(i).adjusted(0, 3 * ScaleY(), 0, -3 * ScaleY());
            rooms.push_back(TextRoom{"item " + std::to_string(i), QString::fromStdString(item.title),
                                     TitleBox(box), ScaledFont()});
        }
    }
    return rooms;
}

void MTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(ScaledFont());
    for (int i = 0; i < GetItemCount(); ++i) {
        const Item& item = items_[static_cast<std::size_t>(i)];
        if (!item.visible)
            continue;
        const QRectF box = ItemRect(i).adjusted(0, 3 * ScaleY(), 0, -3 * ScaleY());
        const bool selected = i == current_;
        if (HasImage()) {
            // The skin image uses frame 2 for the selected item, 1 for the hovered one and 0
            // otherwise.
            Image().image->Draw(painter, box, selected ? 2 : (i == hover_ ? 1 : 0), Image().frames, false,
                                ScaleY());
        } else if (selected || i == hover_) {
            paint::Panel(painter, box, 8 * ScaleY(), selected ? theme::AccentSoft(38) : theme::Hover(),
                         QColor(0, 0, 0, 0));
            if (selected) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(theme::Accent());
                // On the item's leading edge.
                const double bar = 3.5 * ScaleX();
                const double barLeft = IsRightToLeft() ? box.right() - bar : box.left();
                painter.drawRoundedRect(
                    QRectF(barLeft, box.top() + box.height() * 0.25, bar, box.height() * 0.5), 2, 2);
            }
        }
        const QRectF iconBox = IconBox(box);
        const QColor colour = selected ? theme::Accent() : (i == hover_ ? theme::Text() : theme::Muted());
        if (!item.icon.Empty()) {
            item.icon.image->Draw(painter, iconBox, selected ? 2 : (i == hover_ ? 1 : 0), item.icon.frames,
                                  true);
        } else {
            // Without an icon image, a glyph is drawn from the icon name in the item's colour.
            paint::Glyph(painter, iconBox, item.icon.name, colour);
        }
        // The selected title uses the text colour, while its icon keeps the accent colour.
        painter.setPen(selected ? theme::Text() : colour);
        painter.drawText(TitleBox(box), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(item.title));
    }
    if (KeyboardFocus() && current_ >= 0) {
        paint::FocusRing(painter, ItemRect(current_).adjusted(0, 3, 0, -3), 8 * ScaleY());
    }
}

}  // namespace DUI
