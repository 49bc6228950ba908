#pragma once

#include <vector>

class QWidget;

// Tab and Shift+Tab in a dialog: the focus goes round the controls that take it from the
// keyboard (shown, enabled, with Qt::TabFocus in their policy or their inner editor's) in
// reading order, worked out from their design rectangles: the controls are split into
// bands wherever a horizontal line passes between them, a band into columns wherever a
// vertical line does, and so on; an area or page layout is one block whose own controls
// follow each other, and so is a panel (a picture or an empty area behind controls): the
// controls drawn on it follow each other before those of the next panel. So the caption's
// buttons come first, a sidebar before the page beside it, each box of a page before the
// box beside it, and a box's rows from left to right. A control placed after another one
// (MControl::SetFocusAfter) is taken out of that order and comes right after it.
namespace DUI {

class MControl;

// The controls of a dialog (any order) that take the keyboard focus, in tab order.
std::vector<MControl*> FocusChain(const std::vector<MControl*>& controls);

// Moves the focus to the next (or previous) control of the chain after the one holding
// it, round the end; false when no control takes the focus.
bool MoveFocus(const std::vector<MControl*>& controls, bool forward);

}  // namespace DUI
