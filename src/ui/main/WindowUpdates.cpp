/*
 * Links the update agent to the main window. The agent's observer calls only post messages, and
 * the window's thread, through OnWindowMessage, refreshes the status texts on the settings and
 * device info pages, asks before an update and follows it in a progress dialog. The constructor
 * hooks the pages' check and firmware buttons and becomes the agent's observer; the destructor
 * undoes both before closing the dialog. firmwareAsked_ ties a firmware button press to the status
 * that answers it, and progress_ holds the one update dialog.
 */
#include "ui/main/WindowUpdates.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/TextTable.h"
#include "platform/TraceLog.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/dialogs/UpdateProgressDlg.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/pages/settings/DeviceInfoPage.h"
#include "ui/pages/settings/SettingsPage.h"
#include "update/UpdateTexts.h"
#include "update/Versions.h"

namespace whisker::ui {

namespace {

using update::CheckState;
using update::UpdateKind;

// What the agent's status says under a version, or nothing yet.
std::string StatusText(const update::UpdateStatus::Side& side, bool firmware) {
    switch (side.state) {
        case CheckState::kUnknown:
            return {};
        case CheckState::kChecking:
            return GetText(update::kTextChecking);
        case CheckState::kUpToDate:
            return GetText(update::kTextUpToDate);
        // Firmware versions go through FirmwareVersionText; a software version only gains a "v"
        // prefix.
        case CheckState::kNewer:
            return GetText(update::kTextUpdateAvailable) + ": " +
                   (firmware ? update::FirmwareVersionText(side.server_version) : "v" + side.server_version);
        // kFailed leaves the switch and falls to the problem text below it.
        case CheckState::kFailed:
            break;
    }
    return GetText(update::ProblemTextId(side.problem.error));
}

std::string ShownVersion(UpdateKind kind, const std::string& version) {
    return kind == UpdateKind::kFirmware ? update::FirmwareVersionText(version) : "V" + version;
}

int TitleOf(UpdateKind kind) {
    return kind == UpdateKind::kFirmware ? update::kTextFirmwareUpdateTitle : update::kTextSoftwareUpdate;
}

}  // namespace

WindowUpdates::WindowUpdates(DeviceMainDlg& window, update::UpdateAgent& agent)
    : window_(window), agent_(agent), poster_(window.GetPoster()) {
    // Finished opens the package folder and the download page through open_, which by default
    // hands the URL to the desktop.
    open_ = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); };
    if (SettingsPage* settings = window_.Settings())
        settings->Model().SetSoftwareUpdateCheck([this] { CheckSoftware(); });
    if (auto* info = dynamic_cast<DeviceInfoPage*>(window_.PageOfItem(kItemDevice)))
        info->SetFirmwareUpdate([this] { FirmwareButton(); });
    agent_.SetObserver(this);
    // Fills the pages at once rather than waiting for the agent's first status change.
    ShowStatus();
}

WindowUpdates::~WindowUpdates() {
    // Unhooked first, so the agent stops calling into this object before the rest is taken down.
    agent_.SetObserver(nullptr);
    if (SettingsPage* settings = window_.Settings())
        settings->Model().SetSoftwareUpdateCheck({});
    if (auto* info = dynamic_cast<DeviceInfoPage*>(window_.PageOfItem(kItemDevice)))
        info->SetFirmwareUpdate({});
    CloseProgress();
}

// The dialog may still be held after the user closed it; it then counts as absent.
UpdateProgressDlg* WindowUpdates::Progress() const {
    return progress_ && !progress_->Closed() ? progress_.get() : nullptr;
}

void WindowUpdates::UpdateStatusChanged() {
    poster_.Post(kMsgUpdateStatus, 0, 0);
}

void WindowUpdates::UpdateFinished(UpdateKind kind) {
    // The kind rides in wParam. OnWindowMessage takes a zero wParam as a plain status change, so
    // only a nonzero one leads to Finished.
    poster_.Post(kMsgUpdateStatus, static_cast<DUI::WPARAM>(kind), 0);
}

bool WindowUpdates::OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) {
    switch (message) {
        case kMsgUpdatePrompt:
            Prompt(static_cast<UpdateKind>(wParam));
            return true;
        case kMsgUpdateStatus:
            // ShowStatus runs before Finished, so the pages already show the ended state when the
            // result is told.
            ShowStatus();
            if (wParam != 0)
                Finished(static_cast<UpdateKind>(wParam));
            return true;
        case kMsgUpdateProgress:
            // A progress message while no progress window is open is nobody's.
            if (UpdateProgressDlg* dialog = Progress())
                dialog->SetProgress(static_cast<int>(wParam), static_cast<int>(lParam));
            return true;
        default:
            return false;
    }
}

void WindowUpdates::ShowStatus() {
    const update::UpdateStatus status = agent_.Status();
    if (SettingsPage* settings = window_.Settings())
        settings->SetUpdateStatus(StatusText(status.software, false),
                                  status.software.state == CheckState::kFailed);
    if (auto* info = dynamic_cast<DeviceInfoPage*>(window_.PageOfItem(kItemDevice)))
        info->SetFirmwareStatus(StatusText(status.firmware, true),
                                status.firmware.state == CheckState::kFailed);
    // The answer to a firmware button, once the check it started has ended: a newer
    // version comes as a prompt, anything else as a message.
    if (firmwareAsked_ && !status.busy && status.firmware.state != CheckState::kChecking) {
        // Cleared before any box, so the press is answered once.
        firmwareAsked_ = false;
        // A kNewer or kUnknown state shows nothing here.
        if (status.firmware.state == CheckState::kUpToDate) {
            ShowMessage(&window_, update::kTextFirmwareTitle, update::kTextUpToDate, kMessageOneButton);
        } else if (status.firmware.state == CheckState::kFailed) {
            ShowMessage(&window_, update::kTextFirmwareTitle,
                        update::ProblemTextId(status.firmware.problem.error), kMessageOneButton);
        }
    }
}

void WindowUpdates::CheckSoftware() {
    // The checking text shows at once, before the agent reports its own status.
    if (SettingsPage* settings = window_.Settings())
        settings->SetUpdateStatus(GetText(update::kTextChecking));
    agent_.CheckSoftware();
}

void WindowUpdates::FirmwareButton() {
    // Firmware already known to be newer goes straight to the prompt. Otherwise the flag makes
    // ShowStatus answer once the check ends.
    if (agent_.Status().firmware.state == CheckState::kNewer) {
        Prompt(UpdateKind::kFirmware);
        return;
    }
    firmwareAsked_ = true;
    agent_.CheckFirmware(true);
}

void WindowUpdates::Prompt(UpdateKind kind) {
    // Any other kind posted in wParam is ignored.
    if (kind != UpdateKind::kSoftware && kind != UpdateKind::kFirmware)
        return;
    // A firmware prompt is the answer to a pending button press, so ShowStatus adds no second one.
    firmwareAsked_ = firmwareAsked_ && kind != UpdateKind::kFirmware;
    // One update at a time: a prompt while one runs waits for the next check.
    if (Progress() != nullptr && Progress()->GetPhase() != UpdateProgressDlg::Phase::kEnded)
        return;
    const update::UpdateStatus status = agent_.Status();
    const update::UpdateStatus::Side& side =
        kind == UpdateKind::kFirmware ? status.firmware : status.software;
    // The status is read now, so a prompt that no longer finds a newer version ends here.
    if (side.state != CheckState::kNewer)
        return;
    const std::string latest =
        GetText(update::kTextLatestVersion) + ": " + ShownVersion(kind, side.server_version);
    if (kind == UpdateKind::kFirmware && status.firmware_target.mode != kModeUsbCable) {
        // Over the receiver there is nothing to agree to yet: the cable comes first.
        ShowMessageText(&window_, GetText(TitleOf(kind)), latest + "\n" + GetText(update::kTextNeedsCable),
                        kMessageOneButton);
        return;
    }
    const std::string message = latest + "\n" + GetText(update::kTextUpdateNow);
    if (ShowMessageText(&window_, GetText(TitleOf(kind)), message, kMessageTwoButtons) != kMessageOk)
        return;
    // The window exists before the work is asked for, so it sees every stage.
    CloseProgress();
    const std::string note = kind == UpdateKind::kFirmware ? GetText(update::kTextFirmwareKeepConnected) : "";
    // The cancel callback asks the agent to stop. It captures this, which owns the dialog, and the
    // destructor closes the dialog.
    progress_ =
        std::make_unique<UpdateProgressDlg>(GetText(TitleOf(kind)), note, [this] { agent_.Cancel(); });
    progress_->Create(&window_);
    // The dialog opens on the download stage at 0 percent until the first progress message.
    progress_->SetProgress(update::kTextDownloading, 0);
    if (kind == UpdateKind::kFirmware) {
        agent_.UpdateFirmware();
    } else {
        agent_.DownloadSoftware();
    }
}

void WindowUpdates::Finished(UpdateKind kind) {
    const update::UpdateStatus status = agent_.Status();
    const update::UpdateStatus::Outcome& last = status.last;
    // last holds the outcome of the update that just ended; its problem decides success.
    const bool ok = last.problem.Ok();
    std::string message;
    if (!ok) {
        message = GetText(update::ProblemTextId(last.problem.error));
    } else if (kind == UpdateKind::kFirmware) {
        message = GetText(update::kTextFirmwareUpdated);
    } else {
        message = GetText(update::kTextPackageReady) + "\n" + last.package_path;
    }
    if (UpdateProgressDlg* dialog = Progress()) {
        if (ok)
            dialog->SetProgress(update::kTextFinished, 100);
        dialog->SetEnded(ok, message);
    } else if (!ok && last.problem.error != update::UpdateError::kCancelled) {
        ShowMessageText(&window_, GetText(TitleOf(kind)), message, kMessageOneButton);
    }
    if (ok && kind == UpdateKind::kSoftware) {
        // The verified package is never run: its folder opens for the user's package
        // manager, with the project's download page when there is one.
        const std::string folder = last.package_path.substr(0, last.package_path.rfind('/') + 1);
        TraceLog(2, "update: opening %s for the user", folder.c_str());
        // The folder goes out as a file: URL.
        open_(QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
        if (!agent_.Settings().download_page.empty())
            open_(agent_.Settings().download_page);
    }
}

void WindowUpdates::CloseProgress() {
    // DestroyWindow runs before reset, so the dialog's window is gone before its object is freed.
    if (progress_) {
        progress_->DestroyWindow();
        progress_.reset();
    }
}

}  // namespace whisker::ui
