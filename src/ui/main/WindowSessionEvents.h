#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "session/SessionEvents.h"
#include "ui/toolkit/MDialog.h"

// The window's ear on the device session. Every event arrives on the device worker; this
// only posts it to the window, whose thread then reads the session's state. Nothing here
// touches a widget.
namespace whisker::ui {

// Job results on their way from the worker to the window: the worker puts one and posts
// kMsgJobFinished, the window's thread takes whatever has arrived. The store's notices (a
// damaged database kept aside, tables restored) wait here the same way (kMsgStoreNotice).
class JobResultBox {
public:
    void Put(const session::JobResult& result);
    std::vector<session::JobResult> TakeAll();
    void PutNotice(const std::string& text);
    std::vector<std::string> TakeNotices();

private:
    std::mutex mutex_;
    std::vector<session::JobResult> results_;
    std::vector<std::string> notices_;
};

class WindowSessionEvents : public session::SessionEvents {
public:
    // `indicator`: the poster of the DPI indicator window (DpiIndicatorDlg::kMsgShowValue);
    // `results`: where job results wait for the window (DeviceMainDlg::JobResults).
    WindowSessionEvents(DUI::WindowPoster window, DUI::WindowPoster indicator,
                        std::shared_ptr<JobResultBox> results)
        : poster_(std::move(window)), indicator_(std::move(indicator)), results_(std::move(results)) {}

    void StateChanged(unsigned aspects) override;
    void JobFinished(const session::JobResult& result) override;
    // Update and firmware transfer progress, as kMsgUpdateProgress when the value changed.
    void Progress(int textId, int percent) override;
    void DpiIndicator(int dpi) override;
    void MacroRefused(int, int, int) override {}
    void DeviceUnavailable(int deviceType) override;
    void ClosePopups() override;
    void StopMacroRecording() override {}
    void UpdatePrompt(int kind) override;
    void UpdateDialogClosed() override {}
    void StoreNotice(const std::string& text, bool settingsLost) override;

private:
    DUI::WindowPoster poster_;
    DUI::WindowPoster indicator_;
    std::shared_ptr<JobResultBox> results_;
    // The progress last posted (text id and percent in one word), so that a transfer of
    // thousands of reports posts about a hundred messages.
    std::atomic<int64_t> lastProgress_{-1};
};

}  // namespace whisker::ui
