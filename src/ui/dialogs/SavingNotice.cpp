#include "ui/dialogs/SavingNotice.h"

#include <QWidget>

#include "app/TextTable.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

constexpr int kTextSaving = 630;
constexpr int kTextSaved = 631;
constexpr int kTextNotSaved = 632;

}  // namespace

SaveWaitDlg::SaveWaitDlg(int visibleMs, int failureVisibleMs)
    : visibleMs_(visibleMs), failureVisibleMs_(failureVisibleMs) {
    hideTimer_.setSingleShot(true);
    // Counted from each write to the millisecond: a coarse timer may round a long period
    // to whole seconds, which blurs both the notice's timing and RemainingMs.
    hideTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&hideTimer_, &QTimer::timeout, [this] { OnHideTimer(); });
}

bool SaveWaitDlg::Create(DUI::MDialog* mainWindow) {
    if (!MDialog::Create(mainWindow, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    // The user keeps typing or clicking where they were while the notice comes and goes.
    GetSafeHwnd()->setAttribute(Qt::WA_ShowWithoutActivating, true);
    GetSafeHwnd()->setFocusPolicy(Qt::NoFocus);
    LoadBKImage("bk_prompt.png");
    // Made once and shown again for the next write: the window's changes only hide it.
    DUI::Popups::Add(this, DUI::PopupEnd::kHide, [this] { HideNow(); });
    return true;
}

void SaveWaitDlg::InitUI(const QRect&) {
    CreateControl("MPicture", kIdLogo, QRect(120, 28, 260, 40), {})->SetImage("logo.png");

    DUI::MControl* status = CreateControl("MText", kIdStatus, QRect(20, 82, 460, 32), GetText(kTextSaving));
    status->SetFont(20, true);
    status->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    status->SetTextColor(DUI::Manager::m_select_color);

    // Reasons come from the device link and can run to two lines.
    DUI::MControl* reason = CreateControl("MText", kIdReason, QRect(30, 116, 440, 44), {});
    reason->SetFont(14, false);
    reason->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    reason->SetTextColor(DUI::theme::ToArgb(DUI::theme::Muted()));
    reason->SetVisible(false);

    auto* bar =
        dynamic_cast<DUI::MProgress*>(CreateControl("MProgress2", kIdBar, QRect(60, 164, 380, 8), {}));
    bar->SetRange(100);
}

void SaveWaitDlg::ShowSaving() {
    // A failure of this burst stays in view; the new write only keeps the notice up.
    if (phase_ != Phase::kFailed) {
        phase_ = Phase::kSaving;
        SetTexts(GetText(kTextSaving), {});
        if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar)) {
            bar->SetVisible(true);
            bar->SetPos(0);
            bar->SetRun(1, -1);
        }
    }
    Present(phase_ == Phase::kFailed ? failureVisibleMs_ : visibleMs_);
}

void SaveWaitDlg::Show(const session::JobResult& result) {
    if (result.Succeeded() && phase_ == Phase::kFailed) {
        Present(failureVisibleMs_);
        return;
    }
    auto* bar = GetControlAs<DUI::MProgress>(kIdBar);
    if (bar) {
        bar->SetRun(0, -1);
        bar->SetVisible(false);
    }
    if (result.Succeeded()) {
        phase_ = Phase::kSaved;
        SetTexts(GetText(kTextSaved), {});
        Present(visibleMs_);
        return;
    }
    phase_ = Phase::kFailed;
    SetTexts(GetText(kTextNotSaved), result.Describe());
    if (auto* status = GetControl(kIdStatus))
        status->SetTextColor(DUI::theme::ToArgb(DUI::theme::Danger()));
    Present(failureVisibleMs_);
}

void SaveWaitDlg::HideNow() {
    hideTimer_.stop();
    OnHideTimer();
}

std::string SaveWaitDlg::StatusText() const {
    const DUI::MControl* status = GetControl(kIdStatus);
    return status ? status->GetTitle() : std::string();
}

std::string SaveWaitDlg::ReasonText() const {
    const DUI::MControl* reason = GetControl(kIdReason);
    return reason ? reason->GetTitle() : std::string();
}

int SaveWaitDlg::RemainingMs() const {
    return hideTimer_.isActive() ? hideTimer_.remainingTime() : -1;
}

void SaveWaitDlg::DestroyWindow() {
    hideTimer_.stop();
    phase_ = Phase::kHidden;
    MDialog::DestroyWindow();
}

void SaveWaitDlg::Present(int periodMs) {
    if (!GetSafeHwnd())
        return;
    // Restarting the single-shot timer is what makes the period count from the last write.
    hideTimer_.start(periodMs);
    if (!IsWindowVisible()) {
        CenterWindow();
        GetSafeHwnd()->show();
        GetSafeHwnd()->raise();
    }
}

void SaveWaitDlg::SetTexts(const std::string& status, const std::string& reason) {
    if (DUI::MControl* control = GetControl(kIdStatus)) {
        control->SetTitle(status);
        control->SetTextColor(DUI::Manager::m_select_color);
    }
    if (DUI::MControl* control = GetControl(kIdReason)) {
        control->SetTitle(reason);
        control->SetVisible(!reason.empty());
    }
}

void SaveWaitDlg::OnHideTimer() {
    phase_ = Phase::kHidden;
    if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar))
        bar->SetRun(0, -1);
    ShowWindow(DUI::kSwHide);
}

}  // namespace whisker::ui
