#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ui/pages/common/PageServices.h"

// The rules of the settings page, without Qt: the languages it offers, what the close
// button does, starting with the desktop session, the links it may open, the update check
// and the factory reset. The page only turns clicks into these calls and shows the result.
namespace whisker::ui {

struct OfferedLanguage {
    int lcid;
    std::string name;  // in its own language
};

// The languages the settings page lists, in its fixed order: those the catalogue lists as
// installed whose language pack is present in the module folder.
std::vector<OfferedLanguage> InstalledLanguages();

// Factory reset, asked from the settings page, the device information page and the
// frame's reset button: without a mouse the user is told so; otherwise, once the user
// confirms, every stored profile is reset and then the reset job goes to the mouse
// (actions::FactoryReset; the saving notice follows it). True when it was posted.
bool RequestFactoryReset(PageServices& services);

// A link the page may hand to the desktop: http and https addresses only.
bool IsOpenableLink(const std::string& url);

// The software update check of an update client. It runs on the UI thread, does its
// work elsewhere and tells the user itself (the settings page's status line, prompts).
using SoftwareUpdateCheck = std::function<void()>;

class AppSettingsModel {
public:
    // How the start-with-the-session entry starts the program.
    struct Autostart {
        std::string id;          // the entry's fixed id (platform::kAutostartId)
        std::string name;        // shown by the desktop's session settings
        std::string executable;  // the program the entry starts
    };

    // Starts from the running program, named after the application.
    AppSettingsModel();
    explicit AppSettingsModel(Autostart autostart) : autostart_(std::move(autostart)) {}

    const Autostart& AutostartOptions() const { return autostart_; }
    void SetAutostartExecutable(const std::string& path) { autostart_.executable = path; }

    // The interface language. Choosing one stores it and makes it current; the caller
    // then has every text refreshed (also when the language did not change). False, with
    // nothing changed, for a language that is not installed.
    int Language() const;
    bool ChooseLanguage(int lcid);

    // The close button hides the window to the tray ("exit_mode" 1) or ends the program
    // (any other value, and none).
    bool CloseHidesWindow() const;
    void SetCloseHidesWindow(bool hides);

    // "Apply my settings when a mouse connects" (settings/Preferences.h), the preference
    // `whiskerctl config apply-on-connect` shows too. Returns what holds afterwards.
    bool AppliesOnConnect() const;
    bool SetAppliesOnConnect(bool on);
    // Desktop notifications about the battery ("battery-notices"), as
    // `whiskerctl config battery-notices` shows too. Returns what holds afterwards.
    bool TellsBattery() const;
    bool SetTellsBattery(bool on);

    // Starting with the session: the autostart entry is the truth. Turning it on writes
    // the entry (with -hide when start minimised is on); off deletes it and turns start
    // minimised off too. Returns what holds afterwards, which is what the page shows.
    bool StartsWithSession() const;
    bool SetStartsWithSession(bool on);
    // Start minimised: stored as "autorun_minimize"; shown only with the entry present,
    // whose arguments follow it.
    bool StartsMinimized() const;
    bool SetStartsMinimized(bool on);

    // The update check. Without an update client installed there is nothing to ask: the
    // result is the language text to show instead (no update address is configured);
    // with one, the client runs and the result is 0.
    void SetSoftwareUpdateCheck(SoftwareUpdateCheck check) { updateCheck_ = std::move(check); }
    bool HasUpdateClient() const { return static_cast<bool>(updateCheck_); }
    int CheckForUpdates();

private:
    bool WriteEntry(bool minimized) const;

    Autostart autostart_;
    SoftwareUpdateCheck updateCheck_;
};

}  // namespace whisker::ui
