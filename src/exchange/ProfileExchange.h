#pragma once

#include <string>
#include <vector>

#include "descriptions/ConfigKeys.h"
#include "descriptions/MouseDescription.h"
#include "settings/SettingsModel.h"
#include "storage/SettingsDatabase.h"

// The profile exchange file: one profile's button assignments, lighting effects (for
// products with a lighting page), DPI stages and mouse settings as XML.
//
// <profile>
//   <profileinfo name="...">
//     <keyitems><item key_code macro_type macro_value macro_value2 macro_value3 macro_desc/>...</keyitems>
//     <Lightitems lightmode><item light_mode brightness speed direction colorful colorindex
//                                 color_value1 .. color_value7/>...</Lightitems>
//     <Mouse_DPI dpi_flag dpi_index dpi_count><DPI1 value color/> .. <DPI6/></Mouse_DPI>
//     <Mouse><button_respondtime value/> ... <move_closelight value/></Mouse>
//     <Macros><macro_item macro_id macro_name ...><record_item><item .../></record_item>
//             </macro_item>...</Macros>
// Element names are case-sensitive as written. The macros the buttons play travel in
// `Macros`, last, where readers that do not know it never look; `macro_id` is the id the
// button items name. On import each becomes a new macro (a name the library has already
// gets " (2)", " (3)", ...) and the buttons play it; without `Macros` (older files) a
// button keeps the id the file names. dpi_flag holds the stage count, as dpi_count does.
namespace whisker {

// The settings under `Mouse`, in file order; each is the configuration key of that name.
inline constexpr const char* kProfileMouseSettings[] = {
    config::kButtonRespondTime, config::kReportRate, config::kSensorFlag,
    config::kLiftoffHeight,     config::kScrollFlag, config::kEsportsFlag,
    config::kSleepLight,        config::kMoveWakeup, config::kMoveCloseLight,
};

// Writes `profile` to `path` (UTF-8 without byte-order mark, one element per line, CR LF).
// The `name` attribute is the name as shown. False when the file cannot be written.
bool ExportProfile(SettingsDatabase& store, ProfileId profile, bool lightingPageShown,
                   const std::string& path);

struct ProfileImportResult {
    // The profile changed: the caller queues the write of the whole profile to the mouse
    // and shows the new name.
    bool imported = false;
    std::string storedName;  // the file's name without ".xml"
    // Why the file was refused, element, attribute and value named; nothing was changed.
    std::string problem;
    // Buttons the file binds that `mouse` does not have: their rows were left out.
    std::vector<int> leftOutButtons;
};

// Reads `path` into `profile` of `mouse`, in one transaction. A missing, malformed or
// truncated file, or one without `profile` and `profileinfo`, changes nothing; so does one
// that any import refuses (ExchangeChecks.h, ProfileFileProblem: a missing section, a row
// for the primary button or with no function a button can have, a macro no button plays
// or that the mouse cannot hold), with the reason in `problem`. The profile is renamed
// after the file; its button assignments are replaced (rows for buttons the mouse does not
// have are left out) and the macros they play added; lighting rows the profile has are
// updated (only with a lighting page; callers give the profile its rows first,
// SeedProfileLights, so that every mode in the file finds its row); configuration keys
// are updated where the file has their element, and sections or settings out of the
// layout's order are not seen.
// With `checkValuesFor`, every value is first checked against the settings model for that
// device (ExchangeChecks.h) and a file with one value out of its rule changes nothing;
// without, values are stored as the file has them (the profile dialog keeps them in its
// ranges itself).
ProfileImportResult ImportProfile(SettingsDatabase& store, ProfileId profile, const MouseDescription& mouse,
                                  const std::string& path,
                                  const settings::DeviceFacts* checkValuesFor = nullptr);

}  // namespace whisker
