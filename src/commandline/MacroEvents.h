#pragma once

#include <optional>
#include <string>
#include <vector>

#include "storage/StoreRecords.h"

// A macro's events in the command line's short form: comma-separated steps, each a key or
// mouse button with "down" or "up", or a delay in milliseconds:
//
//     r down, 30ms, r up
//     ctrl down, c down, c up, ctrl up
//     mouse-left down, 20ms, mouse-left up
//
// Keys are named as `button set ... key` names them (letters, digits, f1 to f12, enter,
// space, left, ..., and the modifiers ctrl, shift, alt, super, rctrl, ...); the mouse's
// buttons are mouse-left, mouse-right, mouse-middle, mouse-back and mouse-forward.
namespace whisker::commandline {

// The events of `text` in order (record_index from 0; desc as the macro page shows the
// row; delay_time numbering the rows from 1). Nothing for text that is not in the form,
// that the mouse cannot play, or that leaves a key or button held after the macro (its
// last step of it is "down": commands::HeldAtEnd); `error` then names the step and what is
// allowed.
std::optional<std::vector<MacroEvent>> ParseMacroEvents(const std::string& text, std::string& error);

// The events in the same form. A key without a name is written as its key code in
// hexadecimal ("0x5c down"), which the parser takes back when the mouse can send it.
std::string FormatMacroEvents(const std::vector<MacroEvent>& events);

}  // namespace whisker::commandline
