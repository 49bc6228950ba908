#include "ui/toolkit/Popups.h"

#include <algorithm>
#include <vector>

namespace DUI {

namespace {

struct ListedPopup {
    const void* popup;
    PopupEnd how;
    std::function<void()> end;
};

std::vector<ListedPopup>& Listed() {
    static std::vector<ListedPopup> listed;
    return listed;
}

}  // namespace

void Popups::Add(const void* popup, PopupEnd how, std::function<void()> end) {
    Remove(popup);
    Listed().push_back({popup, how, std::move(end)});
}

void Popups::Remove(const void* popup) {
    auto& listed = Listed();
    listed.erase(std::remove_if(listed.begin(), listed.end(),
                                [popup](const ListedPopup& entry) { return entry.popup == popup; }),
                 listed.end());
}

void Popups::EndAll() {
    // Ending one may open or end others (a menu's owner reacting): work on a copy, and
    // only on popups still listed when their turn comes.
    const std::vector<ListedPopup> snapshot = Listed();
    for (const ListedPopup& entry : snapshot) {
        const auto& listed = Listed();
        const bool stillListed = std::any_of(
            listed.begin(), listed.end(), [&entry](const ListedPopup& e) { return e.popup == entry.popup; });
        if (stillListed && entry.end)
            entry.end();
    }
}

std::size_t Popups::Count() {
    return Listed().size();
}

}  // namespace DUI
