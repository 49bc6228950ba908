#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/ListBase.h"

// Lists of texts with a number each.
namespace DUI {

// The rows of the simple lists: a text, a second text shown on the right, a number.
class ItemList : public ListBase {
public:
    using ListBase::ListBase;

    int AddString(const std::string& text, intptr_t itemData = 0);
    void DeleteItem(int index);
    void DeleteAllItems();
    int GetItemCount() const override { return static_cast<int>(items_.size()); }
    intptr_t GetItemData(int index) const;
    std::string GetItemText(int index) const;
    void ModifyItemString(int index, const std::string& text);
    intptr_t GetCurData() const { return GetItemData(GetCurSel()); }
    // Selects the item with this data; false (selection cleared) when none has it.
    bool SetCurData(intptr_t itemData);

    QString A11yItemName(int index) const override { return QString::fromStdString(GetItemText(index)); }
    std::vector<TextRoom> TextRooms() const override;

protected:
    struct Item {
        std::string text;
        std::string detail;
        intptr_t itemData = 0;
    };
    Item* At(int index);
    const Item* At(int index) const;
    void PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) override;
    std::string EditText(int index) const override { return GetItemText(index); }
    void CommitEdit(int index, const std::string& text) override { ModifyItemString(index, text); }
    // The box of any row, drawn inside its row rectangle.
    QRectF RowBox() const { return QRectF(0, 0, width(), RowHeight()).adjusted(2, 2, -2, -2); }
    // The text of a row and the room it has in the row's box.
    virtual QString RowText(int index) const { return QString::fromStdString(GetItemText(index)); }
    virtual QRectF TextRoomIn(const QRectF& box) const;

private:
    std::vector<Item> items_;
};

// "MacroList": the macros by name; each row has a more button (notifies 5), a double
// click renames in place (notifies 29 when done).
class MacroList : public ItemList {
public:
    static constexpr const char* kClassName = "MacroList";
    using ItemList::ItemList;

protected:
    bool HasMoreButton() const override { return true; }
    bool Editable() const override { return true; }
};

// "DListBox": the profiles; renamed in place (29).
class DListBox : public ItemList {
public:
    static constexpr const char* kClassName = "DListBox";
    using ItemList::ItemList;

protected:
    bool Editable() const override { return true; }
};

// "MouseKeyCtrl": the mouse's buttons: name on the left, assigned function on the right;
// the data of a row is the button's key value.
class MouseKeyCtrl : public ItemList {
public:
    static constexpr const char* kClassName = "MouseKeyCtrl";
    using ItemList::ItemList;
    int AddKey(const std::string& name, const std::string& function, intptr_t keyValue);
    void SetItemFunction(int index, const std::string& function);
    std::string GetItemFunction(int index) const;

    // A button's assigned function describes its row.
    QString A11yItemDescription(int index) const override {
        return QString::fromStdString(GetItemFunction(index));
    }

protected:
    void PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) override;
    // Name and function share the row: both must fit side by side, a gap apart.
    QString RowText(int index) const override;
    QRectF TextRoomIn(const QRectF& box) const override;
};

}  // namespace DUI
