#pragma once

#include <functional>
#include <string>

#include "ui/toolkit/MDialog.h"

// The progress window of a software download or a firmware update: a title, the stage
// with its percentage ("Downloading: 40%"), a bar, a note and one button. It is made
// before the work is asked for, so no progress is lost, and it holds the main window
// (window-modal) without a loop of its own. It can always be closed except while an
// image goes into the mouse: while the download runs its button cancels, during the
// transfer the button waits (a broken-off transfer could leave the mouse without
// firmware), and once the work has ended the button closes it.
namespace whisker::ui {

class UpdateProgressDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "UpdateProgressDlg";
    static constexpr int kDesignWidth = 440;
    static constexpr int kDesignHeight = 230;
    // Control ids.
    static constexpr int kIdTitle = 31;
    static constexpr int kIdLine = 32;
    static constexpr int kIdBar = 33;
    static constexpr int kIdNote = 34;
    static constexpr int kIdButton = 35;

    enum class Phase {
        kRunning,       // fetching and checking: the button cancels
        kCancelling,    // asked to stop: waits for the end
        kTransferring,  // the image goes into the mouse: nothing stops it
        kEnded,         // the button closes the window
    };

    // `note`: shown under the bar while the work runs (empty for none); `cancel` asks the
    // work to stop.
    UpdateProgressDlg(std::string title, std::string note, std::function<void()> cancel);

    // Makes the window over `parent`, centred on it, and shows it.
    bool Create(DUI::MDialog* parent);
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;

    // A stage (a language text) and its percentage. The firmware transfer's stage makes the
    // window wait for the end.
    void SetProgress(int stageText, int percent);
    // The work has ended: the outcome under the bar (an error in red) and a Close button.
    void SetEnded(bool succeeded, const std::string& message);

    Phase GetPhase() const { return phase_; }
    bool Closed() const { return closed_; }
    int Percent() const { return percent_; }
    std::string Line() const;
    std::string Note() const;

    void InitUI(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    bool OnKeyDown(int key, int modifiers) override;
    // The window manager's close button does what the dialog's own button does now.
    bool OnUserCloseWindow() override;

private:
    void Press();
    void ShowButton();

    std::string title_;
    std::string note_;
    std::function<void()> cancel_;
    Phase phase_ = Phase::kRunning;
    bool closed_ = false;
    int percent_ = 0;
};

}  // namespace whisker::ui
