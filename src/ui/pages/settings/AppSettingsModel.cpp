/*
 * Implements the settings rules declared in AppSettingsModel.h, which need no Qt. Each setter
 * writes its value to its store: registry values through WriteAppRegString, preferences through
 * settings::WritePreference, and the platform autostart entry. Setters that return a bool then
 * read the store back, so the page shows what really holds and not what was asked. The autostart
 * entry and kRegAutorunMinimize are kept in step: the entry's arguments carry -hide only while
 * start minimised is on, and removing the entry also stores "0" for minimised.
 */
#include "ui/pages/settings/AppSettingsModel.h"

#include "settings/Preferences.h"

#include <cctype>

#include "actions/ProfileActions.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "platform/Autostart.h"
#include "platform/Folders.h"
#include "session/DeviceJob.h"
#include "ui/pages/settings/SettingsTexts.h"

namespace whisker::ui {

namespace texts = settings_texts;

namespace {

// Arguments of the autostart entry: the program knows it was started with the session,
// and starts in the tray when the user asked for that.
constexpr const char* kAutorunSwitch = "-autorun";
constexpr const char* kHideSwitch = "-hide";

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t i = 0;
    for (; prefix[i] != '\0'; ++i) {
        if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

}  // namespace

// Keeps the catalogue's order. A language is listed only when SupportedLanguages contains it and
// its language pack file exists.
std::vector<OfferedLanguage> InstalledLanguages() {
    std::vector<OfferedLanguage> languages;
    std::size_t count = 0;
    const LanguageName* offered = OfferedLanguages(&count);
    for (std::size_t i = 0; i < count; ++i) {
        const int lcid = offered[i].lcid;
        if (SupportedLanguages().count(lcid) != 0 && platform::IsRegularFile(LanguagePackPath(lcid)))
            languages.push_back({lcid, offered[i].name});
    }
    return languages;
}

bool RequestFactoryReset(PageServices& services) {
    // The connection is checked first, so without a mouse the user gets a notice and is never
    // asked to confirm.
    if (!services.State().device_present) {
        services.Ask(texts::kNotice, texts::kMouseNotConnected, AskButtons::kOk);
        return false;
    }
    if (services.Ask(texts::kResetTitle, texts::kResetQuestion, AskButtons::kOkCancel) != kAnswerAccepted)
        return false;
    SettingsDatabase* store = services.Store();
    // Without a settings store nothing is reset and false is returned.
    if (store == nullptr)
        return false;
    const MouseDescription description = services.Description();
    PostingJobSender sender(services);
    const actions::ActionResult result = TellUnsentFailure(
        services,
        actions::FactoryReset(actions::ActionContext{*store, services.State().profile, description, sender}));
    // Counts as posted only when at least one job was sent and the first one has a non-zero
    // ticket.
    return !result.sent.empty() && result.sent.front().ticket != 0;
}

bool IsOpenableLink(const std::string& url) {
    for (const char* scheme : {"http://", "https://"}) {
        const std::size_t length = std::char_traits<char>::length(scheme);
        if (StartsWithIgnoringCase(url, scheme) && url.size() > length)
            return url.find_first_of(" \t\r\n") == std::string::npos;
    }
    return false;
}

AppSettingsModel::AppSettingsModel()
    : autostart_{platform::kAutostartId, ApplicationName(), platform::RunningExecutablePath()} {}

int AppSettingsModel::Language() const {
    return CurrentLanguage();
}

// Any lcid that is not installed leaves both the current and the stored language unchanged.
bool AppSettingsModel::ChooseLanguage(int lcid) {
    for (const OfferedLanguage& language : InstalledLanguages()) {
        if (language.lcid == lcid) {
            SetCurrentLanguage(lcid);
            SetStoredLanguage(lcid);
            return true;
        }
    }
    return false;
}

bool AppSettingsModel::CloseHidesWindow() const {
    // Only the exact value 1 means hide to the tray.
    return ReadAppRegInt(kRegExitMode) == 1;
}

void AppSettingsModel::SetCloseHidesWindow(bool hides) {
    WriteAppRegString(kRegExitMode, hides ? "1" : "0");
}

bool AppSettingsModel::AppliesOnConnect() const {
    return settings::ReadPreference(settings::PreferenceId::kApplyOnConnect);
}

bool AppSettingsModel::SetAppliesOnConnect(bool on) {
    settings::WritePreference(settings::PreferenceId::kApplyOnConnect, on);
    return AppliesOnConnect();
}

bool AppSettingsModel::TellsBattery() const {
    return settings::ReadPreference(settings::PreferenceId::kBatteryNotices);
}

bool AppSettingsModel::SetTellsBattery(bool on) {
    settings::WritePreference(settings::PreferenceId::kBatteryNotices, on);
    return TellsBattery();
}

bool AppSettingsModel::StartsWithSession() const {
    return platform::AutostartEnabled(autostart_.id);
}

// Every entry starts with -autorun, and -hide is appended for a minimised start. With an empty
// executable path EnableAutostart is never called and false is returned.
bool AppSettingsModel::WriteEntry(bool minimized) const {
    platform::AutostartEntry entry{autostart_.name, autostart_.executable, {kAutorunSwitch}};
    if (minimized)
        entry.arguments.emplace_back(kHideSwitch);
    return !autostart_.executable.empty() && platform::EnableAutostart(autostart_.id, entry);
}

// The result of WriteEntry is ignored; the method re-reads the entry, so a failed write is
// reported as off.
bool AppSettingsModel::SetStartsWithSession(bool on) {
    if (on) {
        WriteEntry(StartsMinimized());
    } else {
        platform::DisableAutostart(autostart_.id);
        WriteAppRegString(kRegAutorunMinimize, "0");
    }
    return StartsWithSession();
}

bool AppSettingsModel::StartsMinimized() const {
    return ReadAppRegInt(kRegAutorunMinimize) == 1;
}

// The choice is stored even without an entry. It reaches the entry's arguments only once start
// with the session is turned on.
bool AppSettingsModel::SetStartsMinimized(bool on) {
    WriteAppRegString(kRegAutorunMinimize, on ? "1" : "0");
    // The entry carries the choice: rewrite it while it exists.
    if (StartsWithSession())
        WriteEntry(on);
    return StartsMinimized();
}

// A non-zero result is a text id to show; 0 means the client runs and reports back by itself.
int AppSettingsModel::CheckForUpdates() {
    if (!updateCheck_)
        return texts::kNoUpdateAddress;
    updateCheck_();
    return 0;
}

}  // namespace whisker::ui
