#pragma once

#include <QAccessible>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <optional>

class QLineEdit;
class QWidget;

// What a control tells assistive technology. Every MControl is one; the answers here are
// those of a plain pane, and each kind overrides what it shows. Accessibility.cpp turns
// them into Qt's accessibility interfaces and adds what every control shares: the name
// (title, else tooltip, else caption), the description, focus, disabled and invisible, and
// the set-focus action. It asks on every question, so the answers follow the control.
namespace DUI {

class AccessibleControl {
public:
    // How a control takes part in naming by caption: a control without a title or tooltip
    // takes its name from the text made just before it in the same container.
    enum class CaptionPart {
        None,       // neither names another control nor takes a name from one
        Caption,    // a text: names the control after it
        Layout,     // a picture or an area, which the search for a caption looks past
        Captioned,  // takes the caption before it
    };
    // A number the control shows, for the value interface.
    struct Number {
        int value = 0;
        int minimum = 0;
        int maximum = 0;
        int step = 0;  // 0: read only
    };

    virtual ~AccessibleControl() = default;

    // ---- The control ----
    virtual QAccessible::Role A11yRole() const { return QAccessible::Client; }
    virtual CaptionPart A11yCaptionPart() const { return CaptionPart::None; }
    // False where the title is the value (the text of an edit).
    virtual bool A11yTitleIsName() const { return true; }
    virtual QString A11yValue() const { return {}; }
    // Adds the states of the kind: checkable and checked, editable, expanded, read-only.
    // An expandable control's items are off-screen while it is collapsed.
    virtual void A11yAddState(QAccessible::State& /*state*/) const {}
    // Sliders, progress bars, the battery.
    virtual std::optional<Number> A11yNumber() const { return std::nullopt; }
    // Moves the number as the user does; asked only while the control is enabled.
    virtual void A11ySetNumber(int /*value*/) {}
    // What a click or a key does (press, toggle, show menu, increase, decrease), offered
    // only while the control is enabled. Press and toggle run from the event loop.
    virtual QStringList A11yActions() const { return {}; }
    virtual void A11yDoAction(const QString& /*name*/) {}
    // The field the text interfaces read and change (an edit's line edit).
    virtual QLineEdit* A11yTextField() const { return nullptr; }

    // ---- The items of an item control (tabs, tiles, rows, stages, rates, entries) ----
    // Item controls show their items as children instead of their child widgets.
    virtual bool A11yHasItems() const { return false; }
    virtual int A11yItemCount() const { return 0; }
    // The selected item, or -1.
    virtual int A11yCurrentItem() const { return -1; }
    virtual QString A11yItemName(int /*index*/) const { return {}; }
    virtual QString A11yItemDescription(int /*index*/) const { return {}; }
    virtual QAccessible::Role A11yItemRole() const { return QAccessible::ListItem; }
    // Where the item is drawn, in the control's coordinates; empty when not drawn in it.
    virtual QRectF A11yItemRect(int /*index*/) const { return {}; }
    virtual bool A11yItemHidden(int /*index*/) const { return false; }
    // Whether items have a button of their own (a row's more button, a stage's colour).
    virtual bool A11yItemHasMenu() const { return false; }
    // Chooses the item, or presses its button, as a click does.
    virtual void A11yChooseItem(int /*index*/) {}
    virtual void A11yPressItemMenu(int /*index*/) {}
    // The field shown over an item while the user types its value in place (a DPI stage),
    // nullptr when none is: listed after the items, and the focused child while it has
    // the focus.
    virtual QWidget* A11yItemEditor() const { return nullptr; }
};

}  // namespace DUI
