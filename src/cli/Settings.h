#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/CliContext.h"

// The settings `get` and `set` address by friendly name, in the user's terms: how each
// is shown, which configuration keys hold it, how a typed value becomes stored text and
// which device job sends it.
namespace whisker::cli {

// A change a `set` would make: the configuration keys to store, the job that sends them,
// and notes for the user (a DPI value that was adjusted).
struct SettingChange {
    std::vector<std::pair<std::string, std::string>> writes;
    int job = 0;
    std::vector<std::string> notes;
};

// The friendly names, in the order `get` lists them.
const std::vector<std::string>& FriendlySettingNames();

// Whether `name` is a friendly name or a configuration key of the current profile.
bool IsFriendlySetting(const std::string& name);

// The configuration keys behind a friendly name (or the key itself).
std::vector<std::string> RawKeysOf(CliContext& context, const std::string& name);

// The value shown for a friendly name.
std::string FormatSetting(CliContext& context, const std::string& name);

// Parses `values` for `name` (a friendly name or a configuration key). On a bad value the
// result is empty and `error` says what is allowed.
std::optional<SettingChange> ParseSetting(CliContext& context, const std::string& name,
                                          const std::vector<std::string>& values, std::string& error);

// "#RRGGBB" to the stored colour (red in the low byte), and back.
std::optional<int> ParseColour(const std::string& text);
std::string FormatColour(int stored);

// Report rates as "125Hz" and their codes; only the first four unless the mouse has seven.
struct ReportRate {
    int hz;
    int code;
};
std::vector<ReportRate> OfferedReportRates(int reportRateCount);

// A whole number of the text, nothing when the text is not one.
std::optional<int> ParseInt(const std::string& text);

}  // namespace whisker::cli
