#pragma once

#include "ui/pages/common/DevicePage.h"

// The performance page: DPI stages, report rate, lift-off distance, sensor and power options.
namespace whisker::ui {

class PerformancePage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{115, 149};

    // `layoutId`: the window's layout area the page lives in.
    PerformancePage(DUI::MDialog& window, PageServices& services, int layoutId)
        : DevicePage(window, services, layoutId, kIds) {}

private:
    // The page's controls arrive with the page itself; until then it is an empty frame.
    void Build() override {}
};

}  // namespace whisker::ui
