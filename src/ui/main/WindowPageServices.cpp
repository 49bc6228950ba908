#include "ui/main/WindowPageServices.h"

#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/main/FrameIds.h"

namespace whisker::ui {

WindowPageServices::~WindowPageServices() {
    Destroy();
}

session::DeviceState WindowPageServices::State() const {
    return session_ ? session_->State() : session::DeviceState{};
}

MouseDescription WindowPageServices::Description() const {
    return session_ ? session_->Description() : MouseDescription{};
}

uint64_t WindowPageServices::PostWrite(session::JobRequest request) {
    if (session_ == nullptr)
        return 0;
    // A page stores its change on this thread before it sends it: when that (or any store
    // access since the last write) failed, nothing goes to the mouse and the notice says
    // what failed.
    if (storeCheck_.Failed()) {
        session::JobResult refused;
        refused.job = request.job;
        refused.failure = session::JobFailure::kStore;
        refused.detail = storeCheck_.What();
        storeCheck_ = StoreCheck();
        Notice().Show(refused);
        return 0;
    }
    const uint64_t ticket = session_->PostJob(std::move(request));
    if (ticket == 0)
        return 0;
    writes_.insert(ticket);
    // The mouse's description may turn the "saving" notice off; a failure is shown anyway
    // (OnJobFinished), since the user must learn that the change did not reach the mouse.
    if (Description().saveTipsShown)
        Notice().ShowSaving();
    return ticket;
}

void WindowPageServices::ShowUnsentFailure(const Error& failure) {
    session::JobResult refused;
    refused.failure = session::JobFailure::kStore;
    refused.detail = failure.Message();
    // Told now: the next write is not refused for it.
    storeCheck_ = StoreCheck();
    Notice().Show(refused);
}

uint64_t WindowPageServices::PostJob(session::JobRequest request) {
    return session_ ? session_->PostJob(std::move(request)) : 0;
}

int WindowPageServices::Ask(int titleText, int messageText, AskButtons buttons) {
    const int kind = buttons == AskButtons::kOkCancel ? kMessageTwoButtons : kMessageOneButton;
    return ShowMessage(&window_, titleText, messageText, kind) == kMessageOk ? kAnswerAccepted
                                                                             : kAnswerCancelled;
}

void WindowPageServices::ShowDpiIndicator(int dpi) {
    if (Description().dpiTipsShown)
        indicator_.Post(DpiIndicatorDlg::kMsgShowValue, static_cast<DUI::WPARAM>(dpi), 0);
}

void WindowPageServices::StoreChanged(unsigned aspects) {
    window_.PostMessage(kMsgSessionChanged, 0, static_cast<DUI::LPARAM>(aspects));
}

void WindowPageServices::OnJobFinished(const session::JobResult& result) {
    if (writes_.erase(result.ticket) == 0)
        return;
    if (result.Succeeded() && !Description().saveTipsShown)
        return;
    Notice().Show(result);
}

SaveWaitDlg& WindowPageServices::Notice() {
    if (!notice_) {
        notice_ = std::make_unique<SaveWaitDlg>();
        // In the footer: it never covers the control the user is working with.
        notice_->Create(&window_, kFooterNoteArea);
    }
    return *notice_;
}

void WindowPageServices::Destroy() {
    if (notice_) {
        notice_->DestroyWindow();
        notice_.reset();
    }
    writes_.clear();
}

}  // namespace whisker::ui
