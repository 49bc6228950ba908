#pragma once

#include "ui/pages/common/DevicePage.h"
#include "ui/pages/settings/DeviceInfoModel.h"

// The device information page: the firmware version of the mouse (over the cable) or of
// the receiver, their update buttons, and the factory reset (also the frame's reset
// button, which this page answers).
namespace whisker::ui {

class DeviceInfoPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{248, 272};
    static constexpr int kIdFirmwareUpdate = 248;
    static constexpr int kIdDriverUpdate = 249;
    static constexpr int kIdFactoryReset = 250;
    static constexpr int kIdTitle = 251;
    static constexpr int kIdFirmwareArea = 252;
    static constexpr int kIdDriverArea = 253;
    static constexpr int kIdResetArea = 254;
    static constexpr int kIdFirmwareLine = 255;
    static constexpr int kIdDriverLine = 256;
    static constexpr int kIdResetCaption = 257;
    static constexpr int kIdFirmwareStatus = 258;
    static constexpr int kIdDriverStatus = 259;

    // `layoutId`: the window's layout area the page lives in; `resetButtonId`: the frame's
    // factory reset button, which this page answers.
    DeviceInfoPage(DUI::MDialog& window, PageServices& services, int layoutId, int resetButtonId)
        : DevicePage(window, services, layoutId, kIds), resetButtonId_(resetButtonId) {}

    // The update client's firmware check; until one is installed the update buttons say
    // that no update address is configured.
    void SetFirmwareUpdate(FirmwareUpdateCheck check) { firmwareUpdate_ = std::move(check); }
    // The update client's word on a version (the text under it), in the theme's error
    // colour when the check failed.
    void SetFirmwareStatus(const std::string& text, bool failed = false);

    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void Refresh(const session::DeviceState& state, unsigned aspects) override;
    void RefreshTexts() override;

protected:
    bool OwnsExtraId(int id) const override { return id == resetButtonId_; }

private:
    void Build() override;
    void OnShown() override;
    void ShowVersions(const session::DeviceState& state);
    void UpdateFirmware(int titleText);

    int resetButtonId_;
    FirmwareUpdateCheck firmwareUpdate_;
    std::string firmwareStatus_;
    bool firmwareFailed_ = false;
};

}  // namespace whisker::ui
