#pragma once

#include "ui/pages/common/DevicePage.h"

// The lighting page: the effects the mouse offers, with brightness, speed and colours.
namespace whisker::ui {

class LightingPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{197, 233};

    // `layoutId`: the window's layout area the page lives in.
    LightingPage(DUI::MDialog& window, PageServices& services, int layoutId)
        : DevicePage(window, services, layoutId, kIds) {}

private:
    // The page's controls arrive with the page itself; until then it is an empty frame.
    void Build() override {}
};

}  // namespace whisker::ui
