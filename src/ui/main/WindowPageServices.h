#pragma once

#include <memory>
#include <set>
#include <utility>

#include "storage/SettingsDatabase.h"
#include "ui/dialogs/SavingNotice.h"
#include "ui/pages/common/PageServices.h"

namespace whisker {
class SettingsDatabase;
}

// The main window's side of PageServices: the session and store it was given, the message
// box over the window, and the saving notice that follows each write the pages post until
// its result arrives.
namespace whisker::ui {

class WindowPageServices : public PageServices {
public:
    explicit WindowPageServices(DUI::MDialog& window) : window_(window) {}
    ~WindowPageServices() override;

    void Attach(session::DeviceSession* session, SettingsDatabase* store) {
        session_ = session;
        store_ = store;
    }
    session::DeviceSession* Session() const { return session_; }

    SettingsDatabase* Store() override { return store_; }
    session::DeviceState State() const override;
    MouseDescription Description() const override;
    uint64_t PostWrite(session::JobRequest request) override;
    uint64_t PostJob(session::JobRequest request) override;
    int Ask(int titleText, int messageText, AskButtons buttons) override;
    void ShowDpiIndicator(int dpi) override;
    // Posted to the window as a change of the session's state in `aspects`.
    void StoreChanged(unsigned aspects) override;
    void ShowUnsentFailure(const Error& failure) override;
    // The DPI indicator's poster (DpiIndicatorDlg::kMsgShowValue); none leaves it unshown.
    void SetDpiIndicator(DUI::WindowPoster indicator) { indicator_ = std::move(indicator); }

    // A job finished (UI thread): a write's result shows on the saving notice.
    void OnJobFinished(const session::JobResult& result);
    // The notice, once a write made it (tests read it).
    SaveWaitDlg* SavingNotice() const { return notice_.get(); }
    // Goes with the window.
    void Destroy();

private:
    SaveWaitDlg& Notice();

    DUI::MDialog& window_;
    session::DeviceSession* session_ = nullptr;
    SettingsDatabase* store_ = nullptr;
    std::unique_ptr<SaveWaitDlg> notice_;
    DUI::WindowPoster indicator_;
    std::set<uint64_t> writes_;  // tickets of writes whose result is still to come
    StoreCheck storeCheck_;      // store failures of the UI thread since the last write
};

}  // namespace whisker::ui
