#pragma once

#include <string>

#include "actions/Action.h"
#include "settings/SettingsModel.h"

// The actions on whole profiles: switching, renaming, the exchange with profile files and
// the factory reset. Each works on the store of ActionContext; those that change what the
// mouse holds send the whole profile.
namespace whisker::actions {

// Makes `profile` the active one and sends all of it, also when it is active already. The
// choice is stored by the job itself on the device worker (a write already running ends
// with the profile it began with), so nothing is stored before it is sent: `stored` stays
// false. The result holds the job; failure is the job's (kDevice, kStore).
ActionResult SwitchProfile(const ActionContext& ctx, ProfileId profile);

// Names `profile` `name`. Refused (kInvalidValue, the rule named) when the name breaks the
// rule of every profile name (settings::NameProblem: empty, over 64 bytes, control
// characters) or is only blanks; kNotFound when there is no such profile; kStore when the store failed.
// Nothing goes to the mouse: it does not hold names.
ActionResult RenameProfile(const ActionContext& ctx, ProfileId profile, const std::string& name);

// Writes `profile` (any of them) to the profile file `path`. With a lighting page the
// profile first gets a row for every mode (stored), so that the file carries all of them.
// A file that cannot be written is a kFile error naming `shownPath` (the name as the user
// gave it). Nothing is sent.
ActionResult ExportProfile(const ActionContext& ctx, ProfileId profile, const std::string& path,
                           const std::string& shownPath);

// Why an import changed nothing.
enum class ImportRefusal {
    kNone,
    kNotAProfile,     // missing, not a regular file, too large, malformed, another root
    kMissingSection,  // keyitems, Mouse_DPI or Mouse missing or out of the layout's order
    kRefused,         // a row or value no import takes, or a name the rule refuses
    kStore,           // the store failed; everything was rolled back
};

struct ImportResult : ActionResult {
    ImportRefusal refusal = ImportRefusal::kNone;
    std::string name;  // the profile's name after the import
};

// Reads the profile file `path` into `profile`. Before anything is stored the file is
// checked whole: its sections, what every import refuses (exchange::ProfileFileProblem),
// the name its file name gives (the file's name without a ".xml" extension; when nothing is
// left the profile keeps its name) and every value against the settings model's rule for
// `device` (exchange::ProfileValuesProblem, the stage rules of the file's own count). A
// refused file changes nothing; failure names the file (as `shownPath`), the element, the
// attribute and the value. Then, in one transaction: the profile's lighting rows are
// seeded (lighting page), the file is read in, each stage's DPI is taken to the sensor's
// grid, a lighting mode the profile has no row for leaves the active effect as it was, and
// the profile is renamed. `adjusted` says each of those changes the user did not write
// (a DPI snapped, a button the mouse does not have, a mode left, a name kept). When
// `profile` is the active one it is owed to the mouse from the moment it is stored and
// sent whole; another profile reaches the mouse when it is switched to.
ImportResult ImportProfileFile(const ActionContext& ctx, ProfileId profile, const std::string& path,
                               const std::string& shownPath, const settings::DeviceFacts& device);

// Puts every stored profile back into the product's factory state and makes the first one
// active (one transaction, with the whole profile owed to the mouse), then sends the
// factory reset to the mouse. A store failure rolls all of it back and sends nothing
// (kStore). The mouse may reset itself before it answers, so the job's answer is in `sent`
// but is no failure of the action.
ActionResult FactoryReset(const ActionContext& ctx);

}  // namespace whisker::actions
