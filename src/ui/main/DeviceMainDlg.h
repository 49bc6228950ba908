#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "descriptions/ProductCatalogue.h"
#include "session/DeviceSession.h"
#include "ui/main/FrameIds.h"
#include "ui/main/TrayIcon.h"
#include "ui/main/WindowPageServices.h"
#include "ui/main/WindowSessionEvents.h"
#include "ui/main/WindowUpdates.h"
#include "ui/main/WindowView.h"
#include "ui/pages/common/DevicePage.h"
#include "ui/pages/settings/SettingsPage.h"
#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/MenuWnd.h"

// The one top-level window: caption with the system buttons, the tab strip on the left,
// the page layouts, the home screen's device tiles and the tray icon. It routes each
// control's notification to the page that owns the id and each window message to its
// owner; the pages are built the first time they are shown. The device session's events
// arrive as posted messages, so everything here runs on the UI thread.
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
    // The product catalogue the window lists its mice from, as the host read it; set before
    // Create. Without one (a window made on its own) the window reads the catalogue itself.
    void SetCatalogue(const CatalogueContents* catalogue) { catalogue_ = catalogue; }
    // The device session the window shows and sends its requests to (the GUI host's);
    // without one the window shows the catalogue's mice offline. Its events reach the
    // window as posted messages (kMsgSessionChanged), so the window reads the session's
    // state on its own thread only.
    // `store`: the session's settings database, which the pages write their changes to.
    void AttachSession(session::DeviceSession* session, SettingsDatabase* store = nullptr);
    // The update client the settings and device information pages ask (null: none, the
    // pages say that no update address is configured). It must outlive the window or be
    // detached with null first.
    void AttachUpdates(update::UpdateAgent* agent);
    WindowUpdates* Updates() const { return updates_.get(); }
    // Where WindowSessionEvents leaves job results for this window.
    std::shared_ptr<JobResultBox> JobResults() const { return jobResults_; }
    // Shows the session's state now: device state, tiles, battery, profile, page or home.
    void ShowSessionState(unsigned aspects);

    TrayIcon& Tray() { return tray_; }
    // Whether the desktop shows the tray icon (TrayIcon::DesktopHasTray unless replaced).
    void SetTrayProbe(std::function<bool()> probe) { trayProbe_ = std::move(probe); }
    DUI::MenuWnd* TrayMenu() const { return trayMenu_.get(); }
    // The tab item shown (kItemHome, kItemKeys, ...).
    int CurrentPage() const { return currentPage_; }
    // Home or the pages of a product, and the settings page over either.
    const WindowView& View() const { return view_; }
    // The page of a tab item; nullptr for the home screen.
    DevicePage* PageOfItem(int item) const;
    SettingsPage* Settings() const { return settingsPage_.get(); }
    bool SettingsShown() const;
    WindowPageServices& Services() { return services_; }
    // Ends the popups over the window (menus, message boxes, the wait dialog, the saving
    // notice) and whatever a page edits in place, before what the window shows changes.
    void ClosePopups();

    // Slots of the toolkit.
    intptr_t OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    int OnInitDialog() override;
    void InitUI(const QRect& client) override;
    void UISize(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    int OnNcActivate(bool active) override;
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
    // Puts on screen what view_ says: the home screen, the device frame with the page of
    // the current tab, or the settings page; one frame for each.
    void ShowView();
    void ShowPageOfItem(int item);
    void ShowSettingsPage();
    void LeaveSettingsPage();
    void SetFrameShown(bool shown);
    std::string ProductName(int deviceType) const;
    void ShowProductName();
    void ShowProfileName();
    // Tells the user the pages moved to another product without being asked (footer note).
    void TellUnaskedSwitch(const UnaskedSwitch& change);
    void ClearSwitchNote();
    void ShowLightingTab(bool shown);
    // The home screen's text without a mouse: how to connect one, or how to let this user
    // open the one that is plugged in.
    int NoDeviceHint() const;
    void ShowProfileDialog();
    void TakeJobResults();
    // A message box for each store notice not shown yet: what the user must know about
    // the settings database (a damaged one kept aside under another name).
    void ShowStoreNotices();
    bool RoutePageMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam, intptr_t& result);
    void ToggleMaximize();
    void UpdateMaximizeImage();
    void CloseByRule();
    void EndApplication();
    void BringForward();
    void ShowAboutBox();
    void OpenTrayMenu();
    void AddTrayIcon();
    // The tray icon's tip: the product, its battery and the active profile.
    void ShowTrayTip();
    // A profile chosen in the tray menu: switched to as in the profile dialog.
    void SwitchProfileFromTray(intptr_t command);

    TrayIcon tray_;
    std::function<bool()> trayProbe_ = &TrayIcon::DesktopHasTray;
    std::unique_ptr<DUI::MenuWnd> trayMenu_;
    std::vector<ProfileId> trayProfiles_;  // the profiles of the tray menu, in its order
    std::function<void()> endHandler_;
    bool endRequested_ = false;
    bool endDeferred_ = false;
    std::function<bool()> endGuard_;
    const CatalogueContents* catalogue_ = nullptr;
    session::DeviceSession* session_ = nullptr;
    WindowView view_;
    // What ShowView put on screen last: the pages, and of which product.
    bool pagesOnScreen_ = false;
    int productOnScreen_ = 0;
    struct ScreenShown {
        bool pages = false;
        int product = 0;
        bool settings = false;
        int page = -1;
        bool operator==(const ScreenShown& other) const {
            return pages == other.pages && product == other.product && settings == other.settings &&
                   page == other.page;
        }
    };
    ScreenShown screenShown_;    // what ShowView last put on screen
    UnaskedSwitch shownSwitch_;  // told in the footer until the user picks a view
    void OpenChosenDevice();
    WindowPageServices services_{*this};
    std::shared_ptr<JobResultBox> jobResults_ = std::make_shared<JobResultBox>();
    std::set<std::string> shownStoreNotices_;
    // The device pages by tab item, and every page for routing.
    std::map<int, std::unique_ptr<DevicePage>> devicePages_;
    std::unique_ptr<SettingsPage> settingsPage_;
    std::vector<DUI::Page*> pages_;
    int currentPage_ = kItemHome;
    std::string websiteUrl_;
    std::string softwareVersion_;
    std::unique_ptr<WindowUpdates> updates_;
};

}  // namespace whisker::ui
