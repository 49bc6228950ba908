#pragma once

#include <functional>
#include <memory>
#include <string>

#include "session/DeviceSession.h"
#include "ui/main/FrameIds.h"
#include "ui/main/TrayIcon.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/MenuWnd.h"

// The one top-level window: caption with the system buttons, the tab strip on the left,
// the page layouts, the home screen's device tiles and the tray icon. It routes
// notifications and window messages to the page that owns them; the pages and the device
// session plug in here.
namespace whisker::ui {

class DeviceMainDlg : public DUI::MDialog {
public:
    DeviceMainDlg();
    ~DeviceMainDlg() override;

    // How the application ends (close button, tray menu, outside request): the default
    // ends the modal run so that start-up can shut down in order and exit with 0.
    void SetEndHandler(std::function<void()> handler) { endHandler_ = std::move(handler); }
    bool EndRequested() const { return endRequested_; }
    // Asked before the application ends: false holds the end back (a firmware transfer
    // runs; cutting it off could leave the mouse without firmware). The user is told why,
    // and the end follows once kMsgEndAllowed arrives.
    void SetEndGuard(std::function<bool()> mayEnd) { endGuard_ = std::move(mayEnd); }
    bool EndDeferred() const { return endDeferred_; }
    // The device session the window shows and sends its requests to (the GUI host's);
    // without one the window shows the catalogue's mice offline. Its events reach the
    // window as posted messages (kMsgSessionChanged), so the window reads the session's
    // state on its own thread only.
    void AttachSession(session::DeviceSession* session) { session_ = session; }
    // Shows the session's state now: device state, tiles, battery, profile, page or home.
    void ShowSessionState(unsigned aspects);

    TrayIcon& Tray() { return tray_; }
    DUI::MenuWnd* TrayMenu() const { return trayMenu_.get(); }
    int CurrentPage() const { return currentPage_; }

    // Slots of the toolkit.
    intptr_t OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    int OnInitDialog() override;
    void InitUI(const QRect& client) override;
    void UISize(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    int OnNcActivate(bool active) override;
    void OnTimer(int) override {}
    void OnClose() override;
    // Escape never ends the program from the main window: it leaves the settings page.
    bool OnKeyDown(int key, int modifiers) override;
    void DestroyWindow() override;

private:
    void BuildCaption();
    void BuildSidebar();
    void BuildPages();
    void BuildHome();
    void RefreshTexts();
    void SelectTab(int index);
    void ShowSettingsPage();
    void ToggleMaximize();
    void UpdateMaximizeImage();
    void CloseByRule();
    void EndApplication();
    void BringForward();
    void ShowAboutBox();
    void OpenTrayMenu();
    void AddTrayIcon();

    TrayIcon tray_;
    std::unique_ptr<DUI::MenuWnd> trayMenu_;
    std::function<void()> endHandler_;
    bool endRequested_ = false;
    bool endDeferred_ = false;
    std::function<bool()> endGuard_;
    session::DeviceSession* session_ = nullptr;
    session::SessionView shownView_ = session::SessionView::kHome;
    void OpenChosenDevice();
    int currentPage_ = kItemHome;
    std::string websiteUrl_;
    std::string softwareVersion_;
};

}  // namespace whisker::ui
