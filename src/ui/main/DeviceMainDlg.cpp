/*
 * Runs the main window of the mouse program: it builds the caption, the sidebar, the home screen
 * of device tiles and the device and settings pages, then keeps them in step with the device
 * session. InitUI creates the controls in a fixed order, and OnInitDialog fills the tiles from the
 * product catalogue and the texts. Session changes arrive as kMsgSessionChanged and go to
 * ShowSessionState, which updates the controls and passes the facts to view_. ShowView then turns
 * the view's choice into one visible page, using currentPage_, pagesOnScreen_, productOnScreen_
 * and screenShown_. Closing goes through CloseByRule and EndApplication, where endGuard_ can put
 * the end off until kMsgEndAllowed.
 */
#include "ui/main/DeviceMainDlg.h"

#include <algorithm>
#include <cstdio>

#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "WhiskerVersion.h"
#include "app/AppFolders.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "desktop/BatteryNotices.h"
#include "platform/TraceLog.h"
#include "platform/Utf8.h"
#include "storage/ProfileNames.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/MainTexts.h"
#include "ui/main/QtLanguage.h"
#include "ui/pages/keys/KeyPage.h"
#include "ui/pages/lighting/LightingPage.h"
#include "ui/pages/macro/MacroPage.h"
#include "ui/pages/performance/PerformancePage.h"
#include "ui/pages/profile/ProfileDlg.h"
#include "ui/pages/profile/ProfileModel.h"
#include "ui/pages/settings/DeviceInfoPage.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Popups.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::ui {

namespace {

using DUI::MControl;

// The maximize button switches between these two images as the window state changes.
// UpdateMaximizeImage compares the button's current image name with them.
constexpr const char* kMaximizeImage = "sysbtn_maximize.png";
constexpr const char* kRestoreImage = "sysbtn_restore.png";
// The same frame count is used for every system button, including when the maximize image is
// swapped, so the restore image is loaded like the others.
constexpr int kSystemButtonFrames = 4;

// The tab items: item id, title text, icon, page layout.
struct TabItem {
    // The tab's item id. GetItemId returns it, it is compared with currentPage_, and it is the key
    // into devicePages_.
    int item;
    int text;
    const char* icon;
    // The id of the page's MTabLayout. RefreshTexts titles this layout with the tab's text for
    // screen readers.
    int layout;
};
// The order matters. BuildPages adds the items in this order, RefreshTexts titles tab i with
// kTabItems[i].text, and kLightingItemIndex points into this table.
constexpr TabItem kTabItems[] = {
    {kItemHome, kTextTabHome, "icon\\tab_home.png", kIdPageHome},
    {kItemKeys, kTextTabKeys, "icon\\tab_key.png", kIdPageKeys},
    {kItemPerformance, kTextTabPerformance, "icon\\tab_dpi.png", kIdPagePerformance},
    {kItemMacro, kTextTabMacros, "icon\\tab_macro.png", kIdPageMacro},
    {kItemLighting, kTextTabLighting, "icon\\tab_light.png", kIdPageLighting},
    {kItemDevice, kTextTabDevice, "icon\\tab_set.png", kIdPageDeviceInfo},
};
// The position of kItemLighting in kTabItems, counted from 0 (Home 0, Keys 1, Performance 2, Macro
// 3, Lighting 4). It has to move if the table is reordered.
constexpr int kLightingItemIndex = 4;

// The system buttons: id, image, tip text, rectangle.
struct SystemButton {
    int id;
    const char* image;
    int tip;
    // Fixed rectangles on the 64-pixel caption: 40 wide, with x positions 44 apart (1112, 1156,
    // 1200, 1244).
    QRect rect;
};
// BuildCaption walks this table to create the buttons and RefreshTexts walks it to set their
// tooltips. The maximize entry starts on kMaximizeImage.
const SystemButton kSystemButtons[] = {
    {kIdSettings, "sysbtn_setting.png", kTextSettingsTip, QRect(1112, 14, 40, 36)},
    {kIdMinimize, "sysbtn_min.png", kTextMinimizeTip, QRect(1156, 14, 40, 36)},
    {kIdMaximize, kMaximizeImage, kTextMaximizeTip, QRect(1200, 14, 40, 36)},
    {kIdClose, "sysbtn_close.png", kTextCloseTip, QRect(1244, 14, 40, 36)},
};

std::string Text(int id) {
    return GetText(id);
}

// The window and tray icon: the skin's icon file, or the drawn logo when it has none.
QIcon ApplicationIcon() {
    // An empty resolved path means the skin has no icon file, which selects the drawn fallback
    // below.
    const std::string path = DUI::ResolveSkinPath("DeviceDriver.ico");
    if (!path.empty())
        return QIcon(QString::fromStdString(path));
    QIcon icon;
    // Each size is the skin's logo.png painted to fill a transparent square. QIcon then picks the
    // pixmap nearest to the size it is asked for.
    for (int side : {16, 32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        DUI::paint::Picture(painter, QRectF(0, 0, side, side), "logo.png", 1.0);
        // The painter is ended before the pixmap is copied into the icon, so painting on it is
        // finished.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

DeviceMainDlg::DeviceMainDlg() = default;

DeviceMainDlg::~DeviceMainDlg() {
    // The tray icon is removed here as well as in DestroyWindow and EndApplication, so it goes
    // away however the window ends.
    tray_.Remove();
}

// The session pointer is kept for this window's own state reads. Both the session and the store go
// to services_, which is what the pages and the profile dialog are given.
void DeviceMainDlg::AttachSession(session::DeviceSession* session, SettingsDatabase* store) {
    session_ = session;
    services_.Attach(session, store);
}

void DeviceMainDlg::AttachUpdates(update::UpdateAgent* agent) {
    // Any earlier handler is dropped first. With a null agent, updates_ stays empty and
    // OnWindowMessage skips it.
    updates_.reset();
    if (agent != nullptr)
        updates_ = std::make_unique<WindowUpdates>(*this, *agent);
}

// Returns null for kItemHome and for any item without a device page. ShowPageOfItem relies on
// this, so on home it shows nothing beyond the home layout.
DevicePage* DeviceMainDlg::PageOfItem(int item) const {
    auto found = devicePages_.find(item);
    return found == devicePages_.end() ? nullptr : found->second.get();
}

bool DeviceMainDlg::SettingsShown() const {
    // True only when the view is set to settings, the settings page exists and that page is
    // actually shown.
    return view_.SettingsShown() && settingsPage_ && settingsPage_->IsShown();
}

int DeviceMainDlg::OnInitDialog() {
    MDialog::OnInitDialog();
    AddTrayIcon();
    // A catalogue set beforehand (catalogue_) is used as it is. Otherwise one is read from the
    // module folder into this local, which lives only for this call.
    CatalogueContents ownCatalogue;
    if (catalogue_ == nullptr)
        ownCatalogue = ReadCatalogue(GetModuleFolder());
    const CatalogueContents& catalogue = catalogue_ ? *catalogue_ : ownCatalogue;
    // The program's own version, the one `whisker --version` prints.
    softwareVersion_ = kVersion;
    // Without a software entry, websiteUrl_ stays empty and the website link does nothing when
    // clicked.
    if (catalogue.software)
        websiteUrl_ = catalogue.software->website_url;
    // Adds one tile per catalogue product, keyed by device type. ProductName later finds names by
    // searching these tiles' item data, so product names shown elsewhere come from here.
    if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
        for (const ProductEntry& product : catalogue.products) {
            list->AddDevice(product.device_type, product.name, "device\\" + product.image);
        }
    }
    // The texts are set after the tiles exist, so the tiles' state captions and version caption
    // reach them.
    RefreshTexts();
    SetMTimer(10);
    return 1;
}

void DeviceMainDlg::AddTrayIcon() {
    const QIcon icon = ApplicationIcon();
    // The icon is set on the window only when the widget exists; the tray gets it either way.
    if (GetSafeHwnd())
        GetSafeHwnd()->setWindowIcon(icon);
    // The mouse message travels in lParam. The kMsgTray case of OnWindowMessage compares it with
    // the left-down, double-click and right-up codes.
    tray_.Add(icon, DUI::Manager::GetDeviceName(), [this](int mouseMessage) {
        // Handled like the desktop's callback message, after the click has returned.
        PostMessage(kMsgTray, 0, mouseMessage);
    });
}

// The order of these calls matters. BuildPages looks up kIdTabs from BuildSidebar, BuildHome
// places its controls in kIdPageHome from BuildPages, and ShowView needs kIdSettings from
// BuildCaption.
void DeviceMainDlg::InitUI(const QRect&) {
    SetCaptionHeight(64);
    BuildCaption();
    BuildSidebar();
    BuildPages();
    BuildHome();
    ShowView();
}

void DeviceMainDlg::BuildCaption() {
    using DUI::MButton;
    using DUI::MPicture;
    using DUI::MText;
    // Rectangles are on the fixed design canvas: kDesignWidth wide, with the caption from 0 to 64
    // and the footer strip from 756 to 788.
    Create<MPicture>(kIdBackground, QRect(0, 0, kDesignWidth, kDesignHeight))->SetImage("main_bkg.png");
    Create<MPicture>(kIdFrameCaptionStrip, QRect(0, 0, kDesignWidth, 64))->SetImage("img_area_caption.png");
    Create<MPicture>(kIdCaptionStrip2, QRect(0, 756, kDesignWidth, 32))->SetImage("img_area_caption.png");
    Create<MPicture>(kIdLogo, QRect(14, 22, 130, 20))->SetImage("logo.png");
    MText* title = Create<MText>(kIdFrameTitle, QRect(152, 14, 300, 36));
    title->SetFontName("黑体");
    title->SetFont(18, true);
    MText* caption = Create<MText>(kIdCaptionLine, QRect(24, 756, 400, 32));
    caption->SetFont(12, false);
    caption->SetTextColor(0xFF8C95A6u);
    MButton* website = Create<MButton>(kIdWebsite, QRect(1000, 756, 276, 32), MButton::Look::Link);
    website->SetFont(12, false);
    website->SetTextColor(0xFF8C95A6u);
    website->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The switch note starts hidden. TellUnaskedSwitch fills it and shows it.
    MText* note = Create<MText>(kIdSwitchNote, kFooterNoteArea);
    note->SetFont(12, true);
    note->SetTextColor(0xFFF0B848u);
    note->SetAlignment(Qt::AlignCenter);
    note->SetVisible(false);
    for (const SystemButton& button : kSystemButtons)
        Create<MButton>(button.id, button.rect, MButton::Look::Image)
            ->SetImage(button.image, kSystemButtonFrames);
}

void DeviceMainDlg::BuildSidebar() {
    using DUI::MButton;
    // The sidebar runs from below the caption (64) down to the footer strip (64 + 692 = 756).
    Create<DUI::MPicture>(kIdTabBackground, QRect(0, 64, 220, 692))->SetImage("img_tab_bkg.png");
    // Six tab items of 190 by 60 fit the 360-pixel height exactly (6 × 60 = 360).
    auto* tabs = Create<DUI::MTabCtrl>(kIdTabs, QRect(15, 84, 190, 360));
    tabs->SetImage("img_tabitem_bkg.png", 3);
    tabs->SetItemSize(190, 60);
    auto* product = Create<DUI::MText>(kIdProductName, QRect(15, 500, 190, 44));
    product->SetFont(15, true);
    product->SetAlignment(Qt::AlignCenter);
    // ShowSessionState later sets this control's title and its online flag.
    auto* state = Create<DUI::CDeviceState>(kIdDeviceState, QRect(15, 556, 190, 44));
    state->SetImage("img_area.png");
    state->SetFont(13, false);
    auto* battery = Create<DUI::BatteryCtrl>(kIdBattery, QRect(24, 610, 172, 26));
    battery->SetImages("icon\\icon_battery_bkg.png", "icon\\icon_batteryvalue.png", "icon\\icon_charge.png");
    // ShowProfileName titles this button with the active profile's name.
    Create<MButton>(kIdProfile, QRect(15, 646, 190, 44), MButton::Look::Icon)
        ->SetIcon("icon\\icon_arrow_up.png");
    Create<MButton>(kIdFactoryReset, QRect(15, 700, 190, 40), MButton::Look::Outline)->SetFont(13, false);
}

void DeviceMainDlg::BuildPages() {
    // All device pages share this area's rectangle (x 236, y 80, 1048 by 660). They are stacked
    // and hidden, and ShowPageOfItem decides which one is visible.
    Create<DUI::MPicture>(kIdDeviceArea, QRect(236, 80, 1048, 660))->SetImage("img_area_bkg.png");
    auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs);
    // The home layout covers everything below the caption and is the only page left visible at
    // build time.
    Create<DUI::MTabLayout>(kIdPageHome, QRect(0, 64, kDesignWidth, 692));
    for (int id : {kIdPageKeys, kIdPageKeyFunction, kIdPagePerformance, kIdPageMacro, kIdPageLighting,
                   kIdPageDeviceInfo, kIdPageSettings}) {
        Create<DUI::MTabLayout>(id, QRect(236, 80, 1048, 660))->SetVisible(false);
    }
    // The tab strip only selects; the window shows the page (built the first time).
    for (const TabItem& item : kTabItems)
        tabs->AddItem(item.item, {}, item.icon, nullptr);
    // The lighting tab starts visible. ShowLightingTab hides it when the session's description
    // says so.
    tabs->SetItemVisible(kLightingItemIndex, true);

    // devicePages_ is keyed by tab item. KeyPage gets two layouts, its keys page and the
    // key-function page, and DeviceInfoPage also gets the factory reset button's id.
    devicePages_[kItemKeys] = std::make_unique<KeyPage>(*this, services_, kIdPageKeys, kIdPageKeyFunction);
    devicePages_[kItemPerformance] = std::make_unique<PerformancePage>(*this, services_, kIdPagePerformance);
    devicePages_[kItemMacro] = std::make_unique<MacroPage>(*this, services_, kIdPageMacro);
    devicePages_[kItemLighting] = std::make_unique<LightingPage>(*this, services_, kIdPageLighting);
    devicePages_[kItemDevice] =
        std::make_unique<DeviceInfoPage>(*this, services_, kIdPageDeviceInfo, kIdFactoryReset);
    // The settings page has no tab, so it is kept apart from devicePages_. Its leave callback
    // comes back through LeaveSettingsPage.
    settingsPage_ =
        std::make_unique<SettingsPage>(*this, services_, kIdPageSettings, [this] { LeaveSettingsPage(); });
    // pages_ is the flat list used for routing notifications, refreshing texts and closing popups:
    // the device pages in devicePages_'s order, then settings last. Clearing it first keeps a
    // repeated BuildPages from listing the same pages twice.
    pages_.clear();
    for (auto& [item, page] : devicePages_)
        pages_.push_back(page.get());
    pages_.push_back(settingsPage_.get());
}

void DeviceMainDlg::BuildHome() {
    using DUI::MButton;
    MControl* home = GetControl(kIdPageHome);
    // The tiles and the no-device hint share the home page; ShowSessionState shows one set or the
    // other.
    CreateIn<DUI::CDeviceList>(home, kIdDeviceList, QRect(100, 150, 1100, 440))->SetImage("area_device.png");
    auto* area = CreateIn<DUI::MPicture>(home, kIdNoDeviceArea, QRect(350, 260, 600, 200));
    area->SetImage("img_area3.png");
    area->SetVisible(false);
    auto* hint = CreateIn<DUI::MText>(home, kIdNoDeviceText, QRect(380, 300, 540, 120));
    hint->SetAlignment(Qt::AlignCenter);
    hint->SetVisible(false);
    CreateIn<MButton>(home, kIdDevicePrevious, QRect(40, 340, 44, 64), MButton::Look::Image)
        ->SetImage("img_btn_pre.png", 4);
    CreateIn<MButton>(home, kIdDeviceNext, QRect(1216, 340, 44, 64), MButton::Look::Image)
        ->SetImage("img_btn_next.png", 4);
}

void DeviceMainDlg::RefreshTexts() {
    // The direction first: every window of the application mirrors (and places its
    // controls again) before the new texts go in.
    QGuiApplication::setLayoutDirection(IsRightToLeftLanguage(CurrentLanguage()) ? Qt::RightToLeft
                                                                                 : Qt::LeftToRight);
    // set skips ids that have no control, so a missing control is passed over quietly.
    auto set = [this](int id, const std::string& text) {
        if (MControl* control = GetControl(id))
            control->SetTitle(text);
    };
    // With an empty version the footer line stays empty. With "2.1.0" it becomes the translated
    // software-version text, then ": v2.1.0".
    const std::string versionLine =
        softwareVersion_.empty() ? std::string() : Text(kTextSoftwareVersion) + ": v" + softwareVersion_;
    set(kIdFrameTitle, Text(kTextWindowTitle));
    set(kIdCaptionLine, versionLine);
    set(kIdWebsite, Text(kTextWebsite));
    set(kIdDeviceState, Text(session_ ? FrameFactsOf(session_->State()).connectionText : kTextNotConnected));
    set(kIdFactoryReset, Text(kTextFactoryReset));
    set(kIdNoDeviceText, Text(NoDeviceHint()));
    for (const SystemButton& button : kSystemButtons) {
        if (MControl* control = GetControl(button.id))
            control->SetTooltip(Text(button.tip));
    }
    if (MControl* battery = GetControl(kIdBattery))
        battery->SetTooltip(Text(kTextBattery));
    if (MControl* previous = GetControl(kIdDevicePrevious))
        previous->SetTooltip(Text(kTextPrevious));
    if (MControl* next = GetControl(kIdDeviceNext))
        next->SetTooltip(Text(kTextNext));
    // The strip, the tiles and each page are named for screen readers: a page by its tab.
    set(kIdTabs, Text(kTextTabStrip));
    set(kIdDeviceList, Text(kTextDeviceTiles));
    // Tabs are titled by position: tab i gets kTabItems[i]'s text. This relies on the strip
    // holding the table's items in the table's order.
    if (auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs)) {
        for (int i = 0; i < tabs->GetItemCount(); ++i)
            tabs->SetItemTitle(i, Text(kTabItems[i].text));
    }
    for (const TabItem& item : kTabItems)
        set(item.layout, Text(item.text));
    set(kIdPageKeyFunction, Text(kTextTabKeys));
    set(kIdPageSettings, Text(kTextSettingsTip));
    if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
        list->SetStateTexts(Text(kTextNotConnected), Text(kTextWired), Text(kTextWireless));
        list->SetVersionCaption(Text(kTextTileVersion));
    }
    // These are rebuilt in the new language too: the profile name read from the store, the product
    // name taken from the tiles, and the switch note rebuilt from shownSwitch_.
    ShowProfileName();
    ShowProductName();
    TellUnaskedSwitch(shownSwitch_);
    if (settingsPage_)
        settingsPage_->SetVersionLine(versionLine);
    // Pages not yet built are skipped.
    for (DUI::Page* page : pages_) {
        if (page->IsBuilt())
            page->RefreshTexts();
    }
    if (QWidget* window = GetSafeHwnd())
        window->setWindowTitle(QString::fromStdString(DUI::Manager::GetDeviceName()));
    FollowInterfaceLanguage(CurrentLanguage());
}

void DeviceMainDlg::UISize(const QRect& client) {
    // Nothing happens until the UI exists. Then the maximize image follows the window state before
    // the base class lays out the controls.
    if (!UIReady())
        return;
    UpdateMaximizeImage();
    MDialog::UISize(client);
}

void DeviceMainDlg::UpdateMaximizeImage() {
    if (MControl* maximize = GetControl(kIdMaximize)) {
        const char* image = IsMaximized() ? kRestoreImage : kMaximizeImage;
        // The image is set only when the name differs, so repeated resizes do not reload it.
        if (maximize->GetImageName() != image)
            maximize->SetImage(image, kSystemButtonFrames);
    }
}

int DeviceMainDlg::OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) {
    // Routing order: the tab strip first, then any page that owns the id (which gets every
    // notification code, not only clicks), then the window's own click handlers.
    if (id == kIdTabs) {
        // wParam carries the tab's index; SelectTab checks that it is in range.
        SelectTab(static_cast<int>(wParam));
        return 1;
    }
    for (DUI::Page* page : pages_) {
        if (page->Owns(id))
            return page->OnNotify(id, code, wParam, lParam);
    }
    if (code != DUI::kNotifyClick)
        return 0;
    switch (id) {
        case kIdWebsite:
            // The click counts as handled even when no website is known.
            if (!websiteUrl_.empty())
                QDesktopServices::openUrl(QUrl(QString::fromStdString(websiteUrl_)));
            return 1;
        case kIdClose:
            CloseByRule();
            return 1;
        case kIdMinimize:
            ShowWindow(DUI::kSwMinimize);
            return 1;
        case kIdSettings:
            // Settings are opened through view_, so that ShowView picks the settings page and its
            // screen key changes.
            view_.OpenSettings();
            ShowView();
            return 1;
        case kIdMaximize:
            ToggleMaximize();
            return 1;
        case kIdProfile:
            ShowProfileDialog();
            return 1;
        case kIdDeviceList:
            OpenChosenDevice();
            return 1;
        case kIdDevicePrevious:
        case kIdDeviceNext:
            // For either arrow, the window's only part is to clear the tile selection with -1.
            if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList))
                list->SetCurSel(-1);
            return 1;
        default:
            return 0;
    }
}

void DeviceMainDlg::ShowProfileDialog() {
    // With no open device there are no profiles to edit, so a one-button notice is shown instead.
    if (session_ == nullptr || !session_->State().device_open) {
        ShowMessage(this, kTextNotice, kTextMouseNotConnected, kMessageOneButton);
        return;
    }
    // Over the profile button; its choice comes back as kMsgProfileAction.
    MControl* button = GetControl(kIdProfile);
    // The anchor rectangle is the button's top-left corner mapped to screen coordinates, with the
    // button's own size.
    OpenProfileDialog(*this, services_, QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    // A profile renamed in the dialog keeps its place: only its name changed.
    ShowProfileName();
}

void DeviceMainDlg::ShowProfileName() {
    MControl* button = GetControl(kIdProfile);
    if (button == nullptr)
        return;
    // Read from the store in the current language each time: a rename, an import or a
    // language change leaves the session's copy of the name behind.
    SettingsDatabase* store = services_.Store();
    // Profile 0 means no active profile. In that case, or without a store, the generic profile
    // text is shown.
    const ProfileId profile = session_ ? session_->State().profile : 0;
    std::string name;
    if (store != nullptr && profile != 0)
        name = DisplayProfileName(store->ReadProfileName(profile), Text(kTextProfile));
    // An empty display name also falls back to the generic text.
    button->SetTitle(name.empty() ? Text(kTextProfile) : name);
    // The tray tip also shows the profile name, so it is rebuilt here.
    ShowTrayTip();
}

std::string DeviceMainDlg::ProductName(int deviceType) const {
    if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
        // A linear search of the tiles by item data. It returns empty when no tile matches, as for
        // device type 0.
        for (int i = 0; i < list->GetCount(); ++i) {
            if (list->GetItemData(i) == deviceType)
                return list->GetItemName(i);
        }
    }
    return {};
}

void DeviceMainDlg::ShowProductName() {
    if (MControl* name = GetControl(kIdProductName))
        name->SetTitle(ProductName(view_.Product()));
}

void DeviceMainDlg::TellUnaskedSwitch(const UnaskedSwitch& change) {
    // The change is stored before anything else, so RefreshTexts can rebuild the note in another
    // language. An empty UnaskedSwitch, as sent by ClearSwitchNote, hides the note.
    shownSwitch_ = change;
    MControl* note = GetControl(kIdSwitchNote);
    if (note == nullptr)
        return;
    if (!change.Happened()) {
        note->SetVisible(false);
        return;
    }
    const std::string from = ProductName(change.from);
    const std::string to = ProductName(change.to);
    std::string text = Text(kTextProductSwitched);
    // The first %s gets the old product's name and the next one the new product's. For example,
    // "Moved from %s to %s" with A and B gives "Moved from A to B". Extra names are dropped when
    // the text has fewer markers.
    for (const std::string* name : {&from, &to}) {
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, *name);
    }
    note->SetTitle(text);
    note->SetVisible(true);
    TraceLog(2, "pages moved from device type %d to %d", change.from, change.to);
}

namespace {

// A HID release number (binary-coded decimal) as the tiles show it: 0x0105 -> "1.05".
std::string ReleaseText(uint32_t release) {
    char text[16];
    // Each byte is printed in hex, which for binary-coded decimal reads as decimal, and %02X keeps
    // the minor part's leading zero. For example, 0x0210 gives "2" and "10", so "2.10".
    std::snprintf(text, sizeof text, "%X.%02X", (release >> 8) & 0xFFu, release & 0xFFu);
    return text;
}

}  // namespace

void DeviceMainDlg::ShowSessionState(unsigned aspects) {
    if (session_ == nullptr || !UIReady())
        return;
    // The state is read once, so every control in this pass reflects the same snapshot.
    const session::DeviceState s = session_->State();
    const FrameFacts frame = FrameFactsOf(s);
    // The aspects bits limit each block to the parts of the state that changed.
    if (aspects & (session::kStateConnection | session::kStateDeviceList)) {
        if (MControl* state = GetControl(kIdDeviceState)) {
            state->SetTitle(Text(frame.connectionText));
            if (auto* shown = dynamic_cast<DUI::CDeviceState*>(state))
                shown->SetOnline(s.device_present);
        }
        if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
            // Every tile goes offline first and each listed device then sets its own state, so a
            // device missing from the list reads as offline.
            list->SetAllOffline();
            for (const session::ListedDevice& d : s.devices) {
                list->SetDeviceState(d.device_type, d.mode, d.online == link::kOnline);
                // The mouse the note says went away is back: the note would mislead now.
                if (d.device_type == shownSwitch_.from && d.online == link::kOnline)
                    ClearSwitchNote();
                // A release of 0 leaves the tile's version text as it was.
                if (d.release != 0)
                    list->SetDeviceVersion(d.device_type, ReleaseText(d.release));
            }
            // A device type of 0 selects no tile.
            if (s.device_type != 0)
                list->SelectType(s.device_type);
        }
    }
    if (aspects & session::kStateBattery) {
        if (auto* battery = GetControlAs<DUI::BatteryCtrl>(kIdBattery))
            battery->SetValue(s.battery_level);
    }
    if (aspects & (session::kStateBattery | session::kStateConnection))
        ShowTrayTip();
    if (aspects & session::kStateProfile)
        ShowProfileName();
    if (aspects & (session::kStateConnection | session::kStateDeviceList)) {
        // Without any mouse the home screen says how to connect one instead of the tiles,
        // or, when one is plugged in that this user may not open, how to let them.
        const bool noDevice = !frame.tilesShown;
        // The hint text is recomputed each time, because the access problem can appear or clear.
        GetControl(kIdNoDeviceText)->SetTitle(Text(NoDeviceHint()));
        for (int id : {kIdNoDeviceArea, kIdNoDeviceText})
            GetControl(id)->SetVisible(noDevice);
        for (int id : {kIdDeviceList, kIdDevicePrevious, kIdDeviceNext})
            GetControl(id)->SetVisible(!noDevice);
    }
    if (aspects & session::kStateConnection) {
        ShowLightingTab(session_->Description().lightingPageShown);
        // The view decides from the new facts whether the shown product changed without being
        // asked. The note is replaced only then, so an existing note otherwise stays.
        const UnaskedSwitch change = view_.OnSession(FactsOf(s));
        if (change.Happened())
            TellUnaskedSwitch(change);
        ShowView();
    }
    // Only built pages get the snapshot, together with the aspects bits.
    for (auto& [item, page] : devicePages_) {
        if (page->IsBuilt())
            page->Refresh(s, aspects);
    }
}

int DeviceMainDlg::NoDeviceHint() const {
    // A non-empty access problem from the session selects the access-denied text; otherwise the
    // connect hint is used.
    return session_ != nullptr && !session_->State().access_problem.empty() ? kTextAccessDenied
                                                                            : kTextConnectHint;
}

void DeviceMainDlg::ShowLightingTab(bool shown) {
    auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs);
    if (tabs == nullptr)
        return;
    tabs->SetItemVisible(kLightingItemIndex, shown);
    // When the lighting tab disappears while it is showing, the window moves to tab index 1, which
    // is Keys in kTabItems.
    if (!shown && currentPage_ == kItemLighting)
        SelectTab(1);
}

void DeviceMainDlg::OpenChosenDevice() {
    auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList);
    if (session_ == nullptr || list == nullptr)
        return;
    const int type = list->GetCurSelType();
    // A type of 0 or less means no tile is chosen.
    if (type <= 0)
        return;
    ClearSwitchNote();
    // Open at once when it is the product open now; else once the session has opened it.
    if (view_.ChooseTile(type))
        ShowView();
    // Once past the checks, the open job is posted every time, even for the product that is
    // already open.
    session_->PostJob(session::JobRequest::OpenDevice(type));
}

void DeviceMainDlg::ClearSwitchNote() {
    TellUnaskedSwitch(UnaskedSwitch{});
}

void DeviceMainDlg::SelectTab(int index) {
    auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs);
    // index is a tab position, not an item id. Indexes out of range are ignored.
    if (!tabs || index < 0 || index >= tabs->GetItemCount())
        return;
    const int item = tabs->GetItemId(index);
    if (item == kItemHome) {
        ClearSwitchNote();
        view_.ChooseHome();
    } else {
        // The tab chosen is the page shown, not a newly opened product's first page.
        view_.ChoosePage();
        // Recording these before ShowView stops ShowView from treating the pages as newly opened
        // and resetting to the key page.
        pagesOnScreen_ = true;
        productOnScreen_ = view_.Product();
        currentPage_ = item;
    }
    ShowView();
}

void DeviceMainDlg::ShowView() {
    const bool pages = view_.PagesShown();
    // Pages newly opened (from home, or of another product) start on the key page.
    const bool opened = pages && (!pagesOnScreen_ || productOnScreen_ != view_.Product());
    if (opened || (pages && currentPage_ == kItemHome))
        currentPage_ = kItemKeys;
    // When pages are not shown, the current page is home.
    if (!pages)
        currentPage_ = kItemHome;
    pagesOnScreen_ = pages;
    productOnScreen_ = view_.Product();
    // The tab selection follows currentPage_, and SetCurSel is called only where it differs.
    if (auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs)) {
        for (int i = 0; i < tabs->GetItemCount(); ++i) {
            if (tabs->GetItemId(i) == currentPage_ && tabs->GetCurSel() != i)
                tabs->SetCurSel(i);
        }
    }
    ShowProductName();
    // The session reports often; a page is shown again only when the view changed.
    const ScreenShown screen{pages, view_.Product(), view_.SettingsShown(), currentPage_};
    // The screen key is pages, product, settings and current page. A repeat of the last key stops
    // here, before any page is hidden or shown.
    if (screen == screenShown_)
        return;
    screenShown_ = screen;
    if (view_.SettingsShown()) {
        ShowSettingsPage();
        return;
    }
    if (settingsPage_ && settingsPage_->IsShown())
        settingsPage_->Hide();
    // The gear comes back whenever the settings page is not the one shown.
    GetControl(kIdSettings)->SetVisible(true);
    ShowPageOfItem(currentPage_);
}

void DeviceMainDlg::ShowPageOfItem(int item) {
    // The home layout is visible only for kItemHome, and every other device page is hidden before
    // the chosen one is shown, so two pages never overlap.
    GetControl(kIdPageHome)->SetVisible(item == kItemHome);
    for (auto& [pageItem, page] : devicePages_) {
        if (pageItem != item)
            page->Hide();
    }
    // The frame of an open device: tab strip, device state, battery, profile, reset.
    SetFrameShown(item != kItemHome);
    if (DevicePage* page = PageOfItem(item))
        page->Show();
}

void DeviceMainDlg::SetFrameShown(bool shown) {
    for (int id : {kIdDeviceArea, kIdTabBackground, kIdTabs, kIdProductName, kIdDeviceState, kIdProfile,
                   kIdFactoryReset, kIdBattery})
        GetControl(id)->SetVisible(shown);
}

void DeviceMainDlg::ShowSettingsPage() {
    // The settings page stands alone: no device frame, and its own return button in
    // place of the gear. The caption's other buttons stay.
    SetFrameShown(false);
    GetControl(kIdSettings)->SetVisible(false);
    // The page of the current tab goes too, so the settings page never shows over it.
    GetControl(kIdPageHome)->SetVisible(false);
    for (auto& [item, page] : devicePages_)
        page->Hide();
    // Whether the tray option is available is checked each time the page opens: the tray icon must
    // be present and trayProbe_ must agree.
    settingsPage_->SetTrayAvailable(tray_.IsPresent() && trayProbe_());
    // Show is called only when the page is not already shown.
    if (!settingsPage_->IsShown())
        settingsPage_->Show();
}

void DeviceMainDlg::LeaveSettingsPage() {
    // This does nothing unless settings are showing, so Escape on other screens changes nothing.
    if (!view_.SettingsShown())
        return;
    view_.LeaveSettings();
    ShowView();
}

void DeviceMainDlg::ClosePopups() {
    DUI::Popups::EndAll();
    // Shared popups close first, then those of each built page.
    for (DUI::Page* page : pages_) {
        if (page->IsBuilt())
            page->ClosePopups();
    }
}

void DeviceMainDlg::ShowStoreNotices() {
    for (const std::string& notice : jobResults_->TakeNotices()) {
        // Each distinct notice text is shown at most once for the window's lifetime, because
        // shownStoreNotices_ remembers the texts. Empty notices are dropped.
        if (notice.empty() || !shownStoreNotices_.insert(notice).second)
            continue;  // told once
        ShowMessageText(this, GetText(kTextNotice), platform::AsSentence(notice), kMessageOneButton);
    }
}

void DeviceMainDlg::TakeJobResults() {
    // Result by result, services_ sees each result first, then each built page.
    for (const session::JobResult& result : jobResults_->TakeAll()) {
        services_.OnJobFinished(result);
        for (auto& [item, page] : devicePages_) {
            if (page->IsBuilt())
                page->OnJobFinished(result);
        }
    }
}

bool DeviceMainDlg::RoutePageMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam,
                                     intptr_t& result) {
    // The first built page that handles the message wins, and result then holds its return value.
    for (DUI::Page* page : pages_) {
        if (page->IsBuilt() && page->OnWindowMessage(message, wParam, lParam, result))
            return true;
    }
    return false;
}

void DeviceMainDlg::ToggleMaximize() {
    ShowWindow(IsMaximized() ? DUI::kSwRestore : DUI::kSwMaximize);
    // The image is updated right away, not only through UISize.
    UpdateMaximizeImage();
}

void DeviceMainDlg::CloseByRule() {
    // An exit mode of 1 in the app registry means closing keeps the program running. Any other
    // value ends the application.
    if (ReadAppRegInt(kRegExitMode) == 1) {
        if (tray_.IsPresent() && trayProbe_()) {
            ShowWindow(DUI::kSwHide);  // the tray icon stays: the way back
        } else {
            // No tray on this desktop: a hidden window could not come back. It goes to
            // the task bar instead and keeps running, as the user asked.
            TraceLog(2, "no system tray: close minimises instead of hiding");
            ShowWindow(DUI::kSwMinimize);
        }
        return;
    }
    EndApplication();
}

void DeviceMainDlg::EndApplication() {
    // When endGuard_ returns false, the end is put off: endDeferred_ is set, a tray notice
    // explains why, and kMsgEndAllowed tries again later.
    if (endGuard_ && !endGuard_()) {
        TraceLog(2, "application end deferred until the firmware transfer is over");
        endDeferred_ = true;
        tray_.ShowNotice(Text(kTextFirmwareUpdating), Text(kTextFirmwareKeepConnected));
        return;
    }
    endDeferred_ = false;
    TraceLog(2, "application ends");
    // The tray icon is removed and endRequested_ is set before the tray menu closes and the end
    // handler runs.
    tray_.Remove();
    endRequested_ = true;
    if (trayMenu_)
        trayMenu_->Close();
    // An end handler, when one is set, takes the place of EndModal.
    if (endHandler_) {
        endHandler_();
        return;
    }
    // Dialogs running modally above the window end as cancelled, then the window's own run.
    EndModal(0);
}

void DeviceMainDlg::ShowAboutBox() {
    AboutInfo info;
    info.websiteUrl = websiteUrl_;
    // The firmware version is filled only while a device is present; otherwise AboutInfo keeps its
    // default.
    if (session_ != nullptr && session_->State().device_present)
        info.firmwareVersion = session_->State().firmware_version;
    ShowAbout(this, info);
}

void DeviceMainDlg::BringForward() {
    TraceLog(2, "main window brought forward");
    // The window is restored from hidden or minimised before it is raised and activated.
    ShowWindow(DUI::kSwShowNormal);
    if (QWidget* window = GetSafeHwnd()) {
        window->raise();
        window->activateWindow();
    }
}

void DeviceMainDlg::OpenTrayMenu() {
    // Each right click builds a fresh menu at the cursor, replacing the previous one.
    trayMenu_ = std::make_unique<DUI::MenuWnd>();
    trayMenu_->Create(this, QCursor::pos(), DUI::kWmCommand, 120);
    // The profiles of the open mouse, the active one marked, to switch without the window.
    trayProfiles_.clear();
    const ProfileId active = session_ ? session_->State().profile : 0;
    if (active != 0) {
        const ProfileDialogModel profiles(services_.Store(), active);
        constexpr int kFirst = kMsgCommandProfileFirst;
        constexpr int kEnd = kMsgCommandProfileEnd;
        for (const ProfileItem& item : profiles.Items()) {
            const int command = kFirst + static_cast<int>(trayProfiles_.size());
            if (command >= kEnd)
                break;
            // The active profile gets a check-mark prefix and the others four spaces.
            trayMenu_->AddMenu((item.profile == active ? "✓ " : "    ") + item.shown, command);
            trayProfiles_.push_back(item.profile);
        }
        // A separator (empty text, id -1) is added only when profiles were listed.
        if (!trayProfiles_.empty())
            trayMenu_->AddMenu({}, -1);
    }
    trayMenu_->AddMenu(Text(kTextExit), kMsgCommandExit);
    trayMenu_->Show();
}

void DeviceMainDlg::SwitchProfileFromTray(intptr_t command) {
    const size_t index = static_cast<size_t>(command - kMsgCommandProfileFirst);
    // The index check ignores commands beyond the list built by the last OpenTrayMenu.
    if (index < trayProfiles_.size())
        ProfileActions(services_).Select(trayProfiles_[index]);
}

void DeviceMainDlg::ShowTrayTip() {
    if (!tray_.IsPresent())
        return;
    const session::DeviceState s = session_ ? session_->State() : session::DeviceState();
    // The tip's lines are the product name (or the device name), then the battery line when the
    // level is above 0, then the profile line. An open mouse at battery 80 with a named profile
    // therefore gives three lines.
    std::string name = s.device_open ? ProductName(s.device_type) : std::string();
    std::string tip = name.empty() ? DUI::Manager::GetDeviceName() : name;
    if (s.device_open && s.battery_level > 0) {
        tip += "\n" + desktop::FillNoticeText(Text(kTextTrayBattery), {}, s.battery_level);
    }
    SettingsDatabase* store = services_.Store();
    if (s.device_open && s.profile != 0 && store != nullptr) {
        const std::string profile = DisplayProfileName(store->ReadProfileName(s.profile), Text(kTextProfile));
        tip += "\n" + desktop::FillNoticeText(Text(kTextTrayProfile), profile, 0);
    }
    tray_.SetTip(tip);
}

intptr_t DeviceMainDlg::OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) {
    switch (message) {
        case DUI::kWmCommand: {
            // The id comes in wParam from the desktop and in lParam from our menus.
            const intptr_t command = wParam ? wParam : lParam;
            if (command == kMsgCommandExit)
                EndApplication();
            if (command == kMsgCommandAbout)
                ShowAboutBox();
            if (command >= kMsgCommandProfileFirst && command < kMsgCommandProfileEnd)
                SwitchProfileFromTray(command);
            return 0;
        }
        case kMsgTray:
            // A left press or double-click brings the window forward, a right release opens the
            // menu, and other mouse messages are ignored.
            if (lParam == kTrayLeftDown || lParam == kTrayLeftDoubleClick)
                BringForward();
            if (lParam == kTrayRightUp)
                OpenTrayMenu();
            return 0;
        case kMsgOutside:
            if (lParam == kMsgOutsideQuit)
                EndApplication();
            return 0;
        case kMsgBringForward:
            BringForward();
            return 0;
        case kMsgEndAllowed:
            // Only an end that was put off is retried; otherwise the message is ignored.
            if (endDeferred_)
                EndApplication();
            return 0;
        case kMsgSessionChanged:
            ShowSessionState(static_cast<unsigned>(lParam));
            return 0;
        case kMsgDeviceUnavailable:
            ShowMessage(this, kTextMouseNotConnected, kTextConnectHint, kMessageOneButton);
            return 0;
        case kMsgJobFinished:
            TakeJobResults();
            return 0;
        case kMsgStoreNotice:
            ShowStoreNotices();
            return 0;
        case kMsgClosePopups:
            ClosePopups();
            return 0;
        case kMsgProfileAction:
            RunProfileAction(*this, services_, wParam, lParam);
            ShowProfileName();  // an import may bring the active profile a new name
            return 0;
        case kMsgLanguage:
            RefreshTexts();
            // The texts are refreshed here, then the base class also handles the language message.
            return MDialog::OnWindowMessage(message, wParam, lParam);
        default: {
            // Any other message goes to the update handler, then to the built pages, then to the
            // base class.
            if (updates_ && updates_->OnWindowMessage(message, wParam, lParam))
                return 0;
            intptr_t result = 0;
            if (RoutePageMessage(message, wParam, lParam, result))
                return result;
            return MDialog::OnWindowMessage(message, wParam, lParam);
        }
    }
}

int DeviceMainDlg::OnNcActivate(bool) {
    return 0;
}

void DeviceMainDlg::OnClose() {
    // The window's own close follows the same exit-mode rule as the close button.
    CloseByRule();
}

bool DeviceMainDlg::OnKeyDown(int key, int) {
    // Only Escape is handled here; every other key is passed on.
    if (key != Qt::Key_Escape)
        return false;
    LeaveSettingsPage();
    return true;  // used either way: the main window does not cancel
}

void DeviceMainDlg::DestroyWindow() {
    // The update handler, the tray icon and the tray menu go first, then services_, and last the
    // base class destroys the window.
    updates_.reset();
    tray_.Remove();
    trayMenu_.reset();
    services_.Destroy();
    MDialog::DestroyWindow();
}

}  // namespace whisker::ui
