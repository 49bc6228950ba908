/*
 * Implements what every list kind shares, on top of the row count and PaintRow that each kind
 * supplies. The state is the selected index, the first row shown (scroll_), the row being edited
 * and a line editor made on first use. Mouse, wheel and keys go through Choose, PressMore and
 * BeginEdit, which change that state, tell the dialog and redraw. paintEvent walks down from
 * scroll_ until the rows pass the bottom edge. A kind must call ItemsChanged after changing its
 * rows, so that the selection and scroll fit the new count.
 */
#include "ui/toolkit/ListBase.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/InPlaceEditor.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

ListBase::ListBase(MDialog* owner, int id, QWidget* container) : MControl(owner, id, container) {
    // StrongFocus gives the focus to both clicks and Tab, and the arrow keys and F2 need it.
    setFocusPolicy(Qt::StrongFocus);
}

void ListBase::SetCurSel(int index) {
    const int previous = current_;
    // Any out-of-range index becomes -1: in a list of 5 rows, 5 clears the selection. Only a real
    // selection is scrolled into view.
    current_ = index >= 0 && index < GetItemCount() ? index : -1;
    if (current_ >= 0)
        ScrollTo(current_);
    update();
    // Accessibility gets both the old and the new index, including when they are equal.
    a11y::SelectionChanged(this, previous, current_);
}

void ListBase::Choose(int index) {
    // Out-of-range indexes send nothing, so Down in an empty list (which asks for -1) stays
    // silent.
    if (index < 0 || index >= GetItemCount())
        return;
    SetCurSel(index);
    Notify(kNotifyClick, index);
}

void ListBase::SetRowHeight(int height) {
    // At least 1, so the divisions by the row height below stay finite.
    rowHeight_ = std::max(1, height);
    update();
}

void ListBase::ItemsChanged() {
    // A selection past the new end is cleared, not moved to the last row, and no selection change
    // is announced here.
    if (current_ >= GetItemCount())
        current_ = -1;
    // Re-clamped so that a shorter list does not stay scrolled past its end.
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
    update();
}

int ListBase::MaxScroll() const {
    // Only whole rows count as visible: a height of 100 with rows of 44 shows 2, so 10 rows can
    // scroll to at most 8.
    const int visible = std::max(1, static_cast<int>(height() / std::max(1.0, RowHeight())));
    return std::max(0, GetItemCount() - visible);
}

void ListBase::ScrollTo(int index) {
    // Scrolls as little as possible: with 2 visible rows and scroll 0, index 5 scrolls to 4, and
    // an index already on screen moves nothing.
    const int visible = std::max(1, static_cast<int>(height() / std::max(1.0, RowHeight())));
    if (index < scroll_)
        scroll_ = index;
    if (index >= scroll_ + visible)
        scroll_ = index - visible + 1;
    scroll_ = std::clamp(scroll_, 0, MaxScroll());
}

QRectF ListBase::RowRect(int index) const {
    // Rows above scroll_ get a negative top, and rows below the last visible one lie past the
    // bottom edge.
    return QRectF(0, (index - scroll_) * RowHeight(), width(), RowHeight());
}

QRectF ListBase::MoreRect(const QRectF& row) const {
    // A square of 60 percent of the row height, 8 units in from the right edge and centred
    // vertically: a row 44 high and 300 wide at scale 1 gives a side of 26.4 starting at x 265.6,
    // mirrored right to left.
    const double side = row.height() * 0.6;
    return VisualRect(QRectF(row.right() - side - 8 * ScaleX(), row.center().y() - side / 2, side, side));
}

int ListBase::RowAt(const QPoint& point) const {
    const int row = scroll_ + static_cast<int>(point.y() / std::max(1.0, RowHeight()));
    // A negative y is refused on its own, because truncation toward zero would map y between
    // -rowHeight and 0 to row scroll_; points below the last row give -1.
    return point.y() >= 0 && row < GetItemCount() ? row : -1;
}

void ListBase::BeginEdit(int index) {
    // Ignored for kinds that are not editable and for indexes out of range; any other open edit is
    // committed first.
    if (!Editable() || index < 0 || index >= GetItemCount())
        return;
    EndEdit();
    editing_ = index;
    if (!editor_) {
        // Made once and reused; the editor calls EndEdit when it is done.
        editor_ = MakeInPlaceEditor(this, 6, [this] { EndEdit(); });
    }
    // Scrolled first, so RowRect gives an on-screen rectangle for the editor, inset 8 by 6 design
    // units.
    ScrollTo(index);
    const QRectF row = RowRect(index);
    ShowInPlaceEditor(editor_,
                      row.adjusted(8 * ScaleX(), 6 * ScaleY(), -8 * ScaleX(), -6 * ScaleY()).toRect(),
                      ScaledFont(), QString::fromStdString(EditText(index)));
}

void ListBase::EndEdit() {
    // Nothing to end when no edit is open, so a second call returns here.
    if (editing_ < 0 || !editor_)
        return;
    const int index = editing_;
    editing_ = -1;  // first: hiding the editor ends the edit a second time
    // The text is read before hiding, since hiding re-enters EndEdit, and it is committed before
    // the dialog hears kNotifyKillFocus with the row's index.
    const std::string text = editor_->text().toStdString();
    editor_->hide();
    CommitEdit(index, text);
    update();
    Notify(kNotifyKillFocus, index);
}

void ListBase::OnFocus(int focus) {
    // Losing the focus commits an open edit before the base drops the focus.
    if (!focus)
        EndEdit();
    MControl::OnFocus(focus);
}

void ListBase::PressMore(int index) {
    // The row is selected before the notification, so the dialog handling MoreCode sees it as the
    // current row.
    if (!HasMoreButton() || index < 0 || index >= GetItemCount())
        return;
    SetCurSel(index);
    Notify(MoreCode(), index);
}

// Defaults for kinds that do not edit: nothing to show, and an edit is dropped.
std::string ListBase::EditText(int) const {
    return {};
}
void ListBase::CommitEdit(int, const std::string&) {}

void ListBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // The mouse focus reason keeps the focus ring hidden (see KeyboardFocus).
    setFocus(Qt::MouseFocusReason);
    const int row = RowAt(event->position().toPoint());
    if (row < 0)
        return;
    // The more button is tested before Choose, so pressing it sends only the kind's MoreCode, not
    // the click as well.
    if (HasMoreButton() && MoreRect(RowRect(row)).contains(event->position())) {
        PressMore(row);
        return;
    }
    Choose(row);
}

void ListBase::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt delivers a press before the double click, so the row is already chosen when its edit
    // begins.
    const int row = RowAt(event->position().toPoint());
    if (row >= 0)
        BeginEdit(row);
}

void ListBase::wheelEvent(QWheelEvent* event) {
    // One notch (120) scrolls one row, and wheeling up moves toward the top; deltas under 120
    // truncate to no scroll.
    scroll_ = std::clamp(scroll_ - event->angleDelta().y() / 120, 0, MaxScroll());
    update();
}

void ListBase::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            // At the last row Down chooses it again and notifies again; with nothing selected Up
            // chooses row 0.
            Choose(std::min(GetItemCount() - 1, current_ + 1));
            return;
        case Qt::Key_Up:
            Choose(std::max(0, current_ - 1));
            return;
        case Qt::Key_F2:
            // With nothing selected, BeginEdit(-1) does nothing.
            BeginEdit(current_);
            return;
        default:
            MControl::keyPressEvent(event);
    }
}

void ListBase::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(ScaledFont());
    // Starts at the first row shown and stops at the first row whose top reaches the bottom edge.
    for (int i = scroll_; i < GetItemCount(); ++i) {
        const QRectF row = RowRect(i);
        if (row.top() >= height())
            break;
        const bool selected = i == current_;
        const QRectF box = row.adjusted(2, 2, -2, -2);
        // The control's own image is its row: frame 2 (pressed) marks the selected one.
        const ImageSet& rowImage = rowImage_.Empty() ? Image() : rowImage_;
        if (!rowImage.Empty()) {
            rowImage.image->Draw(painter, box, selected ? 2 : 0, rowImage.frames, false, ScaleY());
        } else {
            paint::Panel(painter, box, 6 * ScaleY(), selected ? theme::AccentSoft(40) : theme::Raised(),
                         selected ? theme::Accent() : QColor(0, 0, 0, 0));
        }
        PaintRow(painter, box, i, selected);
        if (HasMoreButton()) {
            const QRectF more = MoreRect(row);
            if (!moreImage_.Empty()) {
                // The more image uses frame 1 for the selected row and frame 0 otherwise.
                moreImage_.image->Draw(painter, more, selected ? 1 : 0, moreImage_.frames, true);
            } else {
                painter.setPen(Qt::NoPen);
                painter.setBrush(selected ? theme::Text() : theme::Muted());
                // Without an image, three dots are spaced 0.28 of the button's width apart, each
                // with a radius of 0.08 of that width.
                for (int d = -1; d <= 1; ++d) {
                    painter.drawEllipse(
                        QPointF(more.center().x() + d * more.width() * 0.28, more.center().y()),
                        more.width() * 0.08, more.width() * 0.08);
                }
            }
        }
    }
    // The ring goes round the whole row rectangle, and only while the focus came from the
    // keyboard.
    if (KeyboardFocus() && current_ >= 0) {
        paint::FocusRing(painter, RowRect(current_), 6 * ScaleY());
    }
}

}  // namespace DUI
