#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The preferences of the program itself, each declared once beside the mouse settings:
// its name in the user's words, the application value that stores it, what it does and
// its value when the user never chose. Every front end reads and writes them through here
// (`whiskerctl config`, the window's settings page), so they agree on names and defaults.
namespace whisker::settings {

enum class PreferenceId {
    kApplyOnConnect,
    kBatteryNotices,
};

struct Preference {
    PreferenceId id;
    const char* name;       // as whiskerctl names it, e.g. "apply-on-connect"
    const char* stored_as;  // the application (registry) value that holds it
    bool default_on;        // when the value was never written
    const char* summary;    // what it does, for help texts
};

// Every preference, in the order `whiskerctl config` lists them.
const std::vector<Preference>& AllPreferences();
const Preference& PreferenceOf(PreferenceId id);
// The preference with this name, or nullptr.
const Preference* FindPreference(std::string_view name);

// The value of a preference from its stored text: "1" on, "0" off, anything else (never
// written, or changed by hand into something else) its default.
bool PreferenceValue(const Preference& preference, const std::optional<std::string>& stored);
// The text stored for a value.
std::string StoredPreferenceText(bool on);

// The preference as the application's registry holds it now, and storing a new value
// (false when it could not be written).
bool ReadPreference(PreferenceId id);
bool WritePreference(PreferenceId id, bool on);

}  // namespace whisker::settings
