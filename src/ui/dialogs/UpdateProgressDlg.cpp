/*
 * Drives the update progress window through its phases. The owner calls Create, feeds SetProgress
 * as stages arrive and calls SetEnded once. The button, Escape and the window's close button all
 * go through Press, whose effect depends on the phase. ShowButton derives the button's title and
 * enabled state from the phase alone, so each phase change is followed by a call to it. Line and
 * Note read the controls' text back and give empty strings when the controls do not exist.
 */
#include "ui/dialogs/UpdateProgressDlg.h"

#include <QWidget>
#include <algorithm>
#include <utility>

#include "app/TextTable.h"
#include "ui/toolkit/MControl.h"
#include "ui/toolkit/Progress.h"

namespace whisker::ui {

namespace {

constexpr int kTextCancel = 25;
constexpr int kTextClose = 5;
constexpr int kTextUpdatingFirmware = 592;
constexpr uint32_t kNoteColour = 0xFFC80A0Au;     // the firmware warning, and errors
constexpr uint32_t kSuccessColour = 0xFF34D399u;  // the settings pages' green

}  // namespace

UpdateProgressDlg::UpdateProgressDlg(std::string title, std::string note, std::function<void()> cancel)
    : title_(std::move(title)), note_(std::move(note)), cancel_(std::move(cancel)) {}

bool UpdateProgressDlg::Create(DUI::MDialog* parent) {
    // Fails, showing nothing, when the base window cannot be made.
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    LoadBKImage("img_upgrade_bkg.png");
    SetCaptionHeight(50);
    GetSafeHwnd()->setWindowTitle(QString::fromStdString(title_));
    CenterWindow();
    // It holds the window it belongs to, but runs no loop of its own: the progress that
    // the main window receives reaches it as it comes.
    if (parent != nullptr)
        GetSafeHwnd()->setWindowModality(Qt::WindowModal);
    ShowWindow(DUI::kSwShow);
    SetFocusControl(kIdButton);
    return true;
}

void UpdateProgressDlg::InitUI(const QRect&) {
    DUI::MControl* title = CreateControl("MText", kIdTitle, QRect(20, 14, 400, 32), title_);
    title->SetFont(16, true);
    title->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    DUI::MControl* line = CreateControl("MText", kIdLine, QRect(30, 54, 380, 26), {});
    line->SetFont(14, false);
    line->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    auto* bar = dynamic_cast<DUI::MProgress*>(CreateControl("MProgress", kIdBar, QRect(40, 86, 360, 10), {}));
    // The bar counts in percent, matching the 0..100 that SetProgress clamps to.
    bar->SetRange(100);
    bar->SetPos(0);
    DUI::MControl* note = CreateControl("MText", kIdNote, QRect(24, 104, 392, 72), note_);
    note->SetFont(13, false);
    note->SetTextColor(kNoteColour);
    note->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // The button starts as Cancel; ShowButton retitles it as the phase moves.
    CreateControl("MButton", kIdButton, QRect(160, 182, 120, 36), GetText(kTextCancel))
        ->SetImage("img_button.png", 4);
}

void UpdateProgressDlg::SetProgress(int stageText, int percent) {
    // Late progress after SetEnded is dropped, so it cannot overwrite the outcome or lock the
    // Close button again.
    if (phase_ == Phase::kEnded)
        return;
    // Out-of-range input is clamped: 140 shows as 100%, and -5 as 0%.
    percent_ = std::clamp(percent, 0, 100);
    if (DUI::MControl* line = GetControl(kIdLine))
        line->SetTitle(GetText(stageText) + ": " + std::to_string(percent_) + "%");
    if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar))
        bar->SetPos(percent_);
    // Only the first firmware stage switches phase, also out of kCancelling, since the transfer
    // cannot be stopped; ShowButton then disables the button.
    if (stageText == kTextUpdatingFirmware && phase_ != Phase::kTransferring) {
        phase_ = Phase::kTransferring;
        ShowButton();
    }
}

void UpdateProgressDlg::SetEnded(bool succeeded, const std::string& message) {
    // Any phase may end here, a transfer or a pending cancel included.
    phase_ = Phase::kEnded;
    if (DUI::MControl* note = GetControl(kIdNote)) {
        note->SetTextColor(succeeded ? kSuccessColour : kNoteColour);
        note->SetTitle(message);
    }
    ShowButton();
    SetFocusControl(kIdButton);
}

void UpdateProgressDlg::ShowButton() {
    DUI::MControl* button = GetControl(kIdButton);
    if (button == nullptr)
        return;
    button->SetTitle(GetText(phase_ == Phase::kEnded ? kTextClose : kTextCancel));
    // While cancelling or transferring the button stays disabled, so a second cancel cannot be
    // sent and a transfer cannot be broken off.
    button->SetEnabled(phase_ == Phase::kRunning || phase_ == Phase::kEnded);
}

std::string UpdateProgressDlg::Line() const {
    const DUI::MControl* line = GetControl(kIdLine);
    return line ? line->GetTitle() : std::string();
}

std::string UpdateProgressDlg::Note() const {
    const DUI::MControl* note = GetControl(kIdNote);
    return note ? note->GetTitle() : std::string();
}

void UpdateProgressDlg::Press() {
    switch (phase_) {
        case Phase::kRunning:
            // The phase changes and the button is disabled before cancel_ runs, so repeated
            // presses while the work winds down do nothing; an empty cancel_ is skipped.
            phase_ = Phase::kCancelling;
            ShowButton();
            if (cancel_)
                cancel_();
            return;
        case Phase::kEnded:
            // Only hidden; Closed() tells the owner that the user dismissed it.
            closed_ = true;
            ShowWindow(DUI::kSwHide);
            return;
        case Phase::kCancelling:
        case Phase::kTransferring:
            return;
    }
}

int UpdateProgressDlg::OnMessage(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    if (id != kIdButton || code != DUI::kNotifyClick)
        return 0;
    Press();
    return 1;
}

bool UpdateProgressDlg::OnKeyDown(int key, int) {
    if (key == Qt::Key_Escape) {
        Press();
        return true;
    }
    // Other keys are left unhandled.
    return false;
}

bool UpdateProgressDlg::OnUserCloseWindow() {
    Press();
    return false;  // hidden by Press once it may go; never destroyed under its owner
}

}  // namespace whisker::ui
