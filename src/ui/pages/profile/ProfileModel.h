#pragma once

#include <optional>
#include <string>
#include <vector>

#include "actions/ProfileActions.h"
#include "storage/StoreRecords.h"
#include "ui/pages/common/PageServices.h"

// The rules of the profile dialog and of what the window does with its choice, without Qt.
//
// The dialog lists the four profiles, renames one in place and ends with a choice that it
// reports to the window as message 1705 (wParam the action, lParam the profile). The
// window then makes the profile active and writes it to the mouse, or exchanges it with a
// file. Import and export always act on the profile the user chose in the dialog.
namespace whisker::ui {

// Message 1705: the profile dialog's choice, wParam a ProfileAction, lParam the profile.
inline constexpr unsigned kMsgProfileAction = 1705;

enum ProfileAction : int {
    kProfileSelect = 0,  // make it the active profile and write it whole to the mouse
    kProfileImport = 1,  // read a profile file into it
    kProfileExport = 2,  // write it to a profile file
};

struct ProfileMessage {
    ProfileAction action;
    ProfileId profile;
    bool operator==(const ProfileMessage& other) const {
        return action == other.action && profile == other.profile;
    }
};

struct ProfileItem {
    ProfileId profile = 0;
    std::string shown;  // the name as the list shows it
};

// One opening of the profile dialog: its list, the renames made in it and the messages
// each way of closing it sends.
class ProfileDialogModel {
public:
    // Reads the profiles of `store` (nullptr: none) in stored order.
    ProfileDialogModel(SettingsDatabase* store, ProfileId active);

    const std::vector<ProfileItem>& Items() const { return items_; }
    ProfileId Active() const { return active_; }
    // Index of a profile in Items(), -1 when it is not there.
    int IndexOf(ProfileId profile) const;

    // The user ended editing a name. An unchanged name, or one the rule of profile names
    // refuses (actions::RenameProfile: empty, only blanks, over 64 bytes, control
    // characters), is not stored; any other is stored at once and shown. True when stored.
    bool Rename(ProfileId profile, const std::string& text);
    // The profile renamed in this opening, when there is one.
    std::optional<ProfileId> Renamed() const { return renamed_; }

    // What the window is told for each way of ending the dialog. After a rename the
    // renamed profile is selected first, so that the window shows its new name.
    std::vector<ProfileMessage> Choose(ProfileId profile) const;
    std::vector<ProfileMessage> Import(ProfileId profile) const;
    std::vector<ProfileMessage> Export(ProfileId profile) const;
    // Closed without a choice (clicked outside, Escape).
    std::vector<ProfileMessage> Dismiss() const;

private:
    std::vector<ProfileMessage> AfterRename(ProfileMessage last) const;

    SettingsDatabase* store_;
    ProfileId active_;
    std::vector<ProfileItem> items_;
    std::optional<ProfileId> renamed_;
};

// Why an import changed nothing.
enum class ImportProblem {
    kNone,
    kNoStore,          // no product database is open
    kNotAProfile,      // missing, unreadable, malformed, or not a profile file
    kMissingSections,  // a profile file without its button, DPI or mouse settings
    kRefused,          // a row or value no import takes (the primary button, a value out of its rule)
    kStoreFailed,      // the database refused the change; it was rolled back
};

// What an import did: the problem and its reason (the file, element, attribute and value),
// or what was adjusted on the way in.
struct ImportReport {
    ImportProblem problem = ImportProblem::kNone;
    std::string reason;
    std::vector<std::string> adjusted;
};

// The profile file name for a profile's shown name: characters a file name cannot hold
// replaced, ".xml" added.
std::string ProfileFileName(const std::string& shownName);

// The window's side of message 1705.
class ProfileActions {
public:
    explicit ProfileActions(PageServices& services) : services_(services) {}

    // Makes `profile` active and writes all of it to the mouse (job 5), also when it is
    // already the active one.
    void Select(ProfileId profile);

    // Reads a profile file into `profile` (actions::ImportProfileFile: checked whole before
    // anything is stored, values by the settings model's rules, the name from the file's
    // name). Then the profile becomes the active one and is written to the mouse. On any
    // problem nothing changes.
    ImportReport Import(ProfileId profile, const std::string& path);
    // The language text that tells the user why an import changed nothing.
    static int ProblemText(ImportProblem problem);

    // Writes `profile` (not necessarily the active one) to `path` (actions::ExportProfile);
    // false when the file could not be written.
    bool Export(ProfileId profile, const std::string& path);

    // The name of `profile` as shown, for a file name to suggest.
    std::string ShownName(ProfileId profile);

private:
    PageServices& services_;
    PostingJobSender sender_{services_};
};

}  // namespace whisker::ui
