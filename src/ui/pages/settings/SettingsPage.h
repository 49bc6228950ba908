#pragma once

#include <functional>
#include <string>

#include "ui/toolkit/Page.h"

// The application's own settings, opened by the gear button over the whole page area:
// language, start and close behaviour, the software version and links. Its return button
// goes back to the page that was shown before.
namespace whisker::ui {

class SettingsPage : public DUI::Page {
public:
    static constexpr DUI::IdRange kIds{273, 291};
    static constexpr int kIdReturn = 273;
    static constexpr int kIdVersionLine = 274;

    // `leave`: what the return button does (the window shows the previous page again).
    SettingsPage(DUI::MDialog& window, int layoutId, std::function<void()> leave)
        : DUI::Page(window, layoutId, kIds), leave_(std::move(leave)) {}

    // The software's name and version, as the window's footer shows it.
    void SetVersionLine(const std::string& line);

    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void RefreshTexts() override;

private:
    void Build() override;

    std::function<void()> leave_;
    std::string versionLine_;
};

}  // namespace whisker::ui
