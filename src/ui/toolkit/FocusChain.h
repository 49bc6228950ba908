#pragma once

#include <vector>

class QWidget;

// Tab and Shift+Tab in a dialog: the focus goes round the controls that take it from the
// keyboard (shown, enabled, with Qt::TabFocus in their policy or their inner editor's) in
// reading order, worked out from their design rectangles: the controls are split into
// bands wherever a horizontal line passes between them, a band into columns wherever a
// vertical line does, and so on; an area or page layout is one block whose own controls
// follow each other. So the caption's buttons come first, a sidebar before the page beside
// it, and a page's rows from left to right.
namespace DUI {

class MControl;

// The controls of a dialog (any order) that take the keyboard focus, in tab order.
std::vector<MControl*> FocusChain(const std::vector<MControl*>& controls);

// Moves the focus to the next (or previous) control of the chain after the one holding
// it, round the end; false when no control takes the focus.
bool MoveFocus(const std::vector<MControl*>& controls, bool forward);

}  // namespace DUI
