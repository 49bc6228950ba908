#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commandline/CliContext.h"
#include "settings/SettingsModel.h"

// The settings `get` and `set` address, in the user's terms: the words typed ("1000Hz",
// "2mm", "#ff8000", "800,1600", "on") become the settings model's values, and stored values
// are shown the same way. Which keys hold a setting, what it may take and which job sends
// it are the model's (settings/SettingsModel.h); this layer only reads and writes words.
namespace whisker::commandline {

// A change a `set` would make: the keys to store, the job that sends them, the notes.
using SettingChange = settings::Change;

// The friendly names, in the order `get` lists them.
const std::vector<std::string>& FriendlySettingNames();

// What each friendly setting takes, for the help of `set`: "dpi-stage N; ...".
std::string SettingsSyntax();

// Whether `name` is a friendly name (or one of their aliases).
bool IsFriendlySetting(const std::string& name);

// What the settings' rules need: the sensor and report rates of the session's mouse and
// the stored stages.
settings::DeviceFacts DeviceFactsOf(CliContext& context);
// The active profile's stored values.
settings::StoredLookup StoredLookupOf(CliContext& context);

// The configuration keys behind a friendly name (or the key itself).
std::vector<std::string> RawKeysOf(CliContext& context, const std::string& name);

// The value shown for a friendly name, or the stored text of a configuration key.
std::string FormatSetting(CliContext& context, const std::string& name);
std::string FormatSetting(const settings::Setting& setting, const settings::DeviceFacts& facts,
                          const settings::StoredLookup& stored);

// Parses `values` for `name` (a friendly name or a configuration key of the current
// profile). On a bad value the result is empty and `error` says what is allowed.
std::optional<SettingChange> ParseSetting(CliContext& context, const std::string& name,
                                          const std::vector<std::string>& values, std::string& error);
// The same for a friendly setting, and for a configuration key known to exist.
std::optional<SettingChange> ParseSetting(const settings::Setting& setting,
                                          const std::vector<std::string>& values,
                                          const settings::DeviceFacts& facts,
                                          const settings::StoredLookup& stored, std::string& error);
// The steps of a parse, for `set`, which leaves the check of the values to the action
// (actions::WriteSetting, WriteConfigKey): the words as the setting's values, or nothing
// with `error` saying what is allowed;
std::optional<std::vector<int64_t>> ParseSettingValues(const settings::Setting& setting,
                                                       const std::vector<std::string>& values,
                                                       const settings::DeviceFacts& facts,
                                                       std::string& error);
// the user's text of a refusal of `values` by the setting's rule;
std::string RefusalText(const settings::Setting& setting, const std::vector<std::string>& values,
                        const settings::DeviceFacts& facts, const settings::Error& refused);
// whether `name` is a configuration key of the active profile (else `error` lists the
// settings);
bool IsConfigKeyOf(CliContext& context, const std::string& name, std::string& error);
// the number given for a configuration key the mouse takes, and the text of a value
// outside the key's rule.
std::optional<int64_t> ParseConfigKeyValue(const std::string& key, const std::vector<std::string>& values,
                                           const settings::DeviceFacts& facts, std::string& error);
std::string KeyRefusalText(const std::string& key, const settings::DeviceFacts& facts);
std::optional<SettingChange> ParseConfigKey(const std::string& key, const std::vector<std::string>& values,
                                            const settings::DeviceFacts& facts, std::string& error);

// "#RRGGBB" to the stored colour (red in the low byte), and back.
std::optional<int> ParseColour(const std::string& text);
std::string FormatColour(int stored);

// Report rates as "125Hz" and their codes; only the first four unless the mouse has seven.
struct ReportRate {
    int hz;
    int code;
};
std::vector<ReportRate> OfferedReportRates(int reportRateCount);

// A whole number of the text that fits an int, nothing when the text is not one (see
// settings::ParseWholeNumber; a larger number is refused, never wrapped).
std::optional<int> ParseInt(const std::string& text);

}  // namespace whisker::commandline
