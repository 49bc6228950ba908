/*
 * Writes one profile into a `profile` XML file: its button rows, lighting, DPI stages, mouse
 * settings and the macros its buttons play. It also reads such a file back into an existing
 * profile. Export reads everything under one StoreLock and appends the sections in the order
 * keyitems, Lightitems (only when the lighting page is shown), Mouse_DPI, Mouse and Macros. Import
 * first runs the ExchangeChecks.h checks and writes nothing if one fails. Then, inside one
 * transaction, it renames the profile after the file and replaces the button rows. It runs the
 * section readers in the writers' order, each calling FindNext from where the last one left the
 * cursor. ReadMacros runs last because it rewrites the rows ReadKeys stored.
 */
#include "exchange/ProfileExchange.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "app/TextTable.h"
#include "commands/DpiRules.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/MouseDescription.h"
#include "descriptions/XmlDocument.h"
#include "exchange/ExchangeChecks.h"
#include "exchange/ExchangeFile.h"
#include "exchange/MacroExchange.h"
#include "settings/ExchangeRules.h"
#include "storage/ProfileNames.h"
#include "storage/SQLiteAutoTransaction.h"

namespace whisker {

namespace {

using exchange::AppendWithAttributes;
using exchange::IntAttribute;

// The result of GetConfigValue is ignored; the text is whatever it leaves in value, which starts
// out empty.
std::string ConfigText(SettingsDatabase& store, ProfileId profile, const std::string& key) {
    std::string value;
    store.GetConfigValue(profile, key, value);
    return value;
}

void WriteKeys(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    // Appended just after entering profileinfo, so keyitems is its first child and the other
    // sections follow it.
    doc.AppendElement("keyitems");
    doc.EnterElement();
    std::vector<KeyAssignment> keys;
    store.ListKeyAssignments(profile, keys);
    for (const KeyAssignment& k : keys) {
        AppendWithAttributes(doc, "item",
                             {{"key_code", std::to_string(k.key_code)},
                              {"macro_type", std::to_string(k.macro_type)},
                              {"macro_value", std::to_string(k.macro_value)},
                              {"macro_value2", std::to_string(k.macro_value2)},
                              {"macro_value3", std::to_string(k.macro_value3)},
                              {"macro_desc", k.macro_desc}});
    }
    doc.LeaveElement();
}

void WriteLights(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    // The profile's active mode goes on the container; each item carries one mode's stored row.
    AppendWithAttributes(doc, "Lightitems",
                         {{"lightmode", std::to_string(store.GetActiveLightMode(profile))}});
    doc.EnterElement();
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    for (const LightSetting& l : lights) {
        AppendWithAttributes(doc, "item",
                             {{"light_mode", std::to_string(l.mode)},
                              {"brightness", std::to_string(l.brightness)},
                              {"speed", std::to_string(l.speed)},
                              {"direction", std::to_string(l.direction)},
                              {"colorful", std::to_string(l.colorful)},
                              {"colorindex", std::to_string(l.colorindex)}});
        // The attribute names are 1-based while the array is 0-based: color_value[0] is written as
        // color_value1.
        for (int i = 0; i < kLightColourCount; ++i) {
            doc.SetAttribute("color_value" + std::to_string(i + 1), std::to_string(l.color_value[i]));
        }
    }
    doc.LeaveElement();
}

void WriteDpi(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    // dpi_flag holds the stage count too, whatever a store of an older version kept in it.
    const std::string count = ConfigText(store, profile, config::kDpiCount);
    AppendWithAttributes(doc, "Mouse_DPI",
                         {{config::kDpiFlag, count},
                          {config::kDpiIndex, ConfigText(store, profile, config::kDpiIndex)},
                          {config::kDpiCount, count}});
    doc.EnterElement();
    // Every slot up to kDpiStageSlots is written, as DPI1, DPI2 and so on, whether or not the
    // stage count uses it.
    for (int stage = 0; stage < kDpiStageSlots; ++stage) {
        AppendWithAttributes(
            doc, ("DPI" + std::to_string(stage + 1)).c_str(),
            {{"value", ConfigText(store, profile, config::StageKey(stage, config::kStageValue))},
             {"color", ConfigText(store, profile, config::StageKey(stage, config::kStageRgb))}});
    }
    doc.LeaveElement();
}

void WriteMouseSettings(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    doc.AppendElement("Mouse");
    doc.EnterElement();
    // One element per key, named after the key itself, with the stored text in `value`;
    // ReadMouseSettings looks elements up by the same names.
    for (const char* key : kProfileMouseSettings) {
        AppendWithAttributes(doc, key, {{"value", ConfigText(store, profile, key)}});
    }
    doc.LeaveElement();
}

// The macros the profile's buttons play, in the order the buttons name them first.
std::vector<int> BoundMacros(SettingsDatabase& store, ProfileId profile) {
    std::vector<KeyAssignment> keys;
    store.ListKeyAssignments(profile, keys);
    std::vector<int> ids;
    for (const KeyAssignment& k : keys) {
        // The linear search drops repeats but keeps first-seen order: buttons playing 7, 3 and 7
        // give [7, 3].
        if (k.macro_type == kMacroFunction && std::find(ids.begin(), ids.end(), k.macro_value) == ids.end()) {
            ids.push_back(k.macro_value);
        }
    }
    return ids;
}

// After `Mouse`, where readers that do not know it never look: each macro a button plays,
// as a library file holds it, with the id the button items name.
void WriteMacros(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    std::vector<Macro> macros;
    for (const int id : BoundMacros(store, profile)) {
        Macro macro;
        // An id with no stored macro is skipped, so the file carries no macro for that button.
        if (store.GetMacro(id, macro)) {
            macros.push_back(macro);
        }
    }
    // When no bound macro exists, the Macros element is left out entirely.
    if (macros.empty()) {
        return;
    }
    doc.AppendElement("Macros");
    doc.EnterElement();
    for (const Macro& macro : macros) {
        exchange::AppendMacroItem(doc, store, macro);
        // AppendMacroItem leaves the cursor on the new macro_item, so this attribute lands on it.
        // It carries the store id that the button rows' macro_value hold, which is what ReadMacros
        // matches.
        doc.SetAttribute("macro_id", std::to_string(macro.macro_id));
    }
    doc.LeaveElement();
}

// The macro ids the profile's stored buttons play.
std::set<int> PlayedMacros(SettingsDatabase& store, ProfileId profile) {
    std::set<int> played;
    std::vector<KeyAssignment> keys;
    store.ListKeyAssignments(profile, keys);
    for (const KeyAssignment& k : keys) {
        if (k.macro_type == kMacroFunction) {
            played.insert(k.macro_value);
        }
    }
    return played;
}

// Adds the macros the file carries for the buttons read and points those buttons at them.
// A button whose macro the file does not carry keeps the id it names (files of older
// versions); a macro only a left-out button plays is not added.
void ReadMacros(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    if (!doc.FindNext("Macros")) {
        return;
    }
    // Read after ReadKeys has stored the file's rows, so this holds the file's macro ids for the
    // buttons that were kept, not the ids of any stored macro.
    const std::set<int> played = PlayedMacros(store, profile);
    std::set<std::string> taken = exchange::MacroNames(store);
    std::map<int, Macro> added;  // the file's id -> the macro made of it
    doc.EnterElement();
    while (doc.FindNext("macro_item")) {
        const int fileId = IntAttribute(doc, "macro_id");
        Macro macro;
        // Order matters: ImportMacroItem only runs once the id is known to be played and not yet
        // added. A second macro_item with the same file id is therefore skipped without inserting
        // anything.
        if (played.count(fileId) != 0 && added.count(fileId) == 0 &&
            exchange::ImportMacroItem(doc, store, taken, macro)) {
            added[fileId] = macro;
        }
    }
    doc.LeaveElement();
    // Second pass over the stored rows. For example, file id 12 imported as id 40 under the name
    // "Reload (2)": every macro row with macro_value 12 becomes 40, with macro_desc "Reload (2)".
    std::vector<KeyAssignment> keys;
    store.ListKeyAssignments(profile, keys);
    for (KeyAssignment& k : keys) {
        const auto it = added.find(k.macro_value);
        // The macro_type test keeps rows with other functions untouched even when their
        // macro_value equals an added file id.
        if (k.macro_type == kMacroFunction && it != added.end()) {
            k.macro_value = it->second.macro_id;
            k.macro_desc = it->second.name;
            store.SetKeyAssignment(k);
        }
    }
}

// The button rows for the buttons the mouse has; the others go to `leftOut`.
void ReadKeys(XmlDocument& doc, SettingsDatabase& store, ProfileId profile, const std::vector<int>& buttons,
              std::vector<int>& leftOut) {
    if (!doc.FindNext("keyitems")) {
        return;
    }
    doc.EnterElement();
    while (doc.FindNext("item")) {
        KeyAssignment a;
        a.profile = profile;
        a.key_code = IntAttribute(doc, "key_code");
        // Rows for key codes that mouse.keys does not describe are neither stored nor read
        // further; their codes go back to the caller.
        if (std::find(buttons.begin(), buttons.end(), a.key_code) == buttons.end()) {
            leftOut.push_back(a.key_code);
            continue;
        }
        // Values are stored as parsed; absent attributes become 0.
        a.macro_type = IntAttribute(doc, "macro_type");
        a.macro_value = IntAttribute(doc, "macro_value");
        a.macro_value2 = IntAttribute(doc, "macro_value2");
        a.macro_value3 = IntAttribute(doc, "macro_value3");
        a.macro_desc = doc.GetAttribute("macro_desc");
        // Both values 0 leaves the button at its factory function.
        store.SetKeyAssignment(a);
    }
    doc.LeaveElement();
}

void ReadLights(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    if (!doc.FindNext("Lightitems")) {
        return;
    }
    // The active mode is set from the container's attribute even when none of its items match a
    // stored mode.
    store.SetActiveLightMode(profile, IntAttribute(doc, "lightmode"));
    doc.EnterElement();
    while (doc.FindNext("item")) {
        LightSetting light;
        // Only modes the profile has are updated; the row keeps its name and status.
        if (!store.GetLight(profile, IntAttribute(doc, "light_mode"), light)) {
            continue;
        }
        light.brightness = IntAttribute(doc, "brightness");
        light.speed = IntAttribute(doc, "speed");
        light.direction = IntAttribute(doc, "direction");
        light.colorful = IntAttribute(doc, "colorful");
        light.colorindex = IntAttribute(doc, "colorindex");
        for (int i = 0; i < kLightColourCount; ++i) {
            light.color_value[i] = IntAttribute(doc, ("color_value" + std::to_string(i + 1)).c_str());
        }
        store.UpdateLight(light.mode, light);
    }
    doc.LeaveElement();
}

void ReadDpi(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    if (!doc.FindNext("Mouse_DPI")) {
        return;
    }
    // The count goes to both keys that hold it; the file's dpi_flag (written by an older
    // version, it may differ) is not read.
    for (const char* key : config::kStageCountKeys) {
        store.SetConfigValue(profile, key, doc.GetAttribute(config::kDpiCount));
    }
    store.SetConfigValue(profile, config::kDpiIndex, doc.GetAttribute(config::kDpiIndex));
    doc.EnterElement();
    for (int stage = 0; stage < kDpiStageSlots; ++stage) {
        // A stage whose element the file lacks keeps its stored values.
        if (doc.FindNext("DPI" + std::to_string(stage + 1))) {
            store.SetConfigValue(profile, config::StageKey(stage, config::kStageValue),
                                 doc.GetAttribute("value"));
            store.SetConfigValue(profile, config::StageKey(stage, config::kStageRgb),
                                 doc.GetAttribute("color"));
        }
    }
    doc.LeaveElement();
}

void ReadMouseSettings(XmlDocument& doc, SettingsDatabase& store, ProfileId profile) {
    if (!doc.FindNext("Mouse")) {
        return;
    }
    doc.EnterElement();
    for (const char* key : kProfileMouseSettings) {
        // Only keys listed in kProfileMouseSettings are read; a key the file lacks keeps its
        // stored value.
        if (doc.FindNext(key)) {
            store.SetConfigValue(profile, key, doc.GetAttribute("value"));
        }
    }
    doc.LeaveElement();
}

}  // namespace

bool ExportProfile(SettingsDatabase& store, ProfileId profile, bool lightingPageShown,
                   const std::string& path) {
    const std::string word = GetText(kProfileWordTextId);  // read before the store lock
    XmlDocument doc;
    if (!exchange::StartExchangeFile(doc) || !doc.AppendElement("profile") || !doc.EnterElement()) {
        return false;
    }
    {
        StoreLock lock(store);  // one consistent picture of the profile
        AppendWithAttributes(doc, "profileinfo",
                             {{"name", DisplayProfileName(store.ReadProfileName(profile), word)}});
        // The section elements are appended as children of profileinfo.
        doc.EnterElement();
        WriteKeys(doc, store, profile);
        if (lightingPageShown) {
            WriteLights(doc, store, profile);
        }
        WriteDpi(doc, store, profile);
        WriteMouseSettings(doc, store, profile);
        WriteMacros(doc, store, profile);
    }
    // The file is written after the lock is released, and only when the document is well formed.
    return doc.IsWellFormed() && doc.SaveFile(path);
}

ProfileImportResult ImportProfile(SettingsDatabase& store, ProfileId profile, const MouseDescription& mouse,
                                  const std::string& path, const settings::DeviceFacts* checkValuesFor) {
    ProfileImportResult result;
    XmlDocument doc;
    // The cursor is left on profileinfo, where the checks and the section readers expect it.
    if (!exchange::OpenExchangeFile(doc, path, "profile") || !doc.FindNext("profileinfo")) {
        return result;
    }
    const bool lightingPageShown = mouse.lightingPageShown;
    // With DeviceFacts, the file's name is checked first because it becomes the profile's name:
    // "profiles/Fast.xml" gives "Fast".
    if (checkValuesFor != nullptr) {
        // The file's name becomes the profile's: it follows the rule of every name.
        if (const std::string p = settings::NameProblem("profile", exchange::NameFromFileName(path));
            !p.empty()) {
            result.problem = "the file's name makes the profile's name, and " + p;
            return result;
        }
        result.problem = exchange::ProfileValuesProblem(doc, lightingPageShown, *checkValuesFor);
        if (!result.problem.empty()) {
            return result;
        }
    }
    std::vector<int> buttons;
    // The set of buttons the import keeps is the key_value of each key the mouse describes.
    for (const KeyDescription& key : mouse.keys) {
        buttons.push_back(key.key_value);
    }
    // This structural check runs whether or not value checks were asked for.
    result.problem = exchange::ProfileFileProblem(doc, buttons);
    if (!result.problem.empty()) {
        return result;
    }
    // Every store change from here on is inside one transaction.
    StoreLock lock(store);
    SQLiteAutoTransaction transaction(&store);
    result.storedName = exchange::NameFromFileName(path);  // the `name` attribute is not used
    store.RenameProfile(profile, result.storedName);
    // Entering profileinfo makes the section readers search its children.
    doc.EnterElement();
    // Every stored row for the profile is removed first, so only rows read from the file remain.
    store.DeleteKeyAssignments(profile);
    ReadKeys(doc, store, profile, buttons, result.leftOutButtons);
    if (lightingPageShown) {
        ReadLights(doc, store, profile);
    }
    ReadDpi(doc, store, profile);
    ReadMouseSettings(doc, store, profile);
    // Runs after ReadKeys, since it learns which macros are played from the rows just stored and
    // then rewrites them.
    ReadMacros(doc, store, profile);
    // imported is true only when the transaction ends successfully.
    result.imported = transaction.End();
    return result;
}

}  // namespace whisker
