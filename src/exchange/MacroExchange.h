#pragma once

#include <set>
#include <string>
#include <vector>

#include "storage/SettingsDatabase.h"

// The macro exchange files, in two layouts. Ids do not travel: imported macros and events
// get new ids, and nothing existing is replaced. Names stay unique: an imported macro whose
// name the library has already is called "Reload (2)" (then "(3)", ...), and one without a
// name takes the word for a custom macro.
//
// One macro:   <macro><macroinfo macro_name macro_type play_times delay_type delay_time/>
//                     <macroitems><item desc index type value timestamp/>...</macroitems></macro>
// The library: <macro><macro_item macro_name ...><record_item><item .../>...</record_item>
//                     </macro_item>...</macro>
// macro_type holds play_type; timestamp holds the event's delay_time column.
namespace whisker {

// Writes one macro and its events in record_index order. False when the macro does not
// exist or the file cannot be written.
bool ExportMacro(SettingsDatabase& store, int macroId, const std::string& path);
// Writes every macro in store order, each with its events.
bool ExportMacroLibrary(SettingsDatabase& store, const std::string& path);

// Import the respective layout, in one transaction; the added macros come back in file
// order (with their new ids) for the macro lists. A missing, malformed or truncated file,
// another root or (single layout) a file without `macroinfo` imports nothing. With
// `problem`, every name and value is
// first checked (ExchangeChecks.h) and a file with one out of its rule imports nothing,
// the reason in `problem`; without, values are taken as they are (the macro page brings
// them into its ranges itself).
std::vector<Macro> ImportMacro(SettingsDatabase& store, const std::string& path,
                               std::string* problem = nullptr);
std::vector<Macro> ImportMacroLibrary(SettingsDatabase& store, const std::string& path,
                                      std::string* problem = nullptr);

class XmlDocument;

namespace exchange {

// The library layout's `macro_item` with its `record_item` events, appended after the
// current element, for files that carry macros beside other things (profile files). The
// cursor stays on the new `macro_item`, so the caller may add attributes of its own.
bool AppendMacroItem(XmlDocument& doc, SettingsDatabase& store, const Macro& macro);

// The names of the library's macros, for TakeMacroName.
std::set<std::string> MacroNames(SettingsDatabase& store);

// The name a macro being imported takes: `name`, or the word for a custom macro when it is
// empty or blank; with " (2)", " (3)", ... when a name in `taken` is the same, the base cut
// (at a character boundary) so that the result stays within the name limit. The name is
// added to `taken`.
std::string TakeMacroName(std::set<std::string>& taken, const std::string& name);

// Adds the macro of the current `macro_item` element (attributes as a library file's,
// named by TakeMacroName) and the events of its `record_item`. False when the macro could
// not be added; then none of its events are.
bool ImportMacroItem(XmlDocument& doc, SettingsDatabase& store, std::set<std::string>& taken, Macro& macro);

}  // namespace exchange

}  // namespace whisker
