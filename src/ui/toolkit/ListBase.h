#pragma once

#include <string>

#include "ui/toolkit/MControl.h"

class QLineEdit;
class QPainter;

// What every list kind shares: rows of one height, a selection, scrolling by the wheel,
// arrow keys that move the selection, an optional "more" button at the right of each row
// and optional in-place editing of a row's text (double click or F2; Enter or leaving
// the field ends it). Choosing a row by mouse or keyboard notifies 2 with its index.
namespace DUI {

class ListBase : public MControl {
public:
    ListBase(MDialog* owner, int id, QWidget* container);

    virtual int GetItemCount() const = 0;
    int GetCurSel() const { return current_; }
    // Selects without notifying; -1 (or any index out of range) clears the selection.
    void SetCurSel(int index);
    // Chooses as the user would (notifies 2).
    void Choose(int index);
    // Row height on the design base.
    void SetRowHeight(int height);
    void SetEditImage(const std::string& file) {
        moreImage_ = MakeImageSet(file, 1);
        update();
    }
    void SetMoreImage(const std::string& file) { SetEditImage(file); }
    void SetItemImage(const std::string& file) {
        rowImage_ = MakeImageSet(file, 2);
        update();
    }
    // Starts editing a row's text in place; EndEdit (or OnFocus(0)) ends it.
    void BeginEdit(int index);
    void EndEdit();
    bool IsEditing() const { return editing_ >= 0; }
    QLineEdit* InPlaceEditor() const { return editor_; }
    void OnFocus(int focus) override;
    // Presses the more button of a row.
    void PressMore(int index);
    // Where a row is drawn (outside the control when scrolled away), and whether rows have
    // a more button.
    QRectF GetItemRect(int index) const { return RowRect(index); }
    bool HasItemMenu() const { return HasMoreButton(); }

    // What assistive technology reads (see AccessibleControl).
    // The rows are its items; the kinds name them (A11yItemName). The more button is a
    // row's menu.
    QAccessible::Role A11yRole() const override { return QAccessible::List; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetItemCount(); }
    int A11yCurrentItem() const override { return current_; }
    QRectF A11yItemRect(int index) const override { return RowRect(index); }
    bool A11yItemHasMenu() const override { return HasMoreButton(); }
    void A11yChooseItem(int index) override { Choose(index); }
    void A11yPressItemMenu(int index) override { PressMore(index); }

protected:
    // Per kind: what a row shows, whether it has a more button, whether it can be edited,
    // which notification its more button sends and what an edit changes.
    virtual void PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) = 0;
    virtual bool HasMoreButton() const { return false; }
    virtual int MoreCode() const { return kNotifyMore; }
    virtual bool Editable() const { return false; }
    virtual std::string EditText(int index) const;
    virtual void CommitEdit(int index, const std::string& text);
    void ItemsChanged();
    double RowHeight() const { return rowHeight_ * ScaleY(); }
    QRectF RowRect(int index) const;
    QRectF MoreRect(const QRectF& row) const;

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int RowAt(const QPoint& point) const;
    void ScrollTo(int index);
    int MaxScroll() const;

    int current_ = -1;
    int rowHeight_ = 44;
    int scroll_ = 0;  // first row shown
    int editing_ = -1;
    QLineEdit* editor_ = nullptr;
    ImageSet moreImage_;
    ImageSet rowImage_;
};

}  // namespace DUI
