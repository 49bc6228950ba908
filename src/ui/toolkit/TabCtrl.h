#pragma once

#include <string>
#include <vector>

#include "ui/toolkit/MControl.h"

// "MTabCtrl": a vertical strip of items, each with an id, a title, an icon and the page
// layout it shows. Choosing an item (click, or arrow keys with the focus) shows its
// layout, hides the others and notifies 2 with the item index. Enter or Space chooses the
// selected item again.
namespace DUI {

class MTabCtrl : public MControl {
public:
    static constexpr const char* kClassName = "MTabCtrl";
    MTabCtrl(MDialog* owner, int id, QWidget* container);

    int AddItem(int itemId, const std::string& title, const std::string& icon, MControl* layout);
    int GetItemCount() const { return static_cast<int>(items_.size()); }
    int GetItemId(int index) const;
    void SetItemTitle(int index, const std::string& title);
    std::string GetItemTitle(int index) const;
    void SetItemVisible(int index, bool visible);
    bool IsItemVisible(int index) const;
    // Size of one item on the design base.
    void SetItemSize(int width, int height);
    // Selects without notifying; -1 selects nothing (every layout hidden).
    void SetCurSel(int index);
    int GetCurSel() const { return current_; }
    // Chooses as the user would (notifies).
    void Choose(int index);
    // Where an item is drawn, in the control's coordinates; empty for a hidden item.
    QRectF GetItemRect(int index) const;

    // What assistive technology reads (see AccessibleControl).
    // The tabs are its items; a hidden one is invisible.
    QAccessible::Role A11yRole() const override { return QAccessible::PageTabList; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetItemCount(); }
    int A11yCurrentItem() const override { return current_; }
    QString A11yItemName(int index) const override { return QString::fromStdString(GetItemTitle(index)); }
    QAccessible::Role A11yItemRole() const override { return QAccessible::PageTab; }
    QRectF A11yItemRect(int index) const override { return GetItemRect(index); }
    bool A11yItemHidden(int index) const override { return !IsItemVisible(index); }
    void A11yChooseItem(int index) override { Choose(index); }
    std::vector<TextRoom> TextRooms() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Item {
        int id;
        std::string title;
        ImageSet icon;
        MControl* layout;
        bool visible = true;
    };
    int IndexAt(const QPoint& point) const;
    QRectF ItemRect(int index) const;
    // An item's icon and its title beside it, in the item's box.
    QRectF IconBox(const QRectF& box) const;
    QRectF TitleBox(const QRectF& box) const;
    int StepVisible(int from, int step) const;

    std::vector<Item> items_;
    int current_ = -1;
    int hover_ = -1;
    int itemWidth_ = 190;
    int itemHeight_ = 60;
};

}  // namespace DUI
