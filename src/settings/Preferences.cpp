/*
 * Holds the program's own preferences in one static table and converts between them, their stored
 * text and the application's registry key. Lookups go by id through PreferenceOf or by the user's
 * name through FindPreference. ReadPreference queries the stored text and turns it into a bool
 * through PreferenceValue, so an absent value gives the default. WritePreference opens the key
 * before storing "1" or "0".
 */
#include "settings/Preferences.h"

#include "app/AppRegistry.h"

namespace whisker::settings {

const std::vector<Preference>& AllPreferences() {
    static const std::vector<Preference> preferences = {
        {PreferenceId::kApplyOnConnect, "apply-on-connect", "apply_on_connect", true,
         "apply my settings when a mouse connects: the active profile is written to a mouse once when it "
         "is connected (or when the program starts with it), instead of reading the mouse's own settings"},
        {PreferenceId::kBatteryNotices, "battery-notices", "battery_notices", true,
         "tell me when the battery runs low or is charged: a desktop notification when a wireless mouse's "
         "battery falls below 15 % and below 5 % (once each per discharge) and when its charge completes"},
    };
    return preferences;
}

const Preference& PreferenceOf(PreferenceId id) {
    for (const Preference& p : AllPreferences()) {
        if (p.id == id) {
            return p;
        }
    }
    // An id that is not in the table yields the first preference instead of failing.
    return AllPreferences().front();
}

const Preference* FindPreference(std::string_view name) {
    for (const Preference& p : AllPreferences()) {
        if (name == p.name) {
            return &p;
        }
    }
    return nullptr;
}

bool PreferenceValue(const Preference& preference, const std::optional<std::string>& stored) {
    if (stored == "1") {
        return true;
    }
    if (stored == "0") {
        return false;
    }
    return preference.default_on;
}

std::string StoredPreferenceText(bool on) {
    return on ? "1" : "0";
}

bool ReadPreference(PreferenceId id) {
    const Preference& preference = PreferenceOf(id);
    return PreferenceValue(preference,
                           ApplicationRegistry().QueryValue(ApplicationKeyPath(), preference.stored_as));
}

bool WritePreference(PreferenceId id, bool on) {
    platform::Registry registry = ApplicationRegistry();
    // The key must open with status Opened before SetValue is tried; any other status leaves the
    // value unwritten and reports false.
    if (registry.OpenKey(ApplicationKeyPath(), true) != platform::Registry::OpenStatus::Opened) {
        return false;
    }
    return registry.SetValue(ApplicationKeyPath(), PreferenceOf(id).stored_as, StoredPreferenceText(on));
}

}  // namespace whisker::settings
