#pragma once

#include "ui/pages/common/DevicePage.h"

// The device information page: firmware and driver versions, firmware update and the
// factory reset (also the frame's reset button).
namespace whisker::ui {

class DeviceInfoPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{248, 272};

    // `layoutId`: the window's layout area the page lives in; `resetButtonId`: the frame's
    // factory reset button, which this page answers.
    DeviceInfoPage(DUI::MDialog& window, PageServices& services, int layoutId, int resetButtonId)
        : DevicePage(window, services, layoutId, kIds), resetButtonId_(resetButtonId) {}

protected:
    bool OwnsExtraId(int id) const override { return id == resetButtonId_; }

private:
    // The page's controls arrive with the page itself; until then it is an empty frame.
    void Build() override {}

    int resetButtonId_;
};

}  // namespace whisker::ui
