#pragma once

#include "ui/pages/common/DevicePage.h"

// The macro page: the macro library, the recorder and the event list.
namespace whisker::ui {

class MacroPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{156, 191};

    // `layoutId`: the window's layout area the page lives in.
    MacroPage(DUI::MDialog& window, PageServices& services, int layoutId)
        : DevicePage(window, services, layoutId, kIds) {}

private:
    // The page's controls arrive with the page itself; until then it is an empty frame.
    void Build() override {}
};

}  // namespace whisker::ui
