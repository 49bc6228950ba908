#pragma once

#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/MControl.h"

// Controls that offer a handful of choices as things to click.
namespace DUI {

// "ReporteCtrl": the report rates side by side, each with its text, code and colour.
// Choosing one (click, or arrows with the focus) notifies 2 with its index.
class ReporteCtrl : public MControl {
public:
    static constexpr const char* kClassName = "ReporteCtrl";
    ReporteCtrl(MDialog* owner, int id, QWidget* container);

    int AddItem(const std::string& text, intptr_t code, uint32_t colorRef);
    void ResetContent();
    int GetCount() const { return static_cast<int>(items_.size()); }
    void SetCurSel(int index);
    int GetCurSel() const { return current_; }
    intptr_t GetItemData(int index) const;
    intptr_t GetCurData() const { return GetItemData(current_); }
    // Selects the item with this code; false (selection cleared) when none has it.
    bool SelectData(intptr_t code);
    void Choose(int index);
    std::string GetItemText(int index) const;
    QRectF GetItemRect(int index) const { return ItemRect(index); }

    // What assistive technology reads (see AccessibleControl).
    // The rates are its items; the value is the chosen one.
    QAccessible::Role A11yRole() const override { return QAccessible::List; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override;
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetCount(); }
    int A11yCurrentItem() const override { return current_; }
    QString A11yItemName(int index) const override { return QString::fromStdString(GetItemText(index)); }
    QRectF A11yItemRect(int index) const override { return ItemRect(index); }
    void A11yChooseItem(int index) override { Choose(index); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Item {
        std::string text;
        intptr_t code;
        uint32_t color;
    };
    QRectF ItemRect(int index) const;
    std::vector<Item> items_;
    int current_ = -1;
};

// "MouseCtrl": the picture of the mouse with a marker on each button. The markers sit in
// the rectangles the mouse description gives, on the picture's own design size; clicking
// one notifies 2 with its index.
class MouseCtrl : public MControl {
public:
    static constexpr const char* kClassName = "MouseCtrl";
    MouseCtrl(MDialog* owner, int id, QWidget* container);

    // `rect` is on the picture's design size (SetPictureSize); direction 0 puts the label
    // to the left, 1 to the right; dashed draws the leader line dashed.
    int AddKey(intptr_t keyValue, const QRect& rect, int direction, bool dashed,
               const std::string& label = {});
    void ResetContent();
    int GetCount() const { return static_cast<int>(keys_.size()); }
    void SetPictureSize(int width, int height);
    void SetCurSel(int index);
    int GetCurSel() const { return current_; }
    intptr_t GetItemData(int index) const;
    void SetKeyLabel(int index, const std::string& label);
    std::string GetKeyLabel(int index) const;
    void Choose(int index);
    // Where a key's marker is drawn, in the control's coordinates.
    QRectF KeyRect(int index) const;

    // What assistive technology reads (see AccessibleControl).
    // The markers are its items, named by their labels.
    QAccessible::Role A11yRole() const override { return QAccessible::List; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetCount(); }
    int A11yCurrentItem() const override { return current_; }
    QString A11yItemName(int index) const override { return QString::fromStdString(GetKeyLabel(index)); }
    QRectF A11yItemRect(int index) const override { return KeyRect(index); }
    void A11yChooseItem(int index) override { Choose(index); }
    std::vector<TextRoom> TextRooms() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Where a key's label goes: beside its marker, on the side the description gives.
    QRectF LabelRect(int index) const;
    struct Key {
        intptr_t value;
        QRect rect;
        int direction;
        bool dashed;
        std::string label;
    };
    QRectF PictureRect() const;
    std::vector<Key> keys_;
    int current_ = -1;
    QSize picture_{300, 400};
};

}  // namespace DUI
