#pragma once

#include <string>

#include "descriptions/XmlDocument.h"
#include "settings/SettingsModel.h"

// Every value of an exchange file checked against the settings model before anything of
// it is stored (settings/ExchangeRules.h). Each returns the first problem, naming the
// attribute and the value, or "" when the file may be imported. The document is read
// through a copy, so the caller's cursor stays where it was.
namespace whisker::exchange {

// A profile file, its cursor on `profileinfo`: the button rows, the lighting rows (with a
// lighting page), the DPI section (dpi_index against the file's own dpi_count) and the
// settings under `Mouse`, each configuration key by its rule for `facts`, and the macros
// under `Macros` as in a library.
std::string ProfileValuesProblem(const XmlDocument& doc, bool lightingPageShown,
                                 const settings::DeviceFacts& facts);

// A macro file, its cursor on `macroinfo` (one macro) or at the top of the root's
// children (a library): each macro's name and options and each of its events.
std::string MacroValuesProblem(const XmlDocument& doc, bool library);

}  // namespace whisker::exchange
