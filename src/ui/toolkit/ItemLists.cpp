/*
 * Keeps the rows of the simple list kinds as a vector of text, detail text and a number. It keeps
 * ListBase's selection in step when rows are added or removed. Every change to the rows ends in
 * ItemsChanged, or in an update plus an accessibility notice, so the base re-clamps its scroll and
 * redraws. ItemList paints one text per row, clear of the more button's side. MouseKeyCtrl keeps
 * each button's function in the detail text and paints name and function at the two ends of one
 * box. TextRooms hands out the same text and box the painter uses, so translations can be measured
 * against them.
 */
#include "ui/toolkit/ItemLists.h"

#include <QPainter>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

// Rows are appended, so the returned index is the last one: a list of 3 rows returns 3 for the new
// row.
int ItemList::AddString(const std::string& text, intptr_t itemData) {
    items_.push_back(Item{text, {}, itemData});
    ItemsChanged();
    return GetItemCount() - 1;
}

void ItemList::DeleteItem(int index) {
    // An index out of range changes nothing.
    if (!At(index))
        return;
    // An open edit is committed while editing_ still names its own row; erasing first would commit
    // the text to the row that slid into its place.
    if (IsEditing())
        EndEdit();
    items_.erase(items_.begin() + index);
    // The selection follows its row: deleting the selected row clears it, and deleting a row above
    // it shifts it up by one (selected 4, delete 1, selected becomes 3).
    if (GetCurSel() == index) {
        SetCurSel(-1);
    } else if (GetCurSel() > index) {
        SetCurSel(GetCurSel() - 1);
    }
    ItemsChanged();
}

void ItemList::DeleteAllItems() {
    if (IsEditing())
        EndEdit();
    items_.clear();
    SetCurSel(-1);
    ItemsChanged();
}

ItemList::Item* ItemList::At(int index) {
    // Null for any index outside 0..count-1, including the -1 of no selection, so the getters
    // below can answer a default.
    return index >= 0 && index < GetItemCount() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

const ItemList::Item* ItemList::At(int index) const {
    return index >= 0 && index < GetItemCount() ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

intptr_t ItemList::GetItemData(int index) const {
    // 0 when out of range, so GetCurData with nothing selected cannot be told apart from a row
    // whose data is 0.
    return At(index) ? At(index)->itemData : 0;
}
std::string ItemList::GetItemText(int index) const {
    return At(index) ? At(index)->text : std::string();
}

void ItemList::ModifyItemString(int index, const std::string& text) {
    if (Item* item = At(index)) {
        item->text = text;
        update();
        a11y::ItemChanged(this, index);
    }
}

bool ItemList::SetCurData(intptr_t itemData) {
    // The first row holding the data wins when several share it.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (items_[static_cast<std::size_t>(i)].itemData == itemData) {
            SetCurSel(i);
            return true;
        }
    }
    SetCurSel(-1);
    return false;
}

void ItemList::PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) {
    // An unselected row uses the control's text colour, which becomes the disabled colour while
    // the control is disabled.
    painter.setPen(selected ? theme::Text() : TextQColor());
    painter.drawText(TextRoomIn(box), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(GetItemText(index)));
}

// 14 design units in from the leading edge and 44 from the trailing one, mirrored by VisualRect
// right to left; at scale 1 a box from x 0 to 300 leaves text from 14 to 256.
QRectF ItemList::TextRoomIn(const QRectF& box) const {
    // Clear of the more button's side.
    return VisualRect(box.adjusted(14 * ScaleX(), 0, -44 * ScaleX(), 0));
}

// Every row gets the box of RowBox because all rows are the same size; the parts are named "row
// 0", "row 1", and so on.
std::vector<MControl::TextRoom> ItemList::TextRooms() const {
    std::vector<TextRoom> rooms;
    rooms.reserve(static_cast<std::size_t>(GetItemCount()));
    for (int i = 0; i < GetItemCount(); ++i)
        rooms.push_back(TextRoom{"row " + std::to_string(i), RowText(i), TextRoomIn(RowBox()), ScaledFont()});
    return rooms;
}

int MouseKeyCtrl::AddKey(const std::string& name, const std::string& function, intptr_t keyValue) {
    // The function is set after adding, so its change is redrawn and announced like any other edit
    // of the row.
    const int index = AddString(name, keyValue);
    SetItemFunction(index, function);
    return index;
}

void MouseKeyCtrl::SetItemFunction(int index, const std::string& function) {
    if (Item* item = At(index)) {
        item->detail = function;
        update();
        a11y::ItemChanged(this, index);
    }
}

std::string MouseKeyCtrl::GetItemFunction(int index) const {
    return At(index) ? At(index)->detail : std::string();
}

QRectF MouseKeyCtrl::TextRoomIn(const QRectF& box) const {
    // The margins are the same on both sides, so mirroring would change nothing; this kind has no
    // more button to keep clear of.
    return box.adjusted(14 * ScaleX(), 0, -14 * ScaleX(), 0);
}

// Four spaces stand for the gap the two texts need between them when TextRooms measures whether
// the row fits.
QString MouseKeyCtrl::RowText(int index) const {
    return QString::fromStdString(GetItemText(index)) + QStringLiteral("    ") +
           QString::fromStdString(GetItemFunction(index));
}

// Both texts go into the same box, one aligned left and one aligned right, so they overlap when
// together they are wider than it.
void MouseKeyCtrl::PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) {
    const QRectF inner = TextRoomIn(box);
    painter.setPen(selected ? theme::Text() : theme::Muted());
    painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(GetItemText(index)));
    painter.setPen(selected ? theme::Accent() : theme::Text());
    painter.drawText(inner, Qt::AlignRight | Qt::AlignVCenter,
                     QString::fromStdString(GetItemFunction(index)));
}

}  // namespace DUI
