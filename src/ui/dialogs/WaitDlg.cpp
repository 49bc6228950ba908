/*
 * Runs the wait window as a modal loop that only the owner can end. Close sets its flag first, so
 * a Close that arrives before Run makes Run return kClosed at once instead of blocking. During a
 * run, Close ends the modal loop; otherwise it hides the window.
 */
#include "ui/dialogs/WaitDlg.h"

#include <utility>

#include <QWidget>

#include "ui/toolkit/MControl.h"
#include "ui/toolkit/Progress.h"

namespace whisker::ui {

WaitDlg::WaitDlg(std::string text) : text_(std::move(text)) {}

bool WaitDlg::Create(DUI::MDialog* parent) {
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    LoadBKImage("bk_prompt.png");
    SetPopupEnd(DUI::PopupEnd::kClose);
    CenterWindow();
    return true;
}

int WaitDlg::Run() {
    // The window is never shown when the work is already done.
    if (closeRequested_)
        return kClosed;
    return ShowModal();
}

void WaitDlg::Close() {
    closeRequested_ = true;
    // Stops the bar that InitUI set running; before InitUI there is no bar to find.
    if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar))
        bar->SetRun(0, -1);
    if (IsModal()) {
        EndModal(kClosed);
    } else {
        ShowWindow(DUI::kSwHide);
    }
}

void WaitDlg::SetText(const std::string& text) {
    // text_ is kept even before the controls exist, so InitUI shows the latest text.
    text_ = text;
    if (DUI::MControl* control = GetControl(kIdText))
        control->SetTitle(text);
    ShowTitle();
}

void WaitDlg::ShowTitle() {
    // What it waits for is what assistive technology announces it as.
    if (QWidget* window = GetSafeHwnd())
        window->setWindowTitle(QString::fromStdString(text_));
}

void WaitDlg::InitUI(const QRect&) {
    DUI::MControl* text = CreateControl("MText", kIdText, QRect(24, 24, 352, 66), text_);
    text->SetFont(16, false);
    text->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    ShowTitle();

    auto* bar =
        dynamic_cast<DUI::MProgress*>(CreateControl("MProgress2", kIdBar, QRect(50, 106, 300, 8), {}));
    bar->SetRange(100);
    bar->SetRun(1, -1);
}

bool WaitDlg::OnKeyDown(int, int) {
    // Escape must not end the wait: the work goes on whatever the window does.
    return true;
}

}  // namespace whisker::ui
