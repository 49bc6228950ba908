/*
 * Builds and drives the device information page: three panels, for firmware, driver (receiver) and
 * factory reset, each with a caption and a button, plus a status line in the first two.
 * ShowVersions turns the session state into lines through VersionLinesOf and enables only the
 * update button of the connection in use. It runs when the page is shown, on state changes that
 * touch versions, the device list or the connection, after texts are refreshed and after a new
 * status arrives. Clicks on the page's reset button or on the frame's reset button go to
 * RequestFactoryReset. The update buttons run the installed firmware check or say that no update
 * address is configured.
 */
#include "ui/pages/settings/DeviceInfoPage.h"

#include "app/TextTable.h"
#include "session/SessionEvents.h"
#include "ui/pages/settings/AppSettingsModel.h"
#include "ui/pages/settings/SettingsTexts.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace texts = settings_texts;

namespace {

// ARGB colour of a status that did not fail; the failure colour comes from the theme.
constexpr uint32_t kStatusGreen = 0xFF34D399u;

uint32_t StatusColour(bool failed) {
    return failed ? DUI::theme::ToArgb(DUI::theme::Danger()) : kStatusGreen;
}
// Refresh ignores state changes outside these aspects, because none of them changes the version
// lines.
constexpr unsigned kVersionAspects =
    session::kStateVersions | session::kStateDeviceList | session::kStateConnection;

// The three panels side by side: firmware, driver (receiver), factory reset.
constexpr int kPanelTop = 110;
constexpr int kPanelWidth = 300;
constexpr int kPanelHeight = 300;
constexpr int kPanelLeft[] = {40, 374, 708};

// Returns a rectangle inside a panel with 20 px margins on both sides, with `top` measured from
// the panel's top. Example: panel 1, top 40 gives x 394, y 150, width 260.
QRect InPanel(int panel, int top, int height) {
    return QRect(kPanelLeft[panel] + 20, kPanelTop + top, kPanelWidth - 40, height);
}

}  // namespace

void DeviceInfoPage::Build() {
    using DUI::MButton;
    using DUI::MText;
    // Controls are created first and their texts are filled in by the RefreshTexts call at the
    // end, so every GetControl lookup there finds its control.
    Create<MText>(kIdTitle, QRect(40, 30, 600, 40))->SetFont(18, true);
    const int areas[] = {kIdFirmwareArea, kIdDriverArea, kIdResetArea};
    for (int panel = 0; panel < 3; ++panel)
        Create<DUI::CArea>(areas[panel], QRect(kPanelLeft[panel], kPanelTop, kPanelWidth, kPanelHeight),
                           true);
    const int captions[] = {kIdFirmwareLine, kIdDriverLine, kIdResetCaption};
    for (int panel = 0; panel < 3; ++panel) {
        auto* caption = Create<MText>(captions[panel], InPanel(panel, 40, 60));
        caption->SetFont(16, true);
        caption->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    for (int id : {kIdFirmwareStatus, kIdDriverStatus}) {
        // The firmware status sits in panel 0 and the driver status in panel 1, 110 px below the
        // panel top.
        auto* status = Create<MText>(id, InPanel(id == kIdFirmwareStatus ? 0 : 1, 110, 60));
        // Uses the stored flag, so a failure status set before Build keeps the error colour.
        status->SetTextColor(StatusColour(firmwareFailed_));
        status->SetFont(13, false);
        status->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    }
    // Buttons are placed 60 px in from each side of the panel and 196 px down. For panel 0 that is
    // x 100 to 280, y 306.
    const int buttons[] = {kIdFirmwareUpdate, kIdDriverUpdate, kIdFactoryReset};
    // Inside the circle: narrower than the texts above.
    for (int panel = 0; panel < 3; ++panel)
        Create<MButton>(buttons[panel], QRect(kPanelLeft[panel] + 60, kPanelTop + 196, kPanelWidth - 120, 44),
                        MButton::Look::Outline);
    RefreshTexts();
}

void DeviceInfoPage::OnShown() {
    ShowVersions(Services().State());
}

void DeviceInfoPage::Refresh(const session::DeviceState& state, unsigned aspects) {
    if (aspects & kVersionAspects)
        ShowVersions(state);
}

void DeviceInfoPage::ShowVersions(const session::DeviceState& state) {
    // Refresh and SetFirmwareStatus can arrive before Build; with no controls yet there is nothing
    // to write.
    if (!IsBuilt())
        return;
    const DeviceVersionLines lines =
        VersionLinesOf(state, GetText(texts::kFirmwareVersion), GetText(texts::kDriverVersion));
    auto set = [this](int id, const std::string& text) {
        if (DUI::MControl* control = Window().GetControl(id))
            control->SetTitle(text);
    };
    auto enable = [this](int id, bool enabled) {
        if (DUI::MControl* control = Window().GetControl(id))
            control->SetEnabled(enabled);
    };
    set(kIdFirmwareLine, lines.firmware);
    set(kIdDriverLine, lines.driver);
    set(kIdFirmwareStatus, lines.firmwareUpdate ? firmwareStatus_ : std::string());
    set(kIdDriverStatus, lines.driverUpdate ? firmwareStatus_ : std::string());
    // With no mouse both buttons are disabled; otherwise only the button of the connection in use
    // is enabled.
    enable(kIdFirmwareUpdate, lines.firmwareUpdate);
    enable(kIdDriverUpdate, lines.driverUpdate);
}

// The text is kept in a member so that later ShowVersions calls can place it. Both status lines
// are recoloured, and ShowVersions then shows the text only under the connection in use.
void DeviceInfoPage::SetFirmwareStatus(const std::string& text, bool failed) {
    firmwareStatus_ = text;
    firmwareFailed_ = failed;
    for (int id : {kIdFirmwareStatus, kIdDriverStatus}) {
        if (DUI::MControl* status = Window().GetControl(id))
            status->SetTextColor(StatusColour(failed));
    }
    ShowVersions(Services().State());
}

void DeviceInfoPage::RefreshTexts() {
    auto set = [this](int id, int text) {
        if (DUI::MControl* control = Window().GetControl(id))
            control->SetTitle(GetText(text));
    };
    set(kIdTitle, texts::kDeviceInfoTitle);
    set(kIdResetCaption, texts::kFactoryReset);
    set(kIdFirmwareUpdate, texts::kUpdate);
    set(kIdDriverUpdate, texts::kUpdate);
    set(kIdFactoryReset, texts::kFactoryReset);
    // Two buttons say "Update": the tip tells a screen reader which.
    for (auto [id, text] : {std::pair<int, int>{kIdFirmwareUpdate, texts::kFirmwareVersion},
                            std::pair<int, int>{kIdDriverUpdate, texts::kDriverVersion}}) {
        if (DUI::MControl* control = Window().GetControl(id))
            control->SetTooltip(GetText(text));
    }
    // The version captions are language texts, so the lines are rebuilt after a language change.
    ShowVersions(Services().State());
}

// `titleText` is the prompt's title, taken from the button that was clicked.
void DeviceInfoPage::UpdateFirmware(int titleText) {
    if (firmwareUpdate_) {
        firmwareUpdate_();
        return;
    }
    Services().Ask(titleText, texts::kNoUpdateAddress, AskButtons::kOk);
}

// Only clicks are handled; 1 means the id was answered. The frame's reset button (resetButtonId_)
// is answered the same way as the page's own reset button.
int DeviceInfoPage::OnNotify(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    if (code != DUI::kNotifyClick)
        return 0;
    if (id == kIdFactoryReset || id == resetButtonId_) {
        RequestFactoryReset(Services());
        return 1;
    }
    if (id == kIdFirmwareUpdate || id == kIdDriverUpdate) {
        UpdateFirmware(id == kIdFirmwareUpdate ? texts::kFirmwareVersion : texts::kDriverVersion);
        return 1;
    }
    return 0;
}

}  // namespace whisker::ui
