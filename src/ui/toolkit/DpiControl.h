#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/toolkit/MControl.h"

class QLineEdit;

// "DPIControl": the DPI stages side by side, each a colour dot and a value. Clicking a
// stage notifies 2 with its index, clicking its dot notifies 9, and a double click (or F2,
// Enter) edits the value in place. Enter, Tab, a click elsewhere or OnFocus(0) end the
// edit: a typed number that differs from the value becomes the stage's value and 29 is
// notified, once per edit (the page then snaps and clamps it). Escape drops what was
// typed. While editing, the editor has the focus and is the control's focused accessible
// child.
namespace DUI {

class DPIControl : public MControl {
public:
    static constexpr const char* kClassName = "DPIControl";
    DPIControl(MDialog* owner, int id, QWidget* container);

    int AddStage(int value, uint32_t colorRef);
    void ResetContent();
    int GetCount() const { return static_cast<int>(stages_.size()); }
    void SetCurSel(int index);
    int GetCurSel() const { return current_; }
    void SetStageValue(int index, int value);
    int GetStageValue(int index) const;
    void SetStageColor(int index, uint32_t colorRef);
    uint32_t GetStageColor(int index) const;
    void Choose(int index);
    void PressColor(int index);
    // Where a stage is drawn, in the control's coordinates.
    QRectF GetStageRect(int index) const { return StageRect(index); }
    void BeginEdit(int index);
    // Takes what was typed (see above) and closes the editor.
    void EndEdit();
    // Closes the editor; the stage keeps its value and nothing is notified.
    void CancelEdit();
    bool IsEditing() const { return editing_ >= 0; }
    QLineEdit* InPlaceEditor() const { return editor_; }
    void OnFocus(int focus) override;

    // What assistive technology reads (see AccessibleControl).
    // The stages are its items, named by their value; a stage's dot is its menu.
    QAccessible::Role A11yRole() const override { return QAccessible::List; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    QString A11yValue() const override;
    bool A11yHasItems() const override { return true; }
    int A11yItemCount() const override { return GetCount(); }
    int A11yCurrentItem() const override { return current_; }
    QString A11yItemName(int index) const override { return QString::number(GetStageValue(index)); }
    QRectF A11yItemRect(int index) const override { return StageRect(index); }
    bool A11yItemHasMenu() const override { return true; }
    void A11yChooseItem(int index) override { Choose(index); }
    void A11yPressItemMenu(int index) override { PressColor(index); }
    QWidget* A11yItemEditor() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Enter, Escape and the focus leaving the editor.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Stage {
        int value;
        uint32_t color;
    };
    QRectF StageRect(int index) const;
    QRectF DotRect(const QRectF& stage) const;
    int StageAt(const QPointF& point) const;
    // Hides the editor; the focus it had comes back to the stages.
    void CloseEditor();

    std::vector<Stage> stages_;
    int current_ = -1;
    int editing_ = -1;
    QString editStartText_;  // what the editor showed when the edit began
    QLineEdit* editor_ = nullptr;
};

}  // namespace DUI
