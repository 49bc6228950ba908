#include "ui/pages/settings/SettingsPage.h"

#include "app/TextTable.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"

namespace whisker::ui {

namespace {
constexpr int kTextReturn = 85;  // "Previous"
}  // namespace

void SettingsPage::Build() {
    auto* back = Create<DUI::MButton>(kIdReturn, QRect(16, 16, 40, 40), DUI::MButton::Look::Image);
    back->SetImage("img_return.png", 4);
    auto* version = Create<DUI::MText>(kIdVersionLine, QRect(72, 16, 600, 40));
    version->SetFont(16, true);
    RefreshTexts();
}

void SettingsPage::SetVersionLine(const std::string& line) {
    versionLine_ = line;
    if (DUI::MControl* version = Window().GetControl(kIdVersionLine))
        version->SetTitle(line);
}

void SettingsPage::RefreshTexts() {
    if (DUI::MControl* back = Window().GetControl(kIdReturn))
        back->SetTooltip(GetText(kTextReturn));
    SetVersionLine(versionLine_);
}

int SettingsPage::OnNotify(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    if (id == kIdReturn && code == DUI::kNotifyClick) {
        if (leave_)
            leave_();
        return 1;
    }
    return 0;
}

}  // namespace whisker::ui
