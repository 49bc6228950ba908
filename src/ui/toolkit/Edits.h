#pragma once

#include <string>

#include "ui/toolkit/MControl.h"

class QLineEdit;

// "MEdit" and "NumberEdit": one line of text. Notifies 26 when the user changes the
// text, 30 when it gets the focus and 29 when it loses it. SetTitle never notifies.
namespace DUI {

class MEdit : public MControl {
public:
    static constexpr const char* kClassName = "MEdit";
    MEdit(MDialog* owner, int id, QWidget* container, bool numbersOnly);

    void SetTitle(const std::string& title) override;
    void SetLimitText(int characters);
    void SetReadOnly(bool readOnly);
    // The number at the start of the text; 0 when there is none.
    int GetNumber() const;
    void SetNumber(int value);
    QLineEdit* Editor() const { return editor_; }
    void OnFocus(int focus) override;

    // What assistive technology reads (see AccessibleControl).
    // The title is the text: the value, never the name.
    QAccessible::Role A11yRole() const override { return QAccessible::EditableText; }
    CaptionPart A11yCaptionPart() const override { return CaptionPart::Captioned; }
    bool A11yTitleIsName() const override { return false; }
    QString A11yValue() const override;
    void A11yAddState(QAccessible::State& state) const override;
    QLineEdit* A11yTextField() const override { return editor_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void OnScaled() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* editor_;
};

}  // namespace DUI
