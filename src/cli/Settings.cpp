/*
 * Maps the friendly settings of `get` and `set` to configuration keys and back. ParseSetting sends
 * a friendly name to ParseOne, which checks the typed words and converts units (minutes to
 * 10-second units, Hz to rate codes, #RRGGBB to a red-low integer). The result is a SettingChange:
 * key/value writes plus the device job that sends them. A raw configuration key is accepted only
 * if the profile has it and JobOfRawKey finds a job for it. FormatSetting reads the same keys and
 * shows them in the user's terms, and RawKeysOf lists the keys behind each name.
 */
#include "cli/Settings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include "commands/DpiRules.h"
#include "descriptions/ProductCatalogue.h"
#include "session/DeviceJob.h"
#include "storage/Schema.h"

namespace whisker::cli {

namespace {

// Number of DPI stage slots: stage keys run from dpi_group0_... to dpi_group5_..., and the stored
// stage count is clamped to 1..6.
constexpr int kStageSlots = 6;
// The lowest and highest DPI any supported sensor takes. A value outside these is a typing
// mistake rather than something to adjust.
constexpr int kLowestDpi = 50;
constexpr int kHighestDpi = 42000;
// Bits of "sensor_flag" behind the three sensor options; the other bits are kept.
constexpr int kSensorOptionBits[] = {0x04, 0x08, 0x10};
// The only sleep times accepted, in minutes; each is stored times six.
constexpr int kSleepMinutes[] = {1, 2, 5, 6, 10, 15, 20, 30};
// Report rate in Hz paired with the code stored in "report_rate", e.g. 1000 Hz is code 1 and 4000
// Hz is code 0x20. OfferedReportRates hands out the first four or all seven, while FormatSetting
// searches all seven.
constexpr ReportRate kReportRates[] = {{125, 8},     {250, 4},     {500, 2},    {1000, 1},
                                       {2000, 0x10}, {4000, 0x20}, {8000, 0x40}};

std::string Lower(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Splits on every separator and keeps empty pieces between separators: "a,,b" gives "a", "", "b".
// A trailing separator adds no piece, since getline stops at the end of input.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// Several values given as separate words or comma-separated in one.
std::vector<std::string> ListOf(const std::vector<std::string>& values) {
    std::vector<std::string> items;
    for (const std::string& v : values) {
        for (const std::string& p : Split(v, ',')) {
            // Empty pieces from doubled commas are dropped, so "800,,1600" gives two items.
            if (!p.empty()) {
                items.push_back(p);
            }
        }
    }
    return items;
}

// Accepts a number with or without its unit, case-insensitively: "800DPI" and "800" both give 800.
// The suffix is cut only when something precedes it, so "dpi" alone stays as it is and fails
// ParseInt.
std::optional<int> ParseSuffixed(const std::string& text, const std::string& suffix) {
    std::string t = Lower(text);
    if (t.size() > suffix.size() && t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0) {
        t.erase(t.size() - suffix.size());
    }
    return ParseInt(t);
}

// Case-insensitive on/off words; anything else gives nothing, and the caller then reports the
// allowed words.
std::optional<bool> ParseSwitch(const std::string& text) {
    const std::string t = Lower(text);
    if (t == "on" || t == "1" || t == "yes" || t == "true") {
        return true;
    }
    if (t == "off" || t == "0" || t == "no" || t == "false") {
        return false;
    }
    return std::nullopt;
}

int StoredInt(CliContext& c, const std::string& key) {
    return ParseDecimal(c.Config(key));
}

// Stages in use, clamped so any stored value gives between one and six stages to read, show or
// select.
int StageCount(CliContext& c) {
    return std::clamp(StoredInt(c, "dpi_count"), 1, kStageSlots);
}

// Zero-based: StageKey(0, "value") is "dpi_group0_value". Users number stages from 1, so callers
// subtract one.
std::string StageKey(int stage, const char* what) {
    return "dpi_group" + std::to_string(stage) + "_" + what;
}

// The separator goes only between items; an empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& i : items) {
        text += (text.empty() ? "" : separator) + i;
    }
    return text;
}

// Turns 1 to 6 DPI values into a write per stage, the new count and, when needed, a lowered
// selected stage. Example: "800,1600dpi" with dpi_index 3 writes dpi_group0_value=800,
// dpi_group1_value=1600, dpi_count=2 and dpi_index=1. This keeps the selection from pointing past
// the last stage.
std::optional<SettingChange> ParseDpi(CliContext& c, const std::vector<std::string>& values,
                                      std::string& error) {
    const std::vector<std::string> items = ListOf(values);
    if (items.empty() || items.size() > kStageSlots) {
        error = "dpi takes 1 to 6 values, e.g. dpi 800,1600,3200";
        return std::nullopt;
    }
    // The connected sensor decides the steps. The error message shows this mouse's range as what
    // SnapDpi gives for 0 and for the highest value.
    const int sensor = c.Session().State().sensor_code;
    SettingChange change;
    change.job = session::kJobWriteDpiStages;
    for (size_t i = 0; i < items.size(); ++i) {
        const std::optional<int> dpi = ParseSuffixed(items[i], "dpi");
        // Values outside 50..42000 are refused outright. Values inside are snapped, and any change
        // is reported in notes rather than refused.
        if (!dpi || *dpi < kLowestDpi || *dpi > kHighestDpi) {
            error = "'" + items[i] + "' is not a DPI value; values go from " + std::to_string(kLowestDpi) +
                    " to " + std::to_string(kHighestDpi) +
                    " (this mouse: " + std::to_string(commands::SnapDpi(sensor, 0)) + " to " +
                    std::to_string(commands::SnapDpi(sensor, kHighestDpi)) + ")";
            return std::nullopt;
        }
        const int snapped = commands::SnapDpi(sensor, *dpi);
        if (snapped != *dpi) {
            change.notes.push_back("stage " + std::to_string(i + 1) + ": " + std::to_string(*dpi) +
                                   " DPI adjusted to " + std::to_string(snapped) +
                                   " (the sensor's steps and range)");
        }
        change.writes.emplace_back(StageKey(static_cast<int>(i), "value"), std::to_string(snapped));
    }
    const int count = static_cast<int>(items.size());
    change.writes.emplace_back("dpi_count", std::to_string(count));
    // Compared zero-based: with count 2, a stored index of 2 or more would point past the last
    // stage.
    if (StoredInt(c, "dpi_index") >= count) {
        change.writes.emplace_back("dpi_index", std::to_string(count - 1));
    }
    return change;
}

// Handles one friendly name: each branch checks the words and fills writes and the job, or sets
// error and returns nothing. `single` gates the parsers so that only a lone value is parsed. When
// it fails, the branch's own message, which states the allowed values, ends up in error.
std::optional<SettingChange> ParseOne(CliContext& c, const std::string& name,
                                      const std::vector<std::string>& values, std::string& error) {
    SettingChange change;
    // Only branches that first pass `single` parse this, so the empty fallback is never parsed.
    const std::string value = values.size() == 1 ? values.front() : std::string();
    auto single = [&](const char* allowed) {
        if (values.size() != 1) {
            error = name + " takes one value: " + allowed;
            return false;
        }
        return true;
    };
    if (name == "dpi") {
        return ParseDpi(c, values, error);
    }
    if (name == "dpi-stage") {
        // Bounds come from the current count: with three stages, 1 to 3 is accepted and stored as
        // 0 to 2.
        const int count = StageCount(c);
        const std::string allowed = "a stage number from 1 to " + std::to_string(count);
        const std::optional<int> stage = single(allowed.c_str()) ? ParseInt(value) : std::nullopt;
        if (!stage || *stage < 1 || *stage > count) {
            error = "dpi-stage takes " + allowed;
            return std::nullopt;
        }
        change.writes.emplace_back("dpi_index", std::to_string(*stage - 1));
        change.job = session::kJobWriteDpiStages;
        return change;
    }
    // Both spellings are accepted, with exactly two words: a stage from 1 to 6 (not limited by the
    // stage count) and a colour. E.g. 1 '#ff8000' stores 33023 in dpi_group0_rgb.
    if (name == "dpi-color" || name == "dpi-colors") {
        const std::string allowed =
            "a stage number (1 to 6) and a colour #RRGGBB, e.g. dpi-color 1 '#ff8000'";
        const std::optional<int> stage = values.size() == 2 ? ParseInt(values[0]) : std::nullopt;
        const std::optional<int> colour = values.size() == 2 ? ParseColour(values[1]) : std::nullopt;
        if (!stage || *stage < 1 || *stage > kStageSlots || !colour) {
            error = "dpi-color takes " + allowed;
            return std::nullopt;
        }
        change.writes.emplace_back(StageKey(*stage - 1, "rgb"), std::to_string(*colour));
        change.job = session::kJobWriteDpiColours;
        return change;
    }
    if (name == "report-rate") {
        std::vector<std::string> offered;
        // Only rates this mouse offers are accepted: with four offered, "2000hz" is refused.
        const std::vector<ReportRate> rates = OfferedReportRates(c.Session().State().report_rate_count);
        for (const ReportRate& r : rates) {
            offered.push_back(std::to_string(r.hz) + "Hz");
        }
        const std::string allowed = Join(offered, ", ");
        const std::optional<int> hz = single(allowed.c_str()) ? ParseSuffixed(value, "hz") : std::nullopt;
        const auto rate =
            std::find_if(rates.begin(), rates.end(), [&](const ReportRate& r) { return hz && r.hz == *hz; });
        if (rate == rates.end()) {
            error = "report-rate takes one of " + allowed;
            return std::nullopt;
        }
        // Wired and wireless rates get the same code; "1000Hz" writes 1 to both.
        change.writes.emplace_back("report_rate", std::to_string(rate->code));
        change.writes.emplace_back("report_rate_wireless", std::to_string(rate->code));
        change.job = session::kJobWriteReportRate;
        return change;
    }
    if (name == "lift-off") {
        const std::optional<int> mm =
            single("1 or 2 (millimetres)") ? ParseSuffixed(value, "mm") : std::nullopt;
        if (!mm || (*mm != 1 && *mm != 2)) {
            error = "lift-off takes 1 or 2 (millimetres)";
            return std::nullopt;
        }
        change.writes.emplace_back("liftoff_height", std::to_string(*mm));
        change.job = session::kJobWriteSensorOptions;
        return change;
    }
    if (name == "sensor-options") {
        // Starts from the stored flag with the three option bits cleared, so only the listed
        // options end up on and other bits survive. Example: stored 29 (0x1D) with "2" gives 29 &
        // ~0x1C = 1, then | 0x08 = 9.
        int flag = StoredInt(c, "sensor_flag");
        for (int bit : kSensorOptionBits) {
            flag &= ~bit;
        }
        const std::vector<std::string> items = ListOf(values);
        // "none" as the only item turns all three off. Next to other items it is parsed as a
        // number and rejected.
        const bool none = items.size() == 1 && Lower(items.front()) == "none";
        for (const std::string& item : none ? std::vector<std::string>() : items) {
            const std::optional<int> option = ParseInt(item);
            if (!option || *option < 1 || *option > 3) {
                error = "sensor-options takes the options to turn on (1, 2, 3, comma-separated) or 'none'";
                return std::nullopt;
            }
            flag |= kSensorOptionBits[*option - 1];
        }
        // No words at all is an error, even though the loop above ran over nothing.
        if (items.empty()) {
            error = "sensor-options takes the options to turn on (1, 2, 3, comma-separated) or 'none'";
            return std::nullopt;
        }
        change.writes.emplace_back("sensor_flag", std::to_string(flag));
        change.job = session::kJobWriteSensorOptions;
        return change;
    }
    if (name == "response-time") {
        // Milliseconds from 4 to 20, with or without "ms".
        const std::optional<int> ms = single("4 to 20") ? ParseSuffixed(value, "ms") : std::nullopt;
        if (!ms || *ms < 4 || *ms > 20) {
            error = "response-time takes a number from 4 to 20";
            return std::nullopt;
        }
        change.writes.emplace_back("button_respondtime", std::to_string(*ms));
        change.job = session::kJobWritePowerOptions;
        return change;
    }
    if (name == "sleep") {
        const char* allowed = "minutes: 1, 2, 5, 6, 10, 15, 20 or 30";
        // A "min" unit may follow, so "5min" and "5" both mean five minutes, stored below as 30.
        const std::optional<int> minutes = single(allowed) ? ParseSuffixed(value, "min") : std::nullopt;
        if (!minutes || std::find(std::begin(kSleepMinutes), std::end(kSleepMinutes), *minutes) ==
                            std::end(kSleepMinutes)) {
            error = std::string("sleep takes ") + allowed;
            return std::nullopt;
        }
        // Stored in units of 10 seconds.
        change.writes.emplace_back("sleep_light", std::to_string(*minutes * 6));
        change.job = session::kJobWritePowerOptions;
        return change;
    }
    // One branch serves two switches: the name chooses the key, and the value is stored as "1" or
    // "0".
    if (name == "wake-on-motion" || name == "light-off") {
        const std::optional<bool> on = single("on or off") ? ParseSwitch(value) : std::nullopt;
        if (!on) {
            error = name + " takes on or off";
            return std::nullopt;
        }
        change.writes.emplace_back(name == "wake-on-motion" ? "move_wakeup" : "move_closelight",
                                   *on ? "1" : "0");
        change.job = session::kJobWritePowerOptions;
        return change;
    }
    // Reached only for names without a branch. IsFriendlySetting admits only names handled above,
    // so calls from ParseSetting never get here.
    return std::nullopt;
}

// The job that sends a configuration key; 0 for keys no device job sends.
int JobOfRawKey(const std::string& key) {
    // Checked before the "dpi_" prefix so that "dpi_group2_rgb" maps to the colour job. Every
    // other "dpi_" key, such as "dpi_index", gets the stage job.
    if (key.rfind("dpi_group", 0) == 0 && key.size() > 4 && key.compare(key.size() - 4, 4, "_rgb") == 0) {
        return session::kJobWriteDpiColours;
    }
    if (key.rfind("dpi_", 0) == 0) {
        return session::kJobWriteDpiStages;
    }
    if (key == "report_rate" || key == "report_rate_wireless") {
        return session::kJobWriteReportRate;
    }
    if (key == "liftoff_height" || key == "sensor_flag") {
        return session::kJobWriteSensorOptions;
    }
    if (key == "button_respondtime" || key == "sleep_light" || key == "move_wakeup" ||
        key == "move_closelight") {
        return session::kJobWritePowerOptions;
    }
    return 0;
}

}  // namespace

// Accepts an optional minus sign and digits only, at most nine characters, so std::stoi cannot
// overflow; the largest accepted value is 999999999. A lone "-", a plus sign, spaces or empty text
// give nothing.
std::optional<int> ParseInt(const std::string& text) {
    if (text.empty() || text.size() > 9) {
        return std::nullopt;
    }
    size_t start = text[0] == '-' ? 1 : 0;
    if (start == text.size() || !std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                             [](unsigned char ch) { return std::isdigit(ch) != 0; })) {
        return std::nullopt;
    }
    return std::stoi(text);
}

// Requires '#' followed by exactly six hex digits, in either case.
std::optional<int> ParseColour(const std::string& text) {
    if (text.size() != 7 || text[0] != '#' ||
        !std::all_of(text.begin() + 1, text.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; })) {
        return std::nullopt;
    }
    const int rgb = std::stoi(text.substr(1), nullptr, 16);
    // Swaps red and blue so that red lands in the low byte: "#FF8000" reads as 0xFF8000 and is
    // stored as 0x0080FF.
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

// Inverse of ParseColour: the low byte is printed first as red, so 0x0080FF shows as "#FF8000",
// always in upper case. The masks keep each part to two digits, which fits the 8-byte buffer with
// its terminator.
std::string FormatColour(int stored) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", stored & 0xFF, (stored >> 8) & 0xFF,
                  (stored >> 16) & 0xFF);
    return text;
}

std::vector<ReportRate> OfferedReportRates(int reportRateCount) {
    // Any count other than seven gives the first four rates, 125 to 1000 Hz.
    const size_t offered = reportRateCount == 7 ? 7 : 4;
    return std::vector<ReportRate>(std::begin(kReportRates),
                                   std::begin(kReportRates) + static_cast<long>(offered));
}

// Built once as a function-local static. "dpi-color" is left out and accepted only as an alias.
const std::vector<std::string>& FriendlySettingNames() {
    static const std::vector<std::string> names = {
        "dpi",           "dpi-stage", "dpi-colors",     "report-rate", "lift-off", "sensor-options",
        "response-time", "sleep",     "wake-on-motion", "light-off"};
    return names;
}

bool IsFriendlySetting(const std::string& name) {
    const auto& names = FriendlySettingNames();
    return std::find(names.begin(), names.end(), name) != names.end() || name == "dpi-color";
}

// Stage keys follow the stored stage count: two stages give dpi_count, dpi_group0_value and
// dpi_group1_value. A name not listed is returned as its own key.
std::vector<std::string> RawKeysOf(CliContext& c, const std::string& name) {
    if (name == "dpi") {
        std::vector<std::string> keys = {"dpi_count"};
        for (int i = 0; i < StageCount(c); ++i) {
            keys.push_back(StageKey(i, "value"));
        }
        return keys;
    }
    if (name == "dpi-colors" || name == "dpi-color") {
        std::vector<std::string> keys;
        for (int i = 0; i < StageCount(c); ++i) {
            keys.push_back(StageKey(i, "rgb"));
        }
        return keys;
    }
    static const std::pair<const char*, std::vector<std::string>> kSingle[] = {
        {"dpi-stage", {"dpi_index"}},
        {"report-rate", {"report_rate", "report_rate_wireless"}},
        {"lift-off", {"liftoff_height"}},
        {"sensor-options", {"sensor_flag"}},
        {"response-time", {"button_respondtime"}},
        {"sleep", {"sleep_light"}},
        {"wake-on-motion", {"move_wakeup"}},
        {"light-off", {"move_closelight"}},
    };
    for (const auto& [friendly, keys] : kSingle) {
        if (name == friendly) {
            return keys;
        }
    }
    return {name};
}

std::string FormatSetting(CliContext& c, const std::string& requested) {
    // The singular alias is shown like the plural.
    const std::string name = requested == "dpi-color" ? "dpi-colors" : requested;
    if (name == "dpi" || name == "dpi-colors") {
        std::vector<std::string> items;
        for (int i = 0; i < StageCount(c); ++i) {
            const int stored = StoredInt(c, StageKey(i, name == "dpi" ? "value" : "rgb"));
            items.push_back(name == "dpi" ? std::to_string(stored) : FormatColour(stored));
        }
        return Join(items, ",");
    }
    if (name == "dpi-stage") {
        return std::to_string(StoredInt(c, "dpi_index") + 1);
    }
    if (name == "report-rate") {
        const int code = StoredInt(c, "report_rate");
        // Searches all seven rates, not only those offered; an unknown code is shown as "code N".
        for (const ReportRate& r : kReportRates) {
            if (r.code == code) {
                return std::to_string(r.hz) + "Hz";
            }
        }
        return "code " + std::to_string(code);
    }
    if (name == "lift-off") {
        // Any stored value other than 2 shows as 1mm.
        return StoredInt(c, "liftoff_height") == 2 ? "2mm" : "1mm";
    }
    if (name == "sensor-options") {
        const int flag = StoredInt(c, "sensor_flag");
        std::vector<std::string> on;
        for (int i = 0; i < 3; ++i) {
            if ((flag & kSensorOptionBits[i]) != 0) {
                on.push_back(std::to_string(i + 1));
            }
        }
        return on.empty() ? "none" : Join(on, ",");
    }
    if (name == "response-time") {
        return c.Config("button_respondtime");
    }
    if (name == "sleep") {
        const int units = StoredInt(c, "sleep_light");
        // Whole minutes when the units divide by six (30 gives "5min"), otherwise seconds (9 gives
        // "90s").
        return units % 6 == 0 ? std::to_string(units / 6) + "min" : std::to_string(units * 10) + "s";
    }
    if (name == "wake-on-motion" || name == "light-off") {
        return StoredInt(c, name == "wake-on-motion" ? "move_wakeup" : "move_closelight") != 0 ? "on" : "off";
    }
    // Any other name is a raw key, shown as its stored text.
    return c.Config(name);
}

std::optional<SettingChange> ParseSetting(CliContext& c, const std::string& name,
                                          const std::vector<std::string>& values, std::string& error) {
    // Friendly names go to ParseOne. Anything else must already be a key of the current profile
    // and one that a device job sends.
    if (IsFriendlySetting(name)) {
        return ParseOne(c, name, values, error);
    }
    std::string stored;
    if (!c.Store().GetConfigValue(c.Profile(), name, stored)) {
        error = "unknown setting '" + name + "'; settings: " + Join(FriendlySettingNames(), ", ") +
                ", or a configuration key";
        return std::nullopt;
    }
    const int job = JobOfRawKey(name);
    // Parsed before the job check but used only after it, so an unsent key is reported as such
    // even when its value is bad.
    const std::optional<int> number = values.size() == 1 ? ParseInt(values.front()) : std::nullopt;
    if (job == 0) {
        error = "'" + name + "' is not sent to the mouse; whiskerctl sets only keys the mouse takes";
        return std::nullopt;
    }
    if (!number) {
        error = "'" + name + "' takes one whole number";
        return std::nullopt;
    }
    SettingChange change;
    int value = *number;
    // Only raw stage DPI keys are range-checked and snapped; other raw keys store the number as
    // given.
    if (name.rfind("dpi_group", 0) == 0 && name.size() > 6 &&
        name.compare(name.size() - 6, 6, "_value") == 0) {
        // A stage value typed as a raw key follows the same rules as `dpi`.
        const int sensor = c.Session().State().sensor_code;
        if (value < kLowestDpi || value > kHighestDpi) {
            error = "DPI values go from " + std::to_string(kLowestDpi) + " to " + std::to_string(kHighestDpi);
            return std::nullopt;
        }
        value = commands::SnapDpi(sensor, value);
        if (value != *number) {
            change.notes.push_back(std::to_string(*number) + " DPI adjusted to " + std::to_string(value) +
                                   " (the sensor's steps and range)");
        }
    }
    change.writes.emplace_back(name, std::to_string(value));
    change.job = job;
    return change;
}

}  // namespace whisker::cli
