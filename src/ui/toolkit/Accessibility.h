#pragma once

#include <QString>
#include <cstdint>

class QWidget;

// How the toolkit's controls show themselves to assistive technology (screen readers over
// AT-SPI on Linux). Every MControl gets a QAccessibleInterface made by the factory below,
// which asks the control itself (AccessibleControl, answered by each kind) for:
//   - its role (static text, graphic, push button, check box, editable text, combo box,
//     slider, progress bar, page tab list, list, grouping, pane, ...);
//   - its value (slider, progress, battery and DPI positions, edit text, combo choice,
//     colours) and, for the numeric ones, the value interface;
//   - the states of its kind (checkable, checked, editable, expanded, read-only) and the
//     actions a click or key does (press, toggle, show menu, increase, decrease);
//   - the items of item controls (tabs, device tiles, list rows, DPI stages, report rates,
//     mouse buttons, combo box entries), shown as children named by their text, each with
//     its role, selected state and an action that chooses it as a click would;
//     while an item's value is typed in place, its editor follows them as the focused
//     child.
// What every control shares is decided here: the name is the text the user sees (title,
// else tooltip, else the text that captions it: the MText just before it in the same
// container, left of or above it), the tooltip becomes the description when the name is
// the title; focusable, focused, disabled and invisible; the set-focus action. Texts come
// from the language packs, so names follow the language.
// The inner widget that takes a control's focus (the line edit of MEdit, the box of
// MComboBox) speaks for its control, so the focus lands on an object named like the
// control. Popup menus (MenuWnd) are QMenus, which Qt makes accessible itself.
namespace DUI {

class MControl;

// Installs the interface factory; later calls do nothing. MDialog::Create calls it, so
// every window of the toolkit is covered from its first dialog on.
void InstallAccessibility();

// Change notices the controls send where a change matters to a listener. Like Qt's own
// widgets they cost little while no assistive tool listens.
namespace a11y {

void NameChanged(MControl* control);  // title or tooltip
void ValueChanged(MControl* control);
void CheckedChanged(MControl* control);
// The selected item changed from `previous` to `current` (-1: none); when the control has
// the focus, the current item has it too.
void SelectionChanged(MControl* control, int previous, int current);
// An item's name or description (the status of a device tile) changed.
void ItemChanged(MControl* control, int item);
// An item was hidden or shown (a tab).
void ItemShownChanged(MControl* control, int item);

// A device colour (red in the low byte) as a listener reads it: "#RRGGBB".
QString ColourName(uint32_t colorRef);

}  // namespace a11y

}  // namespace DUI
