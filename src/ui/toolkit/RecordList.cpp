/*
 * Keeps the macro's events as a vector of RecordItem rows painted through ListBase, which holds
 * the selection read and written with GetCurSel and SetCurSel. Methods that change the row count
 * shift the selection so it stays on the same event, then call ItemsChanged. Methods that only
 * rewrite or reorder rows just call update. Every index-taking method checks the index with Valid
 * first; out of range it does nothing, or returns false, 0 or an empty string.
 */
#include "ui/toolkit/RecordList.h"

#include <QPainter>
#include <algorithm>

#include "ui/toolkit/Theme.h"

namespace DUI {

int CRecordList::AddString(const std::string& text, int type, int value, long long timeStamp) {
    return InsertString(GetItemCount(), text, type, value, timeStamp);
}

int CRecordList::InsertString(int position, const std::string& text, int type, int value,
                              long long timeStamp) {
    // Out-of-range positions clamp: -5 inserts first, and 99 on a three-row list appends at 3.
    const int at = std::clamp(position, 0, GetItemCount());
    rows_.insert(rows_.begin() + at, RecordItem{text, type, value, timeStamp});
    // The selection stays on the same row.
    if (GetCurSel() >= at)
        SetCurSel(GetCurSel() + 1);
    ItemsChanged();
    return at;
}

void CRecordList::DeleteItem(int index) {
    if (!Valid(index))
        return;
    rows_.erase(rows_.begin() + index);
    // Deleting the selected row leaves no selection, and a selection below the deleted row moves
    // up one.
    if (GetCurSel() == index) {
        SetCurSel(-1);
    } else if (GetCurSel() > index) {
        SetCurSel(GetCurSel() - 1);
    }
    ItemsChanged();
}

void CRecordList::DeleteAllItems() {
    rows_.clear();
    SetCurSel(-1);
    ItemsChanged();
}

bool CRecordList::GetRecordInfo(int index, RecordItem& item) const {
    if (!Valid(index))
        return false;
    item = rows_[static_cast<std::size_t>(index)];
    return true;
}

long long CRecordList::GetRecrodTimeStamp(int index) const {
    return Valid(index) ? rows_[static_cast<std::size_t>(index)].timeStamp : 0;
}

bool CRecordList::SetRecordInfo(long long timeStamp, int type, const std::string& text, int value) {
    for (RecordItem& row : rows_) {
        // Only the first row matching both stamp and type changes, and it keeps that stamp and
        // type.
        if (row.timeStamp == timeStamp && row.type == type) {
            row.text = text;
            row.value = value;
            update();
            return true;
        }
    }
    return false;
}

bool CRecordList::SetRecordInfo(int index, const std::string& text, int type, int value,
                                long long timeStamp) {
    if (!Valid(index))
        return false;
    rows_[static_cast<std::size_t>(index)] = RecordItem{text, type, value, timeStamp};
    update();
    return true;
}

bool CRecordList::SwapItem(int first, int second) {
    if (!Valid(first) || !Valid(second))
        return false;
    // Swapping a row with itself succeeds and changes nothing. The selection index is not touched
    // by swaps or moves.
    std::swap(rows_[static_cast<std::size_t>(first)], rows_[static_cast<std::size_t>(second)]);
    update();
    return true;
}

bool CRecordList::MoveTop(int index) {
    if (!Valid(index))
        return false;
    // The row goes to the front and those before it shift down one: A B C D with index 2 becomes C
    // A B D.
    std::rotate(rows_.begin(), rows_.begin() + index, rows_.begin() + index + 1);
    update();
    return true;
}

bool CRecordList::MoveBottom(int index) {
    if (!Valid(index))
        return false;
    // The row goes last and those after it move up one: A B C D with index 1 becomes A C D B.
    std::rotate(rows_.begin() + index, rows_.begin() + index + 1, rows_.end());
    update();
    return true;
}

void CRecordList::PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) {
    const RecordItem& row = rows_[static_cast<std::size_t>(index)];
    // Leaves 14 scaled units on the left and 48 on the right. The one-based row number is drawn
    // first, and the text starts 40 units further in.
    const QRectF inner = box.adjusted(14 * ScaleX(), 0, -48 * ScaleX(), 0);
    painter.setPen(theme::Muted());
    painter.drawText(VisualRect(inner), Qt::AlignLeft | Qt::AlignVCenter, QString::number(index + 1));
    // The selected row's text takes the theme text colour; other rows take the control's own text
    // colour.
    painter.setPen(selected ? theme::Text() : TextQColor());
    painter.drawText(VisualRect(inner.adjusted(40 * ScaleX(), 0, 0, 0)), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(row.text));
}

QString CRecordList::A11yItemName(int index) const {
    return Valid(index) ? QString::fromStdString(rows_[static_cast<std::size_t>(index)].text) : QString();
}
}  // namespace DUI
