/*
 * Carries out the profile-level actions: switch, rename, export, import from a file and factory
 * reset. Import has two phases. CheckProfileFile refuses a bad file before any transaction starts,
 * for its file, its section order, its bindings, the name its file name gives and its values. Then
 * ReadProfileFile runs inside StoreInOneTransaction: it imports, snaps stage DPIs, restores the
 * active lighting mode when the file's has no row, and renames the profile. Only the active
 * profile is marked owed and sent again. Export first seeds lighting rows in their own
 * transaction. The factory reset rewrites every profile in one transaction before it sends the
 * device reset.
 */
#include "actions/ProfileActions.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <set>
#include <vector>

#include "descriptions/ConfigKeys.h"
#include "descriptions/XmlDocument.h"
#include "exchange/ExchangeChecks.h"
#include "exchange/ExchangeFile.h"
#include "exchange/ProfileExchange.h"
#include "settings/ExchangeRules.h"
#include "settings/WholeNumber.h"
#include "storage/LightingDefaults.h"
#include "storage/ProductSelection.h"
#include "storage/SettingsDatabase.h"

namespace whisker::actions {

namespace {

// The profiles a factory reset clears besides those the store lists (the mouse's slots).
constexpr ProfileId kResetProfiles[] = {1, 2, 3, 4, 5};

// Lists every profile and scans them; RenameProfile calls it inside its transaction, so the check
// and the rename see the same store.
bool HasProfile(SettingsDatabase& store, ProfileId profile) {
    std::vector<ProfileRecord> profiles;
    store.ListProfiles(profiles);
    return std::any_of(profiles.begin(), profiles.end(),
                       [profile](const ProfileRecord& p) { return p.profile == profile; });
}

// --- Import -------------------------------------------------------------------------------

std::string NotAProfile(const std::string& shown) {
    return "'" + shown + "' is not a profile file";
}

std::string Refused(const std::string& shown, const std::string& why) {
    return "'" + shown + "' refused: " + why;
}

// An empty string counts as blank, because all_of over no characters is true.
bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The profile's name a file gives: its file name without a ".xml" extension (in any case);
// nothing when only blanks would be left.
std::optional<std::string> NameOfFile(const std::string& path) {
    // Only '/' separates directories here. 'dir/Game.XML' gives 'Game'; 'dir/.xml' leaves '' and
    // so gives nothing; 'a.xm' keeps its whole name, since the extension test takes its last four
    // characters.
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 4) {
        std::string extension = name.substr(name.size() - 4);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".xml")
            name.erase(name.size() - 4);
    }
    if (IsBlank(name))
        return std::nullopt;
    return name;
}

// Collects the key_value of each described key, in the description's order, for ProfileFileProblem
// to check the file's bindings against.
std::vector<int> ButtonsOf(const MouseDescription& mouse) {
    std::vector<int> buttons;
    for (const KeyDescription& key : mouse.keys)
        buttons.push_back(key.key_value);
    return buttons;
}

// The first section of a profile file missing, the cursor on `profileinfo`; "" when none
// is. A section out of the layout's order is not read, so it counts as missing.
std::string MissingSection(const XmlDocument& file, bool lighting) {
    // Works on a copy, so the caller's document keeps its cursor on profileinfo for the checks
    // that follow.
    XmlDocument doc = file;
    if (!doc.EnterElement() || !doc.FindNext("keyitems"))
        return "keyitems";
    // The result of this search is ignored, so a missing lighting section never refuses a file;
    // without lighting the search is skipped.
    if (lighting)
        doc.FindNext("Lightitems");  // optional: a product without lighting writes none
    for (const char* section : {"Mouse_DPI", "Mouse"}) {
        if (!doc.FindNext(section))
            return section;
    }
    return {};
}

// What the import refuses before anything is stored, with `problem` the reason naming the
// file as `shown`; kNone when the file may go in.
ImportRefusal CheckProfileFile(const ActionContext& ctx, const std::string& path, const std::string& shown,
                               const settings::DeviceFacts& facts, std::string& problem) {
    // The order of the checks decides the kind of refusal. File-level problems give kNotAProfile,
    // which the caller reports as kFile. Layout problems give kMissingSection, and anything found
    // later gives kRefused.
    if (problem = exchange::ExchangeFileRefusal(path, shown); !problem.empty())
        return ImportRefusal::kNotAProfile;
    XmlDocument doc;
    if (!exchange::OpenExchangeFile(doc, path, "profile") || !doc.FindNext("profileinfo")) {
        problem = NotAProfile(shown);
        return ImportRefusal::kNotAProfile;
    }
    const bool lighting = ctx.description.lightingPageShown;
    if (const std::string section = MissingSection(doc, lighting); !section.empty()) {
        problem = Refused(
            shown, "the " + section +
                       " section is missing, or out of the order keyitems, Lightitems, Mouse_DPI, Mouse");
        return ImportRefusal::kMissingSection;
    }
    std::string why = exchange::ProfileFileProblem(doc, ButtonsOf(ctx.description));
    // The name check runs only when the earlier checks passed and a name is left. A blank name is
    // not refused here; ReadProfileFile keeps the old name instead.
    if (const std::optional<std::string> name = NameOfFile(path); why.empty() && name) {
        if (const std::string p = settings::NameProblem("profile", *name); !p.empty())
            why = "the file's name makes the profile's name, and " + p;
    }
    if (why.empty())
        why = exchange::ProfileValuesProblem(doc, lighting, facts);
    if (why.empty())
        return ImportRefusal::kNone;
    problem = Refused(shown, why);
    return ImportRefusal::kRefused;
}

// Each stage's DPI taken to the sensor's grid, as the DPI setting stores a typed value.
void SnapStageDpi(SettingsDatabase& store, ProfileId profile, int sensorCode,
                  std::vector<std::string>& notes) {
    // Stages with no stored value are skipped, and so is text that does not parse or has no grid
    // value. Suppose DpiForStage gives 1600 for a typed 1650: stage index 0 then stores 1600 and
    // its note begins "stage 1: ".
    for (int stage = 0; stage < settings::kStageSlots; ++stage) {
        std::string text;
        if (!store.GetConfigValue(profile, config::StageKey(stage, config::kStageValue), text))
            continue;
        const std::optional<int64_t> typed = settings::ParseWholeNumber(text);
        const std::optional<int> dpi = typed ? settings::DpiForStage(sensorCode, *typed) : std::nullopt;
        if (!dpi || *dpi == *typed)
            continue;
        store.SetConfigValue(profile, config::StageKey(stage, config::kStageValue), std::to_string(*dpi));
        notes.push_back("stage " + std::to_string(stage + 1) + ": " +
                        settings::DpiAdjustedNote(*typed, *dpi));
    }
}

// The first row with status 1 counts as active; the result is empty when no row has it.
std::optional<int> ActiveLightMode(SettingsDatabase& store, ProfileId profile) {
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    for (const LightSetting& light : lights) {
        if (light.status == 1)
            return light.mode;
    }
    return std::nullopt;
}

// Reads the checked file into `profile`; what the mouse cannot take as the file has it is
// brought to what it can and noted in result.adjusted.
Error ReadProfileFile(const ActionContext& ctx, ProfileId profile, const std::string& path,
                      const std::string& shownPath, const settings::DeviceFacts& facts,
                      ImportResult& result) {
    const bool lighting = ctx.description.lightingPageShown;
    if (lighting)
        SeedProfileLights(ctx.store, profile, ctx.description);  // every mode of the file finds its row
    // The old name and active mode are read before ImportProfile overwrites them, so both can be
    // put back below.
    const std::string oldName = ctx.store.ReadProfileName(profile);
    const std::optional<int> activeLight = ActiveLightMode(ctx.store, profile);
    const ProfileImportResult imported = ImportProfile(ctx.store, profile, ctx.description, path);
    if (!imported.imported) {
        // Checked before, so only a file changed since then comes here.
        result.refusal = imported.problem.empty() ? ImportRefusal::kNotAProfile : ImportRefusal::kRefused;
        return imported.problem.empty()
                   ? Error(ErrorCode::kFile, NotAProfile(shownPath))
                   : Error(ErrorCode::kInvalidValue, Refused(shownPath, imported.problem));
    }
    for (const int button : imported.leftOutButtons)
        result.adjusted.push_back("this mouse has no button " + std::to_string(button) +
                                  "; the file's binding for it was left out");
    SnapStageDpi(ctx.store, profile, facts.sensor_code, result.adjusted);
    // The earlier mode is put back only when the import left no row active and one was active
    // before.
    if (lighting && !ActiveLightMode(ctx.store, profile) && activeLight) {
        // The file's active effect is a mode the profile has no row for.
        ctx.store.SetActiveLightMode(profile, *activeLight);
        result.adjusted.push_back(
            "the file's active lighting effect is not one this mouse has; the active effect stays as it was");
    }
    const std::optional<std::string> name = NameOfFile(path);
    result.name = name ? *name : oldName;
    if (!name)
        result.adjusted.push_back("the file's name leaves no profile name; the profile keeps its name");
    // Renamed inside the transaction, so a failed rename rolls back the whole import.
    ctx.store.RenameProfile(profile, result.name);
    return {};
}

}  // namespace

// Changes no store; the job is only sent, and a failed job sets failure while stored stays false.
ActionResult SwitchProfile(const ActionContext& ctx, ProfileId profile) {
    ActionResult result;
    SendJob(ctx, session::JobRequest::SwitchProfile(profile), result);
    return result;
}

ActionResult RenameProfile(const ActionContext& ctx, ProfileId profile, const std::string& name) {
    ActionResult result;
    std::string problem = settings::NameProblem("profile", name);
    // Only a name that NameProblem accepts is then checked for being all blanks.
    if (problem.empty() && IsBlank(name))
        problem = "a profile name cannot be only blanks";  // the list would show an empty line
    if (!problem.empty()) {
        result.failure = Error(ErrorCode::kInvalidValue, problem);
        return result;
    }
    result.failure = StoreInOneTransaction(ctx, std::nullopt, [&] {
        // Checked inside the transaction, so this kNotFound refusal rolls back and is returned as
        // it is.
        if (!HasProfile(ctx.store, profile))
            return Error(ErrorCode::kNotFound, "there is no profile " + std::to_string(profile));
        ctx.store.RenameProfile(profile, name);
        return Error();
    });
    result.stored = !result.failure;
    return result;
}

ActionResult ExportProfile(const ActionContext& ctx, ProfileId profile, const std::string& path,
                           const std::string& shownPath) {
    ActionResult result;
    const bool lighting = ctx.description.lightingPageShown;
    if (lighting) {
        // Seeds the rows in their own transaction before the file is written; a store failure
        // returns before the file is touched.
        result.failure = StoreInOneTransaction(ctx, std::nullopt, [&] {
            SeedProfileLights(ctx.store, profile, ctx.description);
            return Error();
        });
        if (result.failure)
            return result;
    }
    // A write failure names the path as shown, not the path actually written.
    if (!whisker::ExportProfile(ctx.store, profile, lighting, path))
        result.failure = Error(ErrorCode::kFile, "cannot write '" + shownPath + "'");
    return result;
}

ImportResult ImportProfileFile(const ActionContext& ctx, ProfileId profile, const std::string& path,
                               const std::string& shownPath, const settings::DeviceFacts& device) {
    ImportResult result;
    // The device's facts with the stage values read from the target profile; a key the store lacks
    // reads as an empty string.
    const settings::DeviceFacts facts = settings::WithStoredStages(device, [&](const std::string& key) {
        std::string value;
        ctx.store.GetConfigValue(profile, key, value);
        return value;
    });
    std::string problem;
    result.refusal = CheckProfileFile(ctx, path, shownPath, facts, problem);
    if (result.refusal != ImportRefusal::kNone) {
        const ErrorCode code =
            result.refusal == ImportRefusal::kNotAProfile ? ErrorCode::kFile : ErrorCode::kInvalidValue;
        result.failure = Error(code, problem);
        return result;
    }
    // The active profile is owed to the mouse from the moment it is stored.
    const bool active = profile == ctx.profile;
    // Only the active profile is marked as owing the parts kJobWriteProfile sends; importing into
    // another profile changes only the store.
    result.failure =
        StoreInOneTransaction(ctx, active ? std::optional(session::kJobWriteProfile) : std::nullopt,
                              [&] { return ReadProfileFile(ctx, profile, path, shownPath, facts, result); });
    if (result.failure) {
        // A refusal raised in ReadProfileFile keeps the refusal it set, while a store failure
        // overrides it with kStore. adjusted is cleared because none of its notes were kept.
        if (result.failure.Code() == ErrorCode::kStore)
            result.refusal = ImportRefusal::kStore;
        result.adjusted.clear();
        return result;
    }
    result.stored = true;
    if (active)
        SendJob(ctx, session::JobRequest::SwitchProfile(profile), result);
    return result;
}

ActionResult FactoryReset(const ActionContext& ctx) {
    ActionResult result;
    // Read before the transaction opens, so reading the description is not part of it.
    const FactoryValues factory = ReadFactoryValues(SelectedDescriptionPath(), false);
    const bool lighting = ctx.description.lightingPageShown;
    result.failure = StoreInOneTransaction(ctx, session::kJobFactoryReset, [&] {
        // Every profile gets the one factory state the mouse returns to.
        std::vector<ProfileRecord> profiles;
        ctx.store.ListProfiles(profiles);
        // Starts from the fixed ids and removes each listed profile as it is reset. The ids left
        // over lose their bindings, and their lighting when there is any: with profiles 1 and 2
        // listed, 3, 4 and 5 are cleared.
        std::set<ProfileId> cleared(std::begin(kResetProfiles), std::end(kResetProfiles));
        for (const ProfileRecord& p : profiles) {
            ResetProfileToFactory(ctx.store, p.profile, factory, lighting);
            cleared.erase(p.profile);
        }
        for (const ProfileId p : cleared) {
            ctx.store.DeleteKeyAssignments(p);
            if (lighting)
                ctx.store.DeleteLights(p);
        }
        // The first listed profile becomes active; with none listed, the active profile is left as
        // it is.
        if (!profiles.empty())
            ctx.store.SetActiveProfile(profiles.front().profile);
        return Error();
    });
    if (result.failure)
        return result;
    result.stored = true;
    // A kDevice failure from this job is dropped below, so only a store failure the sender reports
    // survives.
    SendJob(ctx, session::JobRequest::Of(session::kJobFactoryReset), result);
    // The mouse may reset itself before it answers: only the store's failure counts.
    if (result.failure.Code() == ErrorCode::kDevice)
        result.failure = Error();
    return result;
}

}  // namespace whisker::actions
