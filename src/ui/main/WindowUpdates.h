#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/toolkit/MDialog.h"
#include "update/UpdateAgent.h"

// The window's side of the update agent: the update buttons of the settings page and the
// device information page ask it, the status lines under them follow its checks, the
// user is asked before anything is downloaded, and the progress window shows the work
// until it has ended. The agent's reports arrive as posted messages (prompt, status,
// progress), so everything here runs on the UI thread.
namespace whisker::ui {

class DeviceMainDlg;
class UpdateProgressDlg;

class WindowUpdates : public update::UpdateObserver {
public:
    WindowUpdates(DeviceMainDlg& window, update::UpdateAgent& agent);
    // Stops listening to the agent and closes the progress window.
    ~WindowUpdates() override;
    WindowUpdates(const WindowUpdates&) = delete;
    WindowUpdates& operator=(const WindowUpdates&) = delete;

    // The window's messages kMsgUpdatePrompt, kMsgUpdateStatus and kMsgUpdateProgress;
    // false for any other.
    bool OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam);

    // How a folder or page is handed to the desktop (QDesktopServices by default); tests
    // keep what would be opened.
    void SetOpener(std::function<void(const std::string& url)> open) { open_ = std::move(open); }
    // The progress window of the last download or update, while it is shown.
    UpdateProgressDlg* Progress() const;

    // Agent thread: only posts.
    void UpdateStatusChanged() override;
    void UpdateFinished(update::UpdateKind kind) override;

private:
    void ShowStatus();
    void Prompt(update::UpdateKind kind);
    void Finished(update::UpdateKind kind);
    void FirmwareButton();
    void CheckSoftware();
    void CloseProgress();

    DeviceMainDlg& window_;
    update::UpdateAgent& agent_;
    DUI::WindowPoster poster_;
    std::unique_ptr<UpdateProgressDlg> progress_;
    // The user pressed a firmware update button and waits for the check's word.
    bool firmwareAsked_ = false;
    std::function<void(const std::string&)> open_;
};

}  // namespace whisker::ui
