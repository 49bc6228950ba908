#include "ui/main/WindowSessionEvents.h"

#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/main/FrameIds.h"

namespace whisker::ui {

void WindowSessionEvents::StateChanged(unsigned aspects) {
    poster_.Post(kMsgSessionChanged, 0, static_cast<DUI::LPARAM>(aspects));
}

void WindowSessionEvents::JobFinished(const session::JobResult& result) {
    // The end of a firmware transfer lets an end of the application that waited for it go.
    if (result.job == session::kJobFirmwareUpdate) {
        poster_.Post(kMsgEndAllowed, 0, 0);
    }
}

void WindowSessionEvents::DpiIndicator(int dpi) {
    indicator_.Post(DpiIndicatorDlg::kMsgShowValue, static_cast<DUI::WPARAM>(dpi), 0);
}

void WindowSessionEvents::DeviceMessage(int titleTextId, int messageTextId) {
    poster_.Post(kMsgDeviceMessage, static_cast<DUI::WPARAM>(titleTextId),
                 static_cast<DUI::LPARAM>(messageTextId));
}

}  // namespace whisker::ui
