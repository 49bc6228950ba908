/*
 * Builds the About box, a frameless tool window over a parent holding a close button, the logo,
 * the device name and four centred grey lines for software version, firmware version, website and
 * support addresses. ShowAbout makes it on the stack, Create opens and centres the window, InitUI
 * places the controls through AddLine, and Run blocks until OnMessage ends it with DoOK, after
 * which ShowAbout destroys the window.
 */
#include "ui/dialogs/AboutDlg.h"

#include <cstdio>
#include <utility>

#include "WhiskerVersion.h"
#include "app/TextTable.h"
#include "ui/toolkit/MControl.h"
#include "ui/toolkit/Manager.h"

namespace whisker::ui {

namespace {

constexpr int kTextSupport = 2;
constexpr int kTextWebsite = 3;
constexpr int kTextClose = 5;
constexpr int kTextFirmwareVersion = 16;
constexpr int kTextSoftwareVersion = 17;
constexpr int kTextAbout = 673;
constexpr uint32_t kGrey = 0xFF969696u;

// "<caption>: <address>", or the caption alone when the catalogue gives no address.
std::string LinkLine(int captionId, const std::string& url) {
    // An empty address leaves the caption alone, with no trailing colon.
    return url.empty() ? GetText(captionId) : GetText(captionId) + ": " + url;
}

}  // namespace

std::string FormatFirmwareLine(int firmwareVersion) {
    char buffer[16];
    // The unsigned cast prints the int's bit pattern in lowercase hex; 16 bytes hold the longest
    // such text, eight digits plus the terminator.
    std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(firmwareVersion));
    const std::string hex = buffer;
    // The last two digits are the minor number. One digit alone stands for both, so that
    // no mouse reads v0.0; longer numbers keep all their leading digits.
    const std::string minor = hex.size() < 2 ? hex : hex.substr(hex.size() - 2);
    // Traced: 0x105 gives "105", so major "1" and minor "05" (v1.05); 0x12 gives "12", so v1.12;
    // 0x5 gives "5" for both, so v5.5; 0 gives v0.0.
    const std::string major = hex.size() <= 2 ? hex.substr(0, 1) : hex.substr(0, hex.size() - 2);
    return GetText(kTextFirmwareVersion) + ": v" + major + "." + minor;
}

AboutDlg::AboutDlg(AboutInfo info) : info_(std::move(info)) {}

bool AboutDlg::Create(DUI::MDialog* parent) {
    // On failure nothing else is set up, and ShowAbout returns without running the box.
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    // The prompt surface gives the frameless box an edge against the main window.
    LoadBKImage("bk_prompt.png");
    SetCaptionHeight(40);
    CenterWindow();
    return true;
}

void AboutDlg::InitUI(const QRect&) {
    DUI::MControl* close = CreateControl("CImageButton", kIdClose, QRect(462, 8, 30, 30), {});
    close->SetImage("sysbtn_close.png", 4);
    close->SetTooltip(GetText(kTextClose));
    // Its accessible name: "About Whisker".
    GetSafeHwnd()->setWindowTitle(
        QString::fromStdString(GetText(kTextAbout) + " " + DUI::Manager::GetDeviceName()));

    CreateControl("MPicture", kIdLogo, QRect(120, 44, 260, 40), {})->SetImage("logo.png");

    DUI::MControl* name = AddLine(kIdName, 96, 30, DUI::Manager::GetDeviceName());
    name->SetFont(20, true);
    name->SetTextColor(0xFFE8EBF1u);

    AddLine(kIdVersion, 134, 24, GetText(kTextSoftwareVersion) + ": " + kVersion);
    AddLine(kIdFirmware, 160, 24, FormatFirmwareLine(info_.firmwareVersion));
    AddLine(kIdWebsite, 206, 24, LinkLine(kTextWebsite, info_.websiteUrl));
    AddLine(kIdSupport, 256, 24, LinkLine(kTextSupport, info_.supportUrl));
}

DUI::MControl* AboutDlg::AddLine(int id, int top, int height, const std::string& text) {
    DUI::MControl* line = CreateControl("MText", id, QRect(20, top, 460, height), text);
    line->SetFont(14, false);
    line->SetTextColor(kGrey);
    line->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return line;
}

int AboutDlg::OnMessage(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    // Only a click on the close button is handled; returning 0 leaves every other notification
    // unhandled here.
    if (id == kIdClose && code == DUI::kNotifyClick) {
        DoOK();
        return 1;
    }
    return 0;
}

void ShowAbout(DUI::MDialog* parent, const AboutInfo& info) {
    AboutDlg box(info);
    if (!box.Create(parent))
        return;
    box.Run();
    // Run has returned, so the window is torn down before the dialog object leaves scope.
    box.DestroyWindow();
}

}  // namespace whisker::ui
