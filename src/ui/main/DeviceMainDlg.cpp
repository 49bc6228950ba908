#include "ui/main/DeviceMainDlg.h"

#include <algorithm>
#include <cstdio>

#include <QCursor>
#include <QDesktopServices>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

#include "WhiskerVersion.h"
#include "app/AppFolders.h"
#include "app/AppRegistry.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "platform/TraceLog.h"
#include "ui/dialogs/AboutDlg.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::ui {

namespace {

using DUI::MControl;

constexpr const char* kMaximizeImage = "sysbtn_maximize.png";
constexpr const char* kRestoreImage = "sysbtn_restore.png";
constexpr int kSystemButtonFrames = 4;

// The tab items: item id, title text, icon, page layout.
struct TabItem {
    int item;
    int text;
    const char* icon;
    int layout;
};
constexpr TabItem kTabItems[] = {
    {kItemHome, 71, "icon\\tab_home.png", kIdPageHome},
    {kItemKeys, 72, "icon\\tab_key.png", kIdPageKeys},
    {kItemPerformance, 73, "icon\\tab_dpi.png", kIdPagePerformance},
    {kItemMacro, 74, "icon\\tab_macro.png", kIdPageMacro},
    {kItemLighting, 75, "icon\\tab_light.png", kIdPageLighting},
    {kItemDevice, 76, "icon\\tab_set.png", kIdPageDeviceInfo},
};
constexpr int kLightingItemIndex = 4;

// The system buttons: id, image, tip text, rectangle.
struct SystemButton {
    int id;
    const char* image;
    int tip;
    QRect rect;
};
const SystemButton kSystemButtons[] = {
    {kIdSettings, "sysbtn_setting.png", 11, QRect(1112, 14, 40, 36)},
    {kIdMinimize, "sysbtn_min.png", 6, QRect(1156, 14, 40, 36)},
    {kIdMaximize, kMaximizeImage, 7, QRect(1200, 14, 40, 36)},
    {kIdClose, "sysbtn_close.png", 5, QRect(1244, 14, 40, 36)},
};

std::string Text(int id) {
    return GetText(id);
}

// The window and tray icon: the skin's icon file, or the drawn logo when it has none.
QIcon ApplicationIcon() {
    const std::string path = DUI::ResolveSkinPath("DeviceDriver.ico");
    if (!path.empty())
        return QIcon(QString::fromStdString(path));
    QIcon icon;
    for (int side : {16, 32, 64}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        DUI::paint::Picture(painter, QRectF(0, 0, side, side), "logo.png", 1.0);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

DeviceMainDlg::DeviceMainDlg() = default;

DeviceMainDlg::~DeviceMainDlg() {
    tray_.Remove();
}

int DeviceMainDlg::OnInitDialog() {
    MDialog::OnInitDialog();
    AddTrayIcon();
    const CatalogueContents catalogue = ReadCatalogue(GetModuleFolder());
    // The program's own version, the one `whisker --version` prints.
    softwareVersion_ = kVersion;
    if (catalogue.software)
        websiteUrl_ = catalogue.software->website_url;
    if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
        for (const ProductEntry& product : catalogue.products) {
            list->AddDevice(product.device_type, product.name, "device\\" + product.image);
        }
    }
    RefreshTexts();
    SetMTimer(10);
    return 1;
}

void DeviceMainDlg::AddTrayIcon() {
    const QIcon icon = ApplicationIcon();
    if (GetSafeHwnd())
        GetSafeHwnd()->setWindowIcon(icon);
    tray_.Add(icon, DUI::Manager::GetDeviceName(), [this](int mouseMessage) {
        // Handled like the desktop's callback message, after the click has returned.
        PostMessage(kMsgTray, 0, mouseMessage);
    });
}

void DeviceMainDlg::InitUI(const QRect&) {
    SetCaptionHeight(64);
    BuildCaption();
    BuildSidebar();
    BuildPages();
    BuildHome();
    SelectTab(0);
}

void DeviceMainDlg::BuildCaption() {
    CreateControl("MPicture", kIdBackground, QRect(0, 0, kDesignWidth, kDesignHeight), {})
        ->SetImage("main_bkg.png");
    CreateControl("MPicture", kIdCaptionStrip, QRect(0, 0, kDesignWidth, 64), {})
        ->SetImage("img_area_caption.png");
    CreateControl("MPicture", kIdCaptionStrip2, QRect(0, 756, kDesignWidth, 32), {})
        ->SetImage("img_area_caption.png");
    CreateControl("MPicture", kIdLogo, QRect(14, 22, 130, 20), {})->SetImage("logo.png");
    MControl* title = CreateControl("MText", kIdTitle, QRect(152, 14, 300, 36), {});
    title->SetFontName("黑体");
    title->SetFont(18, true);
    MControl* caption = CreateControl("MText", kIdCaptionLine, QRect(24, 756, 400, 32), {});
    caption->SetFont(12, false);
    caption->SetTextColor(0xFF8C95A6u);
    MControl* website = CreateControl("CTextButton", kIdWebsite, QRect(1000, 756, 276, 32), {});
    website->SetFont(12, false);
    website->SetTextColor(0xFF8C95A6u);
    website->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (const SystemButton& button : kSystemButtons) {
        CreateControl("CImageButton", button.id, button.rect, {})
            ->SetImage(button.image, kSystemButtonFrames);
    }
}

void DeviceMainDlg::BuildSidebar() {
    CreateControl("MPicture", kIdTabBackground, QRect(0, 64, 220, 692), {})->SetImage("img_tab_bkg.png");
    auto* tabs = static_cast<DUI::MTabCtrl*>(CreateControl("MTabCtrl", kIdTabs, QRect(15, 84, 190, 360), {}));
    tabs->SetImage("img_tabitem_bkg.png", 3);
    tabs->SetItemSize(190, 60);
    MControl* state = CreateControl("CDeviceState", kIdDeviceState, QRect(15, 556, 190, 44), {});
    state->SetImage("img_area.png");
    state->SetFont(13, false);
    auto* battery =
        static_cast<DUI::BatteryCtrl*>(CreateControl("BatteryCtrl", kIdBattery, QRect(24, 610, 172, 26), {}));
    battery->SetImages("icon\\icon_battery_bkg.png", "icon\\icon_batteryvalue.png", "icon\\icon_charge.png");
    auto* profile =
        static_cast<DUI::ButtonBase*>(CreateControl("CIconButton", kIdProfile, QRect(15, 646, 190, 44), {}));
    profile->SetIcon("icon\\icon_arrow_up.png");
    CreateControl("MButton", kIdFactoryReset, QRect(15, 700, 190, 40), {})->SetFont(13, false);
}

void DeviceMainDlg::BuildPages() {
    CreateControl("MPicture", kIdDeviceArea, QRect(236, 80, 1048, 660), {})->SetImage("img_area_bkg.png");
    auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs);
    CreateArea("MTabLayout", kIdPageHome, QRect(0, 64, kDesignWidth, 692), {});
    for (int id : {kIdPageKeys, kIdPageKeyFunction, kIdPagePerformance, kIdPageMacro, kIdPageLighting,
                   kIdPageDeviceInfo, kIdPageSettings}) {
        CreateArea("MTabLayout", id, QRect(236, 80, 1048, 660), {})->SetVisible(false);
    }
    for (const TabItem& item : kTabItems)
        tabs->AddItem(item.item, {}, item.icon, GetControl(item.layout));
    tabs->SetItemVisible(kLightingItemIndex, true);
}

void DeviceMainDlg::BuildHome() {
    MControl* home = GetControl(kIdPageHome);
    auto* list = static_cast<DUI::CDeviceList*>(
        CreateControl("CDeviceList", kIdDeviceList, QRect(100, 150, 1100, 440), {}, home));
    list->SetImage("area_device.png");
    CreateControl("MPicture", kIdNoDeviceArea, QRect(350, 260, 600, 200), {}, home)
        ->SetImage("img_area3.png");
    GetControl(kIdNoDeviceArea)->SetVisible(false);
    MControl* hint = CreateControl("MText", kIdNoDeviceText, QRect(380, 300, 540, 120), {}, home);
    hint->SetAlignment(Qt::AlignCenter);
    hint->SetVisible(false);
    CreateControl("CImageButton", kIdDevicePrevious, QRect(40, 340, 44, 64), {}, home)
        ->SetImage("img_btn_pre.png", 4);
    CreateControl("CImageButton", kIdDeviceNext, QRect(1216, 340, 44, 64), {}, home)
        ->SetImage("img_btn_next.png", 4);
}

void DeviceMainDlg::RefreshTexts() {
    auto set = [this](int id, const std::string& text) {
        if (MControl* control = GetControl(id))
            control->SetTitle(text);
    };
    set(kIdTitle, Text(1));
    set(kIdCaptionLine, softwareVersion_.empty() ? std::string() : Text(17) + ": v" + softwareVersion_);
    set(kIdWebsite, Text(2));
    set(kIdDeviceState, Text(50));
    set(kIdProfile, Text(61));
    set(kIdFactoryReset, Text(558));
    set(kIdNoDeviceText, Text(56));
    for (const SystemButton& button : kSystemButtons) {
        if (MControl* control = GetControl(button.id))
            control->SetTooltip(Text(button.tip));
    }
    if (MControl* previous = GetControl(kIdDevicePrevious))
        previous->SetTooltip(Text(85));
    if (MControl* next = GetControl(kIdDeviceNext))
        next->SetTooltip(Text(86));
    if (auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs)) {
        for (int i = 0; i < tabs->GetItemCount(); ++i)
            tabs->SetItemTitle(i, Text(kTabItems[i].text));
    }
    if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
        list->SetStateTexts(Text(50), Text(51), Text(52));
        list->SetVersionCaption(Text(15));
    }
    if (QWidget* window = GetSafeHwnd())
        window->setWindowTitle(QString::fromStdString(DUI::Manager::GetDeviceName()));
}

void DeviceMainDlg::UISize(const QRect& client) {
    if (!UIReady())
        return;
    UpdateMaximizeImage();
    MDialog::UISize(client);
}

void DeviceMainDlg::UpdateMaximizeImage() {
    if (MControl* maximize = GetControl(kIdMaximize)) {
        const char* image = IsMaximized() ? kRestoreImage : kMaximizeImage;
        if (maximize->GetImageName() != image)
            maximize->SetImage(image, kSystemButtonFrames);
    }
}

int DeviceMainDlg::OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    if (id == kIdTabs) {
        SelectTab(static_cast<int>(wParam));
        return 1;
    }
    if (code != DUI::kNotifyClick)
        return 0;
    switch (id) {
        case kIdWebsite:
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
            ShowSettingsPage();
            return 1;
        case kIdMaximize:
            ToggleMaximize();
            return 1;
        case kIdDeviceList:
            OpenChosenDevice();
            return 1;
        case kIdDevicePrevious:
        case kIdDeviceNext:
            if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList))
                list->SetCurSel(-1);
            return 1;
        default:
            return 0;
    }
}

namespace {

// A HID release number (binary-coded decimal) as the tiles show it: 0x0105 -> "1.05".
std::string ReleaseText(uint32_t release) {
    char text[16];
    std::snprintf(text, sizeof text, "%X.%02X", (release >> 8) & 0xFFu, release & 0xFFu);
    return text;
}

}  // namespace

void DeviceMainDlg::ShowSessionState(unsigned aspects) {
    if (session_ == nullptr || !UIReady())
        return;
    const session::DeviceState s = session_->State();
    if (aspects & (session::kStateConnection | session::kStateDeviceList)) {
        if (MControl* state = GetControl(kIdDeviceState)) {
            state->SetTitle(Text(s.title_text));
            if (auto* shown = dynamic_cast<DUI::CDeviceState*>(state))
                shown->SetOnline(s.device_present);
        }
        if (auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList)) {
            list->SetAllOffline();
            for (const session::ListedDevice& d : s.devices) {
                list->SetDeviceState(d.device_type, d.mode, d.online == link::kOnline);
                if (d.release != 0)
                    list->SetDeviceVersion(d.device_type, ReleaseText(d.release));
            }
            if (s.device_type != 0)
                list->SelectType(s.device_type);
        }
    }
    if (aspects & session::kStateBattery) {
        if (auto* battery = GetControlAs<DUI::BatteryCtrl>(kIdBattery))
            battery->SetValue(s.battery_level);
    }
    if ((aspects & session::kStateProfile) && GetControl(kIdProfile))
        GetControl(kIdProfile)->SetTitle(s.profile_name.empty() ? Text(61) : s.profile_name);
    if (aspects & session::kStateView) {
        // Without any mouse the home screen says how to connect one instead of the tiles.
        const bool noDevice = s.view == session::SessionView::kHome;
        for (int id : {kIdNoDeviceArea, kIdNoDeviceText})
            GetControl(id)->SetVisible(noDevice);
        for (int id : {kIdDeviceList, kIdDevicePrevious, kIdDeviceNext})
            GetControl(id)->SetVisible(!noDevice);
        if (s.view != shownView_) {
            shownView_ = s.view;
            const bool pages = s.view == session::SessionView::kDevicePages;
            if (pages) {
                // The frame of an open device: tab strip, device state, profile, reset.
                for (int id :
                     {kIdTabs, kIdTabBackground, kIdDeviceArea, kIdDeviceState, kIdProfile, kIdFactoryReset})
                    GetControl(id)->SetVisible(true);
            }
            // The device pages open on the key page; the home screen shows the tiles.
            SelectTab(pages ? 1 : 0);
        }
    }
}

void DeviceMainDlg::OpenChosenDevice() {
    auto* list = GetControlAs<DUI::CDeviceList>(kIdDeviceList);
    if (session_ == nullptr || list == nullptr)
        return;
    const int type = list->GetCurSelType();
    if (type > 0)
        session_->PostJob(session::JobRequest::OpenDevice(type));
}

void DeviceMainDlg::SelectTab(int index) {
    auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs);
    if (!tabs || index < 0 || index >= tabs->GetItemCount())
        return;
    if (tabs->GetCurSel() != index)
        tabs->SetCurSel(index);
    MControl* settings = GetControl(kIdPageSettings);
    if (settings && settings->IsVisible()) {
        settings->SetVisible(false);
        for (int id : {kIdClose, kIdMinimize, kIdSettings, kIdMaximize})
            GetControl(id)->SetVisible(true);
    }
    const int previous = currentPage_;
    currentPage_ = tabs->GetItemId(index);
    if (previous == kItemHome && currentPage_ != kItemHome)
        GetControl(kIdDeviceArea)->SetVisible(true);
    GetControl(kIdBattery)->SetVisible(true);
    if (currentPage_ == kItemHome) {
        for (int id : {kIdDeviceArea, kIdTabBackground, kIdTabs, kIdDeviceState, kIdProfile, kIdFactoryReset,
                       kIdBattery}) {
            GetControl(id)->SetVisible(false);
        }
    }
}

void DeviceMainDlg::ShowSettingsPage() {
    for (int id : {kIdTabs, kIdTabBackground, kIdDeviceArea, kIdBattery, kIdSettings, kIdMaximize}) {
        GetControl(id)->SetVisible(false);
    }
    // The page of the current tab goes too, so the settings page never shows over it.
    for (const TabItem& item : kTabItems)
        GetControl(item.layout)->SetVisible(false);
    GetControl(kIdPageSettings)->SetVisible(true);
}

void DeviceMainDlg::ToggleMaximize() {
    ShowWindow(IsMaximized() ? DUI::kSwRestore : DUI::kSwMaximize);
    UpdateMaximizeImage();
}

void DeviceMainDlg::CloseByRule() {
    if (ReadAppRegInt(kRegExitMode) == 1) {
        ShowWindow(DUI::kSwHide);  // the tray icon stays: the way back
        return;
    }
    EndApplication();
}

void DeviceMainDlg::EndApplication() {
    if (endGuard_ && !endGuard_()) {
        TraceLog(2, "application end deferred until the firmware transfer is over");
        endDeferred_ = true;
        tray_.ShowNotice(Text(592), Text(596));
        return;
    }
    endDeferred_ = false;
    TraceLog(2, "application ends");
    tray_.Remove();
    endRequested_ = true;
    if (trayMenu_)
        trayMenu_->Close();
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
    if (session_ != nullptr && session_->State().device_present)
        info.firmwareVersion = session_->State().firmware_version;
    ShowAbout(this, info);
}

void DeviceMainDlg::BringForward() {
    TraceLog(2, "main window brought forward");
    ShowWindow(DUI::kSwShowNormal);
    if (QWidget* window = GetSafeHwnd()) {
        window->raise();
        window->activateWindow();
    }
}

void DeviceMainDlg::OpenTrayMenu() {
    trayMenu_ = std::make_unique<DUI::MenuWnd>();
    trayMenu_->Create(this, QCursor::pos(), DUI::kWmCommand, 120);
    trayMenu_->AddMenu(Text(12), kMsgCommandExit);
    trayMenu_->Show();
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
            return 0;
        }
        case kMsgTray:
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
            if (endDeferred_)
                EndApplication();
            return 0;
        case kMsgSessionChanged:
            ShowSessionState(static_cast<unsigned>(lParam));
            return 0;
        case kMsgDeviceMessage:
            ShowMessage(this, static_cast<int>(wParam), static_cast<int>(lParam), 0);
            return 0;
        case kMsgLanguage:
            RefreshTexts();
            return MDialog::OnWindowMessage(message, wParam, lParam);
        default:
            return MDialog::OnWindowMessage(message, wParam, lParam);
    }
}

int DeviceMainDlg::OnNcActivate(bool) {
    return 0;
}

void DeviceMainDlg::OnClose() {
    CloseByRule();
}

bool DeviceMainDlg::OnKeyDown(int key, int) {
    if (key != Qt::Key_Escape)
        return false;
    MControl* settings = GetControl(kIdPageSettings);
    if (settings && settings->IsVisible()) {
        auto* tabs = GetControlAs<DUI::MTabCtrl>(kIdTabs);
        SelectTab(tabs ? std::max(0, tabs->GetCurSel()) : 0);
        if (currentPage_ != kItemHome) {
            for (int id : {kIdTabs, kIdTabBackground})
                GetControl(id)->SetVisible(true);
        }
    }
    return true;  // used either way: the main window does not cancel
}

void DeviceMainDlg::DestroyWindow() {
    tray_.Remove();
    trayMenu_.reset();
    MDialog::DestroyWindow();
}

}  // namespace whisker::ui
