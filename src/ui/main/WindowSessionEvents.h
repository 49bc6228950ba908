#pragma once

#include "session/SessionEvents.h"
#include "ui/toolkit/MDialog.h"

// The window's ear on the device session. Every event arrives on the device worker; this
// only posts it to the window, whose thread then reads the session's state. Nothing here
// touches a widget.
namespace whisker::ui {

class WindowSessionEvents : public session::SessionEvents {
public:
    // `indicator`: the poster of the DPI indicator window (DpiIndicatorDlg::kMsgShowValue).
    WindowSessionEvents(DUI::WindowPoster window, DUI::WindowPoster indicator)
        : poster_(std::move(window)), indicator_(std::move(indicator)) {}

    void StateChanged(unsigned aspects) override;
    void JobFinished(const session::JobResult& result) override;
    void Progress(int, int) override {}
    void DpiIndicator(int dpi) override;
    void MacroRefused(int, int, int) override {}
    void DeviceMessage(int titleTextId, int messageTextId) override;
    void ClosePopups() override {}
    void StopMacroRecording() override {}
    void UpdatePrompt(int) override {}
    void UpdateDialogClosed() override {}

private:
    DUI::WindowPoster poster_;
    DUI::WindowPoster indicator_;
};

}  // namespace whisker::ui
