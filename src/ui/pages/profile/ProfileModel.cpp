/*
 * Builds the dialog's list of stored profiles and decides which messages each ending of the dialog
 * sends; on the window's side it selects, imports and exports profiles through actions::
 * functions, each given a context made from the database, the active profile, a mouse description
 * and a job sender. The dialog model keeps only the latest rename, and Import, Export and Dismiss
 * report it first as a select of that profile. ProfileActions reads the store and the device state
 * from PageServices on each call and does nothing, or reports kNoStore, when no database is open.
 */
#include "ui/pages/profile/ProfileModel.h"

#include "platform/Folders.h"
#include "settings/SettingsModel.h"
#include "storage/ProfileNames.h"
#include "storage/SettingsDatabase.h"
#include "ui/pages/settings/SettingsTexts.h"

namespace whisker::ui {

namespace texts = settings_texts;

namespace {

// The dialog's renames send nothing.
class NoJobs : public actions::JobSender {
public:
    // Returns no result and sends nothing for any request; a rename's context needs a sender all
    // the same.
    std::optional<session::JobResult> Send(const session::JobRequest&, uint64_t&) override {
        return std::nullopt;
    }
};

// kStore, and any value not listed, maps to kStoreFailed.
ImportProblem ProblemOf(actions::ImportRefusal refusal) {
    switch (refusal) {
        case actions::ImportRefusal::kNone:
            return ImportProblem::kNone;
        case actions::ImportRefusal::kNotAProfile:
            return ImportProblem::kNotAProfile;
        case actions::ImportRefusal::kMissingSection:
            return ImportProblem::kMissingSections;
        case actions::ImportRefusal::kRefused:
            return ImportProblem::kRefused;
        case actions::ImportRefusal::kStore:
            break;
    }
    return ImportProblem::kStoreFailed;
}

}  // namespace

ProfileDialogModel::ProfileDialogModel(SettingsDatabase* store, ProfileId active)
    : store_(store), active_(active) {
    // Without a store the list stays empty, and Rename always returns false.
    if (store_ == nullptr)
        return;
    std::vector<ProfileRecord> profiles;
    store_->ListProfiles(profiles);
    const std::string word = ProfileWord();
    for (const ProfileRecord& p : profiles)
        items_.push_back({p.profile, DisplayProfileName(p.name, word)});
}

int ProfileDialogModel::IndexOf(ProfileId profile) const {
    // A linear search; the first item with that id wins.
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].profile == profile)
            return static_cast<int>(i);
    }
    return -1;
}

bool ProfileDialogModel::Rename(ProfileId profile, const std::string& text) {
    const int index = IndexOf(profile);
    // An unknown profile or a missing store stores nothing.
    if (index < 0 || store_ == nullptr)
        return false;
    ProfileItem& item = items_[static_cast<std::size_t>(index)];
    // Ending an edit without typing keeps a name that follows the language as it was.
    if (text == item.shown)
        return false;
    NoJobs none;
    // The context gets a default MouseDescription and NoJobs, so this rename cannot send a job to
    // the mouse.
    const MouseDescription description;
    if (!actions::RenameProfile(actions::ActionContext{*store_, active_, description, none}, profile, text)
             .Ok())
        return false;
    item.shown = text;
    // Only the latest rename is kept: renaming profile 2 and then profile 3 in one opening reports
    // only 3.
    renamed_ = profile;
    return true;
}

std::vector<ProfileMessage> ProfileDialogModel::AfterRename(ProfileMessage last) const {
    std::vector<ProfileMessage> messages;
    // For example, renaming 3 and then exporting 2 gives {select 3, export 2}.
    if (renamed_)
        messages.push_back({kProfileSelect, *renamed_});
    messages.push_back(last);
    return messages;
}

std::vector<ProfileMessage> ProfileDialogModel::Choose(ProfileId profile) const {
    // Choosing sends only the chosen profile's select, even when another profile was renamed.
    return {{kProfileSelect, profile}};
}

std::vector<ProfileMessage> ProfileDialogModel::Import(ProfileId profile) const {
    return AfterRename({kProfileImport, profile});
}

std::vector<ProfileMessage> ProfileDialogModel::Export(ProfileId profile) const {
    return AfterRename({kProfileExport, profile});
}

std::vector<ProfileMessage> ProfileDialogModel::Dismiss() const {
    // With no rename, closing sends nothing at all.
    if (!renamed_)
        return {};
    return {{kProfileSelect, *renamed_}};
}

std::string ProfileFileName(const std::string& shownName) {
    // Characters a file name cannot hold are replaced by SafeFileName, then ".xml" is appended.
    return platform::SafeFileName(shownName) + ".xml";
}

void ProfileActions::Select(ProfileId profile) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return;
    const MouseDescription description = services_.Description();
    TellUnsentFailure(
        services_,
        actions::SwitchProfile(
            actions::ActionContext{*store, services_.State().profile, description, sender_}, profile));
}

ImportReport ProfileActions::Import(ProfileId profile, const std::string& path) {
    ImportReport report;
    SettingsDatabase* store = services_.Store();
    if (store == nullptr) {
        // With no database the import stops here and reports only kNoStore.
        report.problem = ImportProblem::kNoStore;
        return report;
    }
    const MouseDescription description = services_.Description();
    // The state is read once, so the facts and the active profile passed on come from the same
    // snapshot.
    const session::DeviceState device = services_.State();
    settings::DeviceFacts facts;
    facts.sensor_code = device.sensor_code;
    facts.report_rate_count = device.report_rate_count;
    const actions::ImportResult result = actions::ImportProfileFile(
        actions::ActionContext{*store, device.profile, description, sender_}, profile, path, path, facts);
    report.problem = ProblemOf(result.refusal);
    report.reason = result.failure.Message();
    report.adjusted = result.adjusted;
    // The imported profile is the one the user works on now: the mouse gets all of it (the
    // import sent the active one already).
    if (result.stored && profile != device.profile)
        Select(profile);
    return report;
}

int ProfileActions::ProblemText(ImportProblem problem) {
    switch (problem) {
        case ImportProblem::kNone:
            // kNone maps to 0, meaning no text; TellImport asks for a text only when there is a
            // problem.
            return 0;
        case ImportProblem::kNotAProfile:
            return texts::kNotAProfileFile;
        case ImportProblem::kMissingSections:
            return texts::kProfileSectionsMissing;
        case ImportProblem::kRefused:
        case ImportProblem::kNoStore:
        case ImportProblem::kStoreFailed:
            // These three problems share one general "not imported" text.
            break;
    }
    return texts::kProfileNotImported;
}

bool ProfileActions::Export(ProfileId profile, const std::string& path) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    const MouseDescription description = services_.Description();
    // The action's result is reduced to whether it succeeded.
    return actions::ExportProfile(
               actions::ActionContext{*store, services_.State().profile, description, sender_}, profile, path,
               path)
        .Ok();
}

std::string ProfileActions::ShownName(ProfileId profile) {
    SettingsDatabase* store = services_.Store();
    // An empty name when no database is open.
    return store == nullptr ? std::string()
                            : DisplayProfileName(store->ReadProfileName(profile), ProfileWord());
}

}  // namespace whisker::ui
