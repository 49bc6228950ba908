/*
 * Writes macros and their events into XML exchange documents and reads them back into the settings
 * store as new rows. Export builds the whole document in memory under a StoreLock, so a macro and
 * its events are read together, and saves it only when it is well formed. Import opens the file
 * and, when asked, runs MacroValuesProblem. Then, under the lock and one SQLiteAutoTransaction, it
 * names each macro with TakeMacroName against the library's existing names and inserts each macro
 * before its events, which take the new id. AppendMacroItem and ImportMacroItem are shared with
 * profile files.
 */
#include "exchange/MacroExchange.h"

#include <algorithm>
#include <cctype>

#include "app/TextTable.h"
#include "descriptions/XmlDocument.h"
#include "exchange/ExchangeChecks.h"
#include "exchange/ExchangeFile.h"
#include "platform/Utf8.h"
#include "settings/ExchangeRules.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker {

namespace {

using exchange::AppendWithAttributes;
using exchange::IntAttribute;

// The word the macro page names a new macro with ("Custom").
constexpr int kCustomMacroTextId = 351;

// Writes the same attribute names that ReadMacro reads; play_type goes under macro_type.
bool AppendMacro(XmlDocument& doc, const char* element, const Macro& m) {
    return AppendWithAttributes(doc, element,
                                {{"macro_name", m.name},
                                 {"macro_type", std::to_string(m.play_type)},
                                 {"play_times", std::to_string(m.play_times)},
                                 {"delay_type", std::to_string(m.delay_type)},
                                 {"delay_time", std::to_string(m.delay_time)}});
}

// Appends the events container after the current element and fills it.
void AppendEvents(XmlDocument& doc, const char* container, SettingsDatabase& store, int macroId) {
    // Entering the new container makes each item its child. LeaveElement puts the cursor back on
    // the container, so the caller's next append follows it.
    doc.AppendElement(container);
    doc.EnterElement();
    std::vector<MacroEvent> events;
    store.ListMacroEvents(macroId, events);
    for (const MacroEvent& e : events) {
        AppendWithAttributes(doc, "item",
                             {{"desc", e.desc},
                              {"index", std::to_string(e.record_index)},
                              {"type", std::to_string(e.type)},
                              {"value", std::to_string(e.value)},
                              {"timestamp", std::to_string(e.delay_time)}});
    }
    doc.LeaveElement();
}

// Absent numeric attributes read as 0; a blank name is replaced later by TakeMacroName.
Macro ReadMacro(const XmlDocument& doc) {
    Macro m;
    m.name = doc.GetAttribute("macro_name");
    m.play_type = IntAttribute(doc, "macro_type");
    m.play_times = IntAttribute(doc, "play_times");
    m.delay_type = IntAttribute(doc, "delay_type");
    m.delay_time = IntAttribute(doc, "delay_time");
    return m;
}

// Inserts the `item` children of the current events container for `macroId`.
void ImportEvents(XmlDocument& doc, SettingsDatabase& store, int macroId) {
    // Reads the container's children; afterwards the cursor is back on the container, so the
    // caller's search goes on among its siblings.
    doc.EnterElement();
    while (doc.FindNext("item")) {
        MacroEvent e;
        e.macro_id = macroId;
        e.desc = doc.GetAttribute("desc");
        e.record_index = IntAttribute(doc, "index");
        e.type = IntAttribute(doc, "type");
        e.value = IntAttribute(doc, "value");
        e.delay_time = IntAttribute(doc, "timestamp");
        store.AddMacroEvent(e);
    }
    doc.LeaveElement();
}

bool IsBlank(const std::string& text) {
    // An empty string counts as blank, because all_of over an empty range is true.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Adds the macro described by the current element. Its events are only inserted when the
// macro itself was: events under id 0 would belong to no macro.
bool AddImportedMacro(const XmlDocument& doc, SettingsDatabase& store, std::set<std::string>& taken,
                      Macro& macro) {
    macro = ReadMacro(doc);
    // The name is reserved in taken before the insert, so it stays reserved even if the insert
    // returns 0.
    macro.name = exchange::TakeMacroName(taken, macro.name);
    macro.macro_id = store.AddMacroWithSettings(macro);
    return macro.macro_id != 0;
}

}  // namespace

namespace exchange {

bool AppendMacroItem(XmlDocument& doc, SettingsDatabase& store, const Macro& macro) {
    // Returns false before any event is written when the element cannot be appended or entered.
    if (!AppendMacro(doc, "macro_item", macro) || !doc.EnterElement()) {
        return false;
    }
    AppendEvents(doc, "record_item", store, macro.macro_id);
    return doc.LeaveElement();
}

std::set<std::string> MacroNames(SettingsDatabase& store) {
    std::vector<Macro> library;
    store.ListMacros(library);
    std::set<std::string> names;
    for (const Macro& m : library) {
        names.insert(m.name);
    }
    return names;
}

std::string TakeMacroName(std::set<std::string>& taken, const std::string& name) {
    std::string base = name;
    if (IsBlank(base)) {
        base = GetText(kCustomMacroTextId);
        if (base.empty()) {
            base = "Custom";  // no language pack: still never an empty name
        }
    }
    std::string candidate = base;
    // Each round cuts the base afresh. With "Reload" and "Reload (2)" already in taken, the loop
    // tries "Reload", then "Reload (2)", and settles on "Reload (3)".
    for (int n = 2; taken.count(candidate) != 0; ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        candidate =
            std::string(platform::CutToUtf8Bytes(base, settings::kMaxNameBytes - suffix.size())) + suffix;
    }
    // Recorded so that a second macro with the same name in the same import also gets a suffix.
    taken.insert(candidate);
    return candidate;
}

bool ImportMacroItem(XmlDocument& doc, SettingsDatabase& store, std::set<std::string>& taken, Macro& macro) {
    if (!AddImportedMacro(doc, store, taken, macro)) {
        return false;
    }
    // LeaveElement returns the cursor to the macro_item, so the caller's FindNext("macro_item")
    // goes on to the next sibling.
    doc.EnterElement();
    if (doc.FindNext("record_item")) {
        ImportEvents(doc, store, macro.macro_id);
    }
    doc.LeaveElement();
    // A macro without a record_item is still added, with no events.
    return true;
}

}  // namespace exchange

bool ExportMacro(SettingsDatabase& store, int macroId, const std::string& path) {
    XmlDocument doc;
    if (!exchange::StartExchangeFile(doc) || !doc.AppendElement("macro") || !doc.EnterElement()) {
        return false;
    }
    {
        // The lock ends with this block, before the file is written.
        StoreLock lock(store);
        Macro macro;
        if (!store.GetMacro(macroId, macro)) {
            return false;
        }
        // Appended right after entering the root, so it becomes the root's first child, with
        // macroitems after it.
        AppendMacro(doc, "macroinfo", macro);
        AppendEvents(doc, "macroitems", store, macroId);
    }
    // Nothing is saved unless the built document is well formed.
    return doc.IsWellFormed() && doc.SaveFile(path);
}

bool ExportMacroLibrary(SettingsDatabase& store, const std::string& path) {
    XmlDocument doc;
    if (!exchange::StartExchangeFile(doc) || !doc.AppendElement("macro") || !doc.EnterElement()) {
        return false;
    }
    {
        StoreLock lock(store);
        std::vector<Macro> macros;
        store.ListMacros(macros);
        for (const Macro& macro : macros) {
            exchange::AppendMacroItem(doc, store, macro);
        }
    }
    return doc.IsWellFormed() && doc.SaveFile(path);
}

std::vector<Macro> ImportMacro(SettingsDatabase& store, const std::string& path, std::string* problem) {
    std::vector<Macro> added;
    XmlDocument doc;
    // Leaves the cursor on macroinfo; the value check reads a copy, so the cursor is still there
    // afterwards.
    if (!exchange::OpenExchangeFile(doc, path, "macro") || !doc.FindNext("macroinfo")) {
        return added;
    }
    // The assignment writes *problem even when it is empty. Without a problem pointer, no value
    // check runs.
    if (problem != nullptr && !(*problem = exchange::MacroValuesProblem(doc, false)).empty()) {
        return added;
    }
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    // Names are gathered under the lock, from the same store the transaction writes to.
    std::set<std::string> taken = exchange::MacroNames(store);
    Macro macro;
    if (AddImportedMacro(doc, store, taken, macro)) {
        // Searches the siblings that follow macroinfo.
        if (doc.FindNext("macroitems")) {
            ImportEvents(doc, store, macro.macro_id);
        }
        added.push_back(macro);
    }
    // If the transaction does not end successfully, the caller is told that nothing was added.
    return transaction.End() ? added : std::vector<Macro>();
}

std::vector<Macro> ImportMacroLibrary(SettingsDatabase& store, const std::string& path,
                                      std::string* problem) {
    std::vector<Macro> added;
    XmlDocument doc;
    if (!exchange::OpenExchangeFile(doc, path, "macro")) {
        return added;
    }
    if (problem != nullptr && !(*problem = exchange::MacroValuesProblem(doc, true)).empty()) {
        return added;
    }
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    std::set<std::string> taken = exchange::MacroNames(store);
    // ImportMacroItem leaves the cursor on each macro_item, so this search moves forward through
    // the root's children.
    while (doc.FindNext("macro_item")) {
        Macro macro;
        // A macro that cannot be inserted is skipped, and the rest of the library is still
        // imported.
        if (exchange::ImportMacroItem(doc, store, taken, macro)) {
            added.push_back(macro);
        }
    }
    return transaction.End() ? added : std::vector<Macro>();
}

}  // namespace whisker
