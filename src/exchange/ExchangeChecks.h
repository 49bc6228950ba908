#pragma once

#include <string>
#include <vector>

#include "descriptions/XmlDocument.h"
#include "settings/SettingsModel.h"

// Exchange files checked before anything of them is stored: what every import asks of a
// profile file, and every value against the settings model (settings/ExchangeRules.h) for
// the command line. Each returns the first problem, naming the element, the attribute and
// the value, or "" when the file may be imported. The document is read through a copy, so
// the caller's cursor stays where it was.
namespace whisker::exchange {

// What any import asks of a profile file, its cursor on `profileinfo`: the sections
// keyitems, Mouse_DPI and Mouse, in the layout's order; button rows with a key_code, none
// for the primary button, each with a function a button can have (rows for buttons not in
// `buttons`, the mouse's, are not looked at: the import leaves them out); and under
// `Macros` only macros a button row plays, each once, each one the mouse can hold.
std::string ProfileFileProblem(const XmlDocument& doc, const std::vector<int>& buttons);

// A profile file, its cursor on `profileinfo`: the button rows, the lighting rows (with a
// lighting page), the DPI section (dpi_index against the file's own dpi_count) and the
// settings under `Mouse`, each configuration key by its rule for `facts`, and the macros
// under `Macros` as in a library.
std::string ProfileValuesProblem(const XmlDocument& doc, bool lightingPageShown,
                                 const settings::DeviceFacts& facts);

// A macro file, its cursor on `macroinfo` (one macro) or at the top of the root's
// children (a library): each macro's name and options and each of its events, then each
// macro against what the mouse can hold (commands::MacroProblem) and whether it leaves a
// key or button held after it ends (commands::HeldAtEnd).
std::string MacroValuesProblem(const XmlDocument& doc, bool library);

}  // namespace whisker::exchange
