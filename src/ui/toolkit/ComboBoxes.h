#pragma once

#include <cstdint>
#include <string>

#include "ui/toolkit/MControl.h"

class QComboBox;

// "MComboBox" and "MComboBox2": a drop-down list of texts, each with a number. Choosing
// an item notifies 2 with its index; selecting one from code does not notify.
// MComboBox2 can be highlighted to show that it holds the current choice of a group of
// menus.
namespace DUI {

class MComboBox : public MControl {
public:
    static constexpr const char* kClassName = "MComboBox";
    MComboBox(MDialog* owner, int id, QWidget* container, bool highlightable);

    int AddString(const std::string& text, intptr_t itemData = 0);
    void ResetContent();
    int GetCount() const;
    void SetCurSel(int index);
    int GetCurSel() const;
    intptr_t GetItemData(int index) const;
    intptr_t GetCurData() const;
    std::string GetItemText(int index) const;
    // Selects the first item with this data; false (selection unchanged) when none has it.
    bool SelectData(intptr_t itemData);
    void SetHighlight(bool on);
    bool GetHighlight() const { return highlight_; }
    // Chooses an item as the user would (notifies).
    void Choose(int index);
    QComboBox* Box() const { return box_; }

    // What assistive technology reads (see AccessibleControl).
    // Its entries are its items; the value is the chosen one, else the box's placeholder
    // text (what the field shows while no item is chosen).
    QAccessible::Role A11yRole() const override { return QAccessible::ComboBox; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override;
    void A11yAddState(QAccessible::State& state) const override;
    QStringList A11yActions() const override;
    void A11yDoAction(const QString& name) override;
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetCount(); }
    int A11yCurrentItem() const override { return GetCurSel(); }
    QString A11yItemName(int index) const override { return QString::fromStdString(GetItemText(index)); }
    void A11yChooseItem(int index) override { Choose(index); }
    // Every entry, in the field that shows the chosen one.
    std::vector<TextRoom> TextRooms() const override;
    QString DrawnCut(const TextRoom& room) const override;

protected:
    void OnScaled() override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* box_;
    bool highlightable_;
    bool highlight_ = false;
};

}  // namespace DUI
