#pragma once

#include "session/DeviceJob.h"
#include "session/DeviceSession.h"
#include "ui/pages/common/PageServices.h"
#include "ui/toolkit/Page.h"

// A page of the main window that shows the open mouse: it reads the session's state when
// it changes and sends the user's changes through the window's services.
namespace whisker::ui {

class DevicePage : public DUI::Page {
public:
    DevicePage(DUI::MDialog& window, PageServices& services, int layoutId, DUI::IdRange ids)
        : DUI::Page(window, layoutId, ids), services_(services) {}

    // The session's state changed in `aspects` (session::StateAspect bits). Called on the UI
    // thread for built pages only; a page not built yet reads the state when first shown.
    virtual void Refresh(const session::DeviceState&, unsigned) {}
    // A job this page (or anyone) posted has finished.
    virtual void OnJobFinished(const session::JobResult&) {}

protected:
    PageServices& Services() const { return services_; }

private:
    PageServices& services_;
};

}  // namespace whisker::ui
