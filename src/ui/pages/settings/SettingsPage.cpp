/*
 * Builds the application settings page and keeps it in step with AppSettingsModel. Build lays out
 * the rows and fills in the languages and links. OnShown reads every setting from the model again.
 * OnNotify turns each click into a model call and then shows the state the model reports back. The
 * version line and the update status are kept in members so that RefreshTexts can put them back
 * after a language change. A status text id from CheckForUpdates takes precedence over free text
 * until SetUpdateStatus clears it.
 */
#include "ui/pages/settings/SettingsPage.h"

#include <QDesktopServices>
#include <QUrl>

#include "app/AppFolders.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "ui/pages/settings/SettingsTexts.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace texts = settings_texts;

namespace {

// Group name shared by the two close-button choices.
constexpr const char* kCloseGroup = "IDC_SET_STC_EXITMODE";
constexpr uint32_t kStatusGreen = 0xFF34D399u;

uint32_t StatusColour(bool failed) {
    return failed ? DUI::theme::ToArgb(DUI::theme::Danger()) : kStatusGreen;
}

// Rows of the page: caption column, then the controls.
constexpr int kCaptionLeft = 40;
constexpr int kCaptionWidth = 230;
constexpr int kControlLeft = 280;
constexpr int kRowHeight = 36;

// Rectangle in the caption column for the row whose top is `top`.
QRect Caption(int top) {
    return QRect(kCaptionLeft, top, kCaptionWidth, kRowHeight);
}

}  // namespace

// Rows sit 60 px apart at 88, 148, 208, 268, 364 and 468. The battery row is added at 304 and the
// update status at 408.
void SettingsPage::Build() {
    using DUI::CRadioButton;
    using DUI::MButton;
    using DUI::MText;
    auto* back = Create<MButton>(kIdReturn, QRect(16, 16, 40, 40), MButton::Look::Image);
    back->SetImage("img_return.png", 4);
    Create<MText>(kIdTitle, QRect(72, 16, 600, 40))->SetFont(18, true);

    Create<MText>(kIdLanguageCaption, Caption(88));
    // Each item's data is its lcid; OnNotify reads it back to choose the language.
    auto* language = Create<DUI::MComboBox>(kIdLanguage, QRect(kControlLeft, 88, 280, kRowHeight), false);
    for (const OfferedLanguage& offered : InstalledLanguages())
        language->AddString(offered.name, offered.lcid);

    Create<MText>(kIdStartupCaption, Caption(148));
    Create<CRadioButton>(kIdStartWithSession, QRect(kControlLeft, 148, 320, kRowHeight), false);
    Create<CRadioButton>(kIdStartMinimized, QRect(620, 148, 320, kRowHeight), false);

    Create<MText>(kIdCloseCaption, Caption(208));
    for (int id : {kIdCloseHides, kIdCloseEnds}) {
        auto* radio = Create<CRadioButton>(
            id, QRect(id == kIdCloseHides ? kControlLeft : 620, 208, 320, kRowHeight), true);
        radio->SetGroupName(kCloseGroup);
    }

    Create<MText>(kIdMouseCaption, Caption(268));
    // One preference per row: their sentences are long in most languages.
    Create<CRadioButton>(kIdApplyOnConnect, QRect(kControlLeft, 268, 760, kRowHeight), false);
    Create<CRadioButton>(kIdBatteryNotices, QRect(kControlLeft, 304, 760, kRowHeight), false);

    Create<MText>(kIdVersionLine, Caption(364));
    Create<MButton>(kIdCheckUpdate, QRect(kControlLeft, 364, 200, kRowHeight), MButton::Look::Outline);
    Create<MButton>(kIdFactoryReset, QRect(500, 364, 200, kRowHeight), MButton::Look::Outline);
    auto* status = Create<MText>(kIdUpdateStatus, QRect(kControlLeft, 408, 700, 28));
    status->SetTextColor(StatusColour(updateFailed_));
    status->SetFont(13, false);

    Create<MText>(kIdLinksCaption, Caption(468));
    // The catalogue is read once here. Without a software section the URLs stay empty, so the link
    // buttons below are disabled.
    const CatalogueContents catalogue = ReadCatalogue(GetModuleFolder());
    if (catalogue.software) {
        websiteUrl_ = catalogue.software->website_url;
        feedbackUrl_ = catalogue.software->feedback_url;
        questionsUrl_ = catalogue.software->qa_url;
    }
    // The three links start at x 280 and are 220 px apart, at 280, 500 and 720.
    int left = kControlLeft;
    for (const auto& [id, url] : {std::pair<int, const std::string*>{kIdWebsite, &websiteUrl_},
                                  {kIdFeedback, &feedbackUrl_},
                                  {kIdQuestions, &questionsUrl_}}) {
        auto* link = Create<MButton>(id, QRect(left, 468, 200, kRowHeight), MButton::Look::Link);
        link->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        link->SetEnabled(IsOpenableLink(*url));
        left += 220;
    }
    RefreshTexts();
}

void SettingsPage::OnShown() {
    // The registry values and the autostart entry are the truth; read them every time.
    if (auto* language = Get<DUI::MComboBox>(kIdLanguage)) {
        // If the current language is not among the installed ones, the selection is cleared rather
        // than left on a stale item.
        if (!language->SelectData(model_.Language()))
            language->SetCurSel(-1);
    }
    ShowStartOptions();
    const bool hides = model_.CloseHidesWindow();
    Get<DUI::CRadioButton>(kIdCloseHides)->SetCheck(hides ? 1 : 0);
    Get<DUI::CRadioButton>(kIdCloseEnds)->SetCheck(hides ? 0 : 1);
    Get<DUI::CRadioButton>(kIdApplyOnConnect)->SetCheck(model_.AppliesOnConnect() ? 1 : 0);
    Get<DUI::CRadioButton>(kIdBatteryNotices)->SetCheck(model_.TellsBattery() ? 1 : 0);
}

// Start minimised is enabled and checked only while the autostart entry exists, even when its
// stored value is 1.
void SettingsPage::ShowStartOptions() {
    const bool starts = model_.StartsWithSession();
    Get<DUI::CRadioButton>(kIdStartWithSession)->SetCheck(starts ? 1 : 0);
    auto* minimized = Get<DUI::CRadioButton>(kIdStartMinimized);
    minimized->SetEnabled(starts);
    minimized->SetCheck(starts && model_.StartsMinimized() ? 1 : 0);
}

// Stored so that RefreshTexts can put the line back.
void SettingsPage::SetVersionLine(const std::string& line) {
    versionLine_ = line;
    if (DUI::MControl* version = Window().GetControl(kIdVersionLine))
        version->SetTitle(line);
}

// Clearing updateStatusText_ makes later refreshes show this text instead of an earlier "no update
// address" text.
void SettingsPage::SetUpdateStatus(const std::string& text, bool failed) {
    updateStatus_ = text;
    updateFailed_ = failed;
    updateStatusText_ = 0;
    if (DUI::MControl* status = Window().GetControl(kIdUpdateStatus)) {
        status->SetTitle(text);
        status->SetTextColor(StatusColour(failed));
    }
}

// Decides the wording of the hide choice. Before Build there is nothing to refresh, and the
// RefreshTexts call at the end of Build picks the value up.
void SettingsPage::SetTrayAvailable(bool available) {
    trayAvailable_ = available;
    if (IsBuilt())
        RefreshTexts();
}

// The hide choice says "hides" or "minimises" depending on trayAvailable_.
void SettingsPage::RefreshTexts() {
    auto set = [this](int id, int text) {
        if (DUI::MControl* control = Window().GetControl(id))
            control->SetTitle(GetText(text));
    };
    if (DUI::MControl* back = Window().GetControl(kIdReturn))
        back->SetTooltip(GetText(texts::kReturn));
    set(kIdTitle, texts::kSettingsTitle);
    set(kIdLanguageCaption, texts::kLanguage);
    set(kIdStartupCaption, texts::kStartupCaption);
    set(kIdStartWithSession, texts::kStartWithSession);
    set(kIdStartMinimized, texts::kStartMinimized);
    set(kIdCloseCaption, texts::kCloseCaption);
    set(kIdCloseHides, trayAvailable_ ? texts::kCloseHides : texts::kCloseMinimizes);
    set(kIdCloseEnds, texts::kCloseEnds);
    set(kIdMouseCaption, texts::kMouseCaption);
    set(kIdApplyOnConnect, texts::kApplyOnConnect);
    set(kIdBatteryNotices, texts::kBatteryNotices);
    set(kIdCheckUpdate, texts::kCheckUpdates);
    set(kIdFactoryReset, texts::kResetButton);
    set(kIdLinksCaption, texts::kLinksCaption);
    set(kIdWebsite, texts::kWebsiteLink);
    set(kIdFeedback, texts::kFeedbackLink);
    set(kIdQuestions, texts::kQuestionsLink);
    // A text id is translated again in the new language, while free text is shown unchanged.
    if (updateStatusText_ != 0)
        set(kIdUpdateStatus, updateStatusText_);
    else if (DUI::MControl* status = Window().GetControl(kIdUpdateStatus))
        status->SetTitle(updateStatus_);
    SetVersionLine(versionLine_);
}

// Any id other than the website or feedback link opens the questions link. The link is checked
// again before it is handed to the desktop.
void SettingsPage::OpenLink(int id) const {
    const std::string& url = id == kIdWebsite    ? websiteUrl_
                             : id == kIdFeedback ? feedbackUrl_
                                                 : questionsUrl_;
    if (IsOpenableLink(url))
        QDesktopServices::openUrl(QUrl(QString::fromStdString(url)));
}

int SettingsPage::OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    if (code != DUI::kNotifyClick)
        return 0;
    switch (id) {
        case kIdReturn:
            if (leave_)
                leave_();
            return 1;
        // wParam is the chosen item's index. The language-changed message is posted for every
        // accepted choice, including the current language.
        case kIdLanguage: {
            auto* language = Get<DUI::MComboBox>(kIdLanguage);
            // The same language again still refreshes every text.
            if (model_.ChooseLanguage(static_cast<int>(language->GetItemData(static_cast<int>(wParam)))))
                Window().PostMessage(kMsgLanguageChanged, 0, 0);
            return 1;
        }
        // ShowStartOptions re-reads the entry, so the check falls back to off when the entry could
        // not be written.
        case kIdStartWithSession:
            model_.SetStartsWithSession(Get<DUI::CRadioButton>(kIdStartWithSession)->GetCheck() != 0);
            ShowStartOptions();
            return 1;
        case kIdStartMinimized:
            model_.SetStartsMinimized(Get<DUI::CRadioButton>(kIdStartMinimized)->GetCheck() != 0);
            ShowStartOptions();
            return 1;
        // Both choices store the state of the hide button.
        case kIdCloseHides:
        case kIdCloseEnds:
            model_.SetCloseHidesWindow(Get<DUI::CRadioButton>(kIdCloseHides)->GetCheck() != 0);
            return 1;
        // The check is set to what the preference reads back after the write.
        case kIdApplyOnConnect: {
            auto* apply = Get<DUI::CRadioButton>(kIdApplyOnConnect);
            apply->SetCheck(model_.SetAppliesOnConnect(apply->GetCheck() != 0) ? 1 : 0);
            return 1;
        }
        case kIdBatteryNotices: {
            auto* notices = Get<DUI::CRadioButton>(kIdBatteryNotices);
            notices->SetCheck(model_.SetTellsBattery(notices->GetCheck() != 0) ? 1 : 0);
            return 1;
        }
        // Zero means the update client is running and will report through SetUpdateStatus itself.
        case kIdCheckUpdate:
            updateStatusText_ = model_.CheckForUpdates();
            if (updateStatusText_ != 0) {
                // Nothing to check against: said as an error.
                Window().GetControl(kIdUpdateStatus)->SetTitle(GetText(updateStatusText_));
                Window().GetControl(kIdUpdateStatus)->SetTextColor(StatusColour(true));
            }
            return 1;
        // The result is not used, because RequestFactoryReset prompts the user itself.
        case kIdFactoryReset:
            RequestFactoryReset(services_);
            return 1;
        case kIdWebsite:
        case kIdFeedback:
        case kIdQuestions:
            OpenLink(id);
            return 1;
        default:
            return 0;
    }
}

}  // namespace whisker::ui
