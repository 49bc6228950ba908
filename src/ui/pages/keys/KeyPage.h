#pragma once

#include "ui/pages/common/DevicePage.h"

// The key assignment page: the mouse picture and its key list, and the function editor
// (its own layout) that binds a key to a function of the catalogue.
namespace whisker::ui {

class KeyPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{67, 108};

    // `layoutId`: the window's layout area the page lives in; `functionLayoutId`: the one
    // the function editor opens in, beside the key list.
    KeyPage(DUI::MDialog& window, PageServices& services, int layoutId, int functionLayoutId)
        : DevicePage(window, services, layoutId, kIds), functionLayoutId_(functionLayoutId) {}

protected:
    bool OwnsExtraId(int id) const override { return id == functionLayoutId_; }

private:
    // The page's controls arrive with the page itself; until then it is an empty frame.
    void Build() override {}

    int functionLayoutId_;
};

}  // namespace whisker::ui
