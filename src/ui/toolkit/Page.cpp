/*
 * Builds a page's controls lazily inside its layout area and shows or hides that area; the
 * window-message and notification defaults handle nothing.
 */
#include "ui/toolkit/Page.h"

#include "ui/toolkit/MControl.h"

namespace DUI {

Page::Page(MDialog& window, int layoutId, IdRange ids) : window_(window), layoutId_(layoutId), ids_(ids) {}

Page::~Page() = default;

bool Page::IsShown() const {
    MControl* layout = Layout();
    return layout != nullptr && layout->IsVisible();
}

void Page::EnsureBuilt() {
    // A missing layout leaves built_ false, so a later call tries again.
    if (built_ || Layout() == nullptr)
        return;
    // The flag is set before Build, so a call back into EnsureBuilt from Build does not build
    // twice.
    built_ = true;
    Build();
}

void Page::Show() {
    EnsureBuilt();
    if (MControl* layout = Layout())
        layout->SetVisible(true);
    // OnShown runs only when the page was built, which needs its layout to exist.
    if (built_)
        OnShown();
}

void Page::Hide() {
    if (MControl* layout = Layout())
        layout->SetVisible(false);
}

int Page::OnNotify(int, int, WPARAM, LPARAM) {
    return 0;
}

bool Page::OnWindowMessage(unsigned, WPARAM, LPARAM, intptr_t&) {
    return false;
}

QRect Page::PageRect() const {
    MControl* layout = Layout();
    return layout ? layout->GetRect() : QRect();
}

}  // namespace DUI
