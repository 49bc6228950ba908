#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/pages/common/PageServices.h"
#include "ui/pages/profile/ProfileModel.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/MDialog.h"

// The profile dialog: a small list over the frame's profile button through which the
// user makes a profile active, renames one in place, or imports into or exports the
// profile chosen in it. It changes nothing on the mouse itself: it tells the window its
// choice with message 1705 (ProfileModel.h) once it has closed, and the window acts on
// it (RunProfileAction).
namespace whisker::ui {

// The list of the dialog: a click, Enter or Space chooses a profile (notification 2);
// the arrow keys only move the selection; a row's more button (notification 5) and F2
// rename in place (29 when done). The active profile is marked.
class ProfileList : public DUI::DListBox {
public:
    using DListBox::DListBox;
    void SetActiveIndex(int index) {
        active_ = index;
        update();
    }

protected:
    bool HasMoreButton() const override { return true; }
    void PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int active_ = -1;
};

class ProfileDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "ProfileDlg";
    static constexpr int kDesignWidth = 190;
    static constexpr int kDesignHeight = 205;
    static constexpr int kIdBackground = 30;
    static constexpr int kIdList = 31;
    static constexpr int kIdImport = 32;
    static constexpr int kIdExport = 33;

    ProfileDlg(SettingsDatabase* store, ProfileId active);
    ~ProfileDlg() override;

    // Makes the window over `parent`, above `anchor` (the profile button, in screen
    // pixels): as wide as it, from 210 to 5 design units above its top edge.
    bool CreateAbove(DUI::MDialog* parent, const QRect& anchor);
    // Runs until a choice, a click outside or Escape ends it; the messages for the window,
    // empty when it ended without one or was closed because the mouse went away.
    std::vector<ProfileMessage> Run();

    const ProfileDialogModel& Model() const { return model_; }
    ProfileList* List() const;

    void InitUI(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    int OnNcActivate(bool active) override;
    bool OnKeyDown(int key, int modifiers) override;
    void OnClose() override;
    void ShowWindow(int command) override;

private:
    // Ends the dialog with these messages for the window.
    void Finish(std::vector<ProfileMessage> messages);
    void Dismiss();
    // The profile of the list's current item, 0 when none.
    ProfileId CurrentProfile() const;
    void ShowTexts();

    ProfileDialogModel model_;
    std::vector<ProfileMessage> messages_;
    bool ending_ = false;
};

// The frame's profile button: opens the dialog over `anchor` (screen pixels) and posts its
// choice to `window` as message 1705.
void OpenProfileDialog(DUI::MDialog& window, PageServices& services, const QRect& anchor);

// The window's handling of message 1705: make active and write (0), import into (1) or
// export (2) the profile `profile`; the file dialogs ask for the file.
void RunProfileAction(DUI::MDialog& window, PageServices& services, DUI::WPARAM action, DUI::LPARAM profile);

// The file dialogs of import and export. A test answers them through
// ScopedProfileFileAnswer instead of a window.
enum class ProfileFileDialog { kImport, kExport };
// The path chosen; empty when the user cancelled. `suggestedName`: the export's file name.
std::string ChooseProfileFile(DUI::MDialog* parent, ProfileFileDialog kind, const std::string& suggestedName);

using ProfileFileAnswer =
    std::function<std::string(ProfileFileDialog kind, const std::string& suggestedName)>;
class ScopedProfileFileAnswer {
public:
    explicit ScopedProfileFileAnswer(ProfileFileAnswer answer);
    ~ScopedProfileFileAnswer();
    ScopedProfileFileAnswer(const ScopedProfileFileAnswer&) = delete;
    ScopedProfileFileAnswer& operator=(const ScopedProfileFileAnswer&) = delete;

private:
    ProfileFileAnswer previous_;
};

}  // namespace whisker::ui
