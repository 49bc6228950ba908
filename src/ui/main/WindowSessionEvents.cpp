/*
 * Runs on the device worker and hands each session event to the main window as a posted message.
 * Job results and store notices don't fit in a message's two parameters, so they wait in a
 * JobResultBox under its mutex until the window's thread takes them.
 */
#include "ui/main/WindowSessionEvents.h"

#include <utility>

#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/main/FrameIds.h"

namespace whisker::ui {

void WindowSessionEvents::StateChanged(unsigned aspects) {
    poster_.Post(kMsgSessionChanged, 0, static_cast<DUI::LPARAM>(aspects));
}

void JobResultBox::Put(const session::JobResult& result) {
    std::lock_guard<std::mutex> lock(mutex_);
    results_.push_back(result);
}

std::vector<session::JobResult> JobResultBox::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // The vector leaves the box and an empty one stays, so each result is taken once. A later
    // kMsgJobFinished may find the box already emptied by an earlier take.
    return std::exchange(results_, {});
}

void JobResultBox::PutNotice(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    notices_.push_back(text);
}

std::vector<std::string> JobResultBox::TakeNotices() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(notices_, {});
}

void WindowSessionEvents::StoreNotice(const std::string& text, bool /*settingsLost*/) {
    if (results_) {
        results_->PutNotice(text);
        // Put before the post, so the window's thread finds the text when the message arrives.
        poster_.Post(kMsgStoreNotice, 0, 0);
    }
}

void WindowSessionEvents::JobFinished(const session::JobResult& result) {
    if (results_) {
        results_->Put(result);
        poster_.Post(kMsgJobFinished, 0, 0);
    }
    // The end of a firmware transfer lets an end of the application that waited for it go.
    if (result.job == session::kJobFirmwareUpdate) {
        poster_.Post(kMsgEndAllowed, 0, 0);
    }
}

void WindowSessionEvents::Progress(int textId, int percent) {
    // The text id goes in the high 32 bits and the percent in the low ones: id 3 at 40 percent
    // gives 3 << 32 | 40, and a repeat of that same pair posts nothing.
    const int64_t value = (static_cast<int64_t>(textId) << 32) | static_cast<uint32_t>(percent);
    if (lastProgress_.exchange(value) != value)
        poster_.Post(kMsgUpdateProgress, static_cast<DUI::WPARAM>(textId), static_cast<DUI::LPARAM>(percent));
}

void WindowSessionEvents::UpdatePrompt(int kind) {
    poster_.Post(kMsgUpdatePrompt, static_cast<DUI::WPARAM>(kind), 1);
}

void WindowSessionEvents::ClosePopups() {
    poster_.Post(kMsgClosePopups, 0, 0);
}

void WindowSessionEvents::DpiIndicator(int dpi) {
    indicator_.Post(DpiIndicatorDlg::kMsgShowValue, static_cast<DUI::WPARAM>(dpi), 0);
}

void WindowSessionEvents::DeviceUnavailable(int deviceType) {
    poster_.Post(kMsgDeviceUnavailable, static_cast<DUI::WPARAM>(deviceType), 0);
}

}  // namespace whisker::ui
