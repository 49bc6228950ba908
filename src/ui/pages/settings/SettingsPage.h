#pragma once

#include <functional>
#include <string>

#include "ui/pages/common/PageServices.h"
#include "ui/pages/settings/AppSettingsModel.h"
#include "ui/toolkit/Page.h"

// The application's own settings, opened by the gear button over the whole page area:
// language, start and close behaviour, the software version with its update check, the
// factory reset and the links. Its return button goes back to the page shown before.
namespace whisker::ui {

// The window's message that refreshes every text for a new language.
inline constexpr unsigned kMsgLanguageChanged = 2022;

class SettingsPage : public DUI::Page {
public:
    static constexpr DUI::IdRange kIds{273, 293};
    static constexpr int kIdReturn = 273;
    static constexpr int kIdVersionLine = 274;
    static constexpr int kIdUpdateStatus = 275;
    static constexpr int kIdCheckUpdate = 276;
    static constexpr int kIdFactoryReset = 277;
    static constexpr int kIdLanguageCaption = 278;
    static constexpr int kIdLanguage = 279;
    static constexpr int kIdStartupCaption = 280;
    static constexpr int kIdStartWithSession = 281;
    static constexpr int kIdStartMinimized = 282;
    static constexpr int kIdTitle = 283;
    static constexpr int kIdCloseCaption = 285;
    static constexpr int kIdCloseHides = 286;
    static constexpr int kIdCloseEnds = 287;
    static constexpr int kIdApplyOnConnect = 284;
    static constexpr int kIdMouseCaption = 292;
    static constexpr int kIdBatteryNotices = 293;
    static constexpr int kIdLinksCaption = 288;
    static constexpr int kIdWebsite = 289;
    static constexpr int kIdFeedback = 290;
    static constexpr int kIdQuestions = 291;

    // `leave`: what the return button does (the window shows the previous page again).
    SettingsPage(DUI::MDialog& window, PageServices& services, int layoutId, std::function<void()> leave)
        : DUI::Page(window, layoutId, kIds), services_(services), leave_(std::move(leave)) {}

    // The software's name and version, as the window's footer shows it.
    void SetVersionLine(const std::string& line);
    // The update client's word on the software version: the status line, in the theme's
    // error colour when the check failed.
    void SetUpdateStatus(const std::string& text, bool failed = false);
    // Whether the desktop shows a tray: without one the close button minimises instead of
    // hiding (a hidden window could not come back), and its choice says so.
    void SetTrayAvailable(bool available);

    AppSettingsModel& Model() { return model_; }

    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void RefreshTexts() override;

private:
    void Build() override;
    void OnShown() override;
    void ShowStartOptions();
    void OpenLink(int id) const;

    PageServices& services_;
    std::function<void()> leave_;
    AppSettingsModel model_;
    std::string versionLine_;
    std::string updateStatus_;  // given by the update client
    bool updateFailed_ = false;
    int updateStatusText_ = 0;  // or a language text of ours
    bool trayAvailable_ = true;
    std::string websiteUrl_;
    std::string feedbackUrl_;
    std::string questionsUrl_;
};

}  // namespace whisker::ui
