/*
 * Converts between the words a user types or reads and the numeric values of the settings model.
 * Parsing splits the words into items by setting kind (ItemsOf) and reads each item by kind
 * (ParseItem) into the model's unit. Range checks are left to the model or the action, and errors
 * are rebuilt as text from the setting's usage or the DPI range. Formatting runs the other way,
 * from ToShownValues through FormatValue. The Terms table links a setting to its suffixes, scale
 * and unit word, and both directions use the same scale.
 */
#include "commandline/Settings.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <sstream>

#include "platform/Utf8.h"
#include "settings/ConfigKeyRules.h"
#include "settings/WholeNumber.h"

namespace whisker::commandline {

namespace {

using settings::Choice;
using settings::DeviceFacts;
using settings::Setting;
using settings::SettingId;
using settings::SettingKind;
using settings::StoredLookup;

// How a setting's numbers are typed and shown around the plain number.
struct Terms {
    SettingId id;
    const char* typed_suffix;  // may follow a typed number, in any case
    const char* shown_suffix;  // follows a shown number
    int64_t typed_scale;       // a typed number times this is the model's value
    // The word for the unit where typed numbers go bare ("minutes"); "" where they carry
    // the shown suffix ("1000Hz").
    const char* unit_word;
};

// Settings not listed fall back to kPlainNumber, with no suffix and scale 1; sleep typed as "10"
// or "10min" becomes 600 seconds.
constexpr Terms kTerms[] = {
    {SettingId::kDpi, "dpi", "", 1, ""},
    {SettingId::kReportRate, "hz", "Hz", 1, ""},
    {SettingId::kLiftOff, "mm", "mm", 1, "millimetres"},
    {SettingId::kResponseTime, "ms", "", 1, ""},
    // The model counts seconds; the user types minutes.
    {SettingId::kSleep, "min", "min", 60, "minutes"},
};
// Returned by TermsOf only when no entry matched; its id is never compared.
constexpr Terms kPlainNumber{SettingId::kDpiStage, "", "", 1, ""};

// The first entry whose id matches wins; the table is searched in order.
const Terms& TermsOf(const Setting& setting) {
    for (const Terms& t : kTerms) {
        if (t.id == setting.id) {
            return t;
        }
    }
    return kPlainNumber;
}

std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& i : items) {
        // The separator goes only between items: {"a","b"} with ", " gives "a, b", and an empty
        // vector gives "".
        text += (text.empty() ? "" : separator) + i;
    }
    return text;
}

// "1, 2 or 5".
std::string JoinOr(const std::vector<std::string>& items) {
    // With zero or one item there is nothing to join with "or": {} gives "" and {"5"} gives "5".
    if (items.size() < 2) {
        return Join(items, "");
    }
    // {"1","2","5"} joins the first two with ", " and appends " or 5".
    return Join(std::vector<std::string>(items.begin(), items.end() - 1), ", ") + " or " + items.back();
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    // getline yields no empty part after a trailing comma, so "800,1600," gives two parts, while
    // ",800" gives an empty first part that ListOf then drops.
    while (std::getline(in, part, separator)) {
        parts.push_back(part);
    }
    return parts;
}

// Several values given as separate words or comma-separated in one.
std::vector<std::string> ListOf(const std::vector<std::string>& words) {
    std::vector<std::string> items;
    for (const std::string& w : words) {
        // Words and commas mix freely: {"800,1600","3200"} and {"800","1600,3200"} both give 800,
        // 1600, 3200, and empty pieces from doubled commas are skipped.
        for (const std::string& p : Split(w, ',')) {
            if (!p.empty()) {
                items.push_back(p);
            }
        }
    }
    return items;
}

// The words of a setting as one item per value. Option lists take 'none' for no option;
// an empty option list is a mistake rather than a way to say none.
std::optional<std::vector<std::string>> ItemsOf(const Setting& setting,
                                                const std::vector<std::string>& words) {
    if (setting.kind == SettingKind::kStageList) {
        return ListOf(words);
    }
    if (setting.kind == SettingKind::kOptionBits) {
        const std::vector<std::string> items = ListOf(words);
        // No items at all, as from a lone ",", is refused rather than read as none.
        if (items.empty()) {
            return std::nullopt;
        }
        // "none" counts only when it stands alone, in any case; in "none,1" it stays an item, and
        // ParseNumber later rejects it.
        const bool none = items.size() == 1 && platform::LowerAscii(items.front()) == "none";
        return none ? std::vector<std::string>() : items;
    }
    // Other kinds keep each word whole, so a comma stays part of the item.
    return words;
}

// A number, optionally followed by the setting's suffix ("1000Hz"), in the model's unit.
std::optional<int64_t> ParseNumber(const std::string& text, const Terms& terms) {
    std::string t = platform::LowerAscii(text);
    const std::string suffix = terms.typed_suffix;
    // The suffix is stripped only when something comes before it: "1000HZ" becomes "1000", but
    // "hz" alone stays and then fails as a number.
    if (!suffix.empty() && t.size() > suffix.size() &&
        t.compare(t.size() - suffix.size(), suffix.size(), suffix) == 0) {
        t.erase(t.size() - suffix.size());
    }
    const std::optional<int64_t> number = settings::ParseWholeNumber(t);
    int64_t scaled = 0;
    // The scaling multiply is checked for overflow: sleep "10min" gives 10 × 60 = 600, while a
    // number near the int64 limit times 60 is refused.
    if (!number || __builtin_mul_overflow(*number, terms.typed_scale, &scaled)) {
        return std::nullopt;
    }
    return scaled;
}

std::optional<int64_t> ParseSwitch(const std::string& text) {
    const std::string t = platform::LowerAscii(text);
    // Matching ignores case; anything outside these two word sets is refused.
    if (t == "on" || t == "1" || t == "yes" || t == "true") {
        return 1;
    }
    if (t == "off" || t == "0" || t == "no" || t == "false") {
        return 0;
    }
    return std::nullopt;
}

// "#RRGGBB" as 0xRRGGBB.
std::optional<int64_t> ParseRgb(const std::string& text) {
    // Accepts exactly '#' plus six hex digits, so "#f80" and "ff8000" are refused.
    if (text.size() != 7 || text[0] != '#' ||
        !std::all_of(text.begin() + 1, text.end(), [](unsigned char ch) { return std::isxdigit(ch) != 0; })) {
        return std::nullopt;
    }
    // Six hex digits always fit in long long; "#ff8000" gives 0xFF8000.
    return std::stoll(text.substr(1), nullptr, 16);
}

std::string FormatRgb(int64_t rgb) {
    char text[8];
    // Only the low 24 bits are shown, in upper-case hex: 0xFF8000 gives "#FF8000". The buffer
    // holds seven characters plus the terminator.
    std::snprintf(text, sizeof text, "#%02X%02X%02X", static_cast<unsigned>((rgb >> 16) & 0xFF),
                  static_cast<unsigned>((rgb >> 8) & 0xFF), static_cast<unsigned>(rgb & 0xFF));
    return text;
}

std::optional<int64_t> ParseItem(const Setting& setting, std::size_t index, const std::string& item) {
    switch (setting.kind) {
        case SettingKind::kStageColour:
            // The first item of a stage colour is the stage number; every later item is read as a
            // colour.
            return index == 0 ? settings::ParseWholeNumber(item) : ParseRgb(item);
        case SettingKind::kSwitch:
            return ParseSwitch(item);
        default:
            // Stage lists, stage indexes, choices, ranges and option numbers are all read as
            // numbers in the setting's terms.
            return ParseNumber(item, TermsOf(setting));
    }
}

// A value in the user's terms: "1000Hz", "2mm", "10min"; sleep times that are not whole
// minutes in seconds ("10s").
std::string FormatNumber(const Setting& setting, int64_t value) {
    const Terms& terms = TermsOf(setting);
    // A scaled value that is not a whole multiple is shown in the model's unit: sleep 90 is shown
    // as "90" followed by setting.unit, while 600 is shown as "10min".
    if (terms.typed_scale != 1 && value % terms.typed_scale != 0) {
        return std::to_string(value) + setting.unit;
    }
    return std::to_string(value / terms.typed_scale) + terms.shown_suffix;
}

std::string FormatValue(const Setting& setting, int64_t value) {
    switch (setting.kind) {
        case SettingKind::kStageColour:
            return FormatRgb(value);
        case SettingKind::kSwitch:
            // Any non-zero value shows as on.
            return value != 0 ? "on" : "off";
        default:
            return FormatNumber(setting, value);
    }
}

// The choices as typed: "1000Hz" where the unit has no word, else the bare number.
std::vector<std::string> TypedChoices(const Setting& setting, const std::vector<Choice>& choices) {
    const Terms& terms = TermsOf(setting);
    std::vector<std::string> typed;
    typed.reserve(choices.size());
    for (const Choice& c : choices) {
        // Each choice is divided by the scale, and it carries the shown suffix only when the unit
        // has no word: report rate 1000 gives "1000Hz", and lift-off 2 gives "2".
        typed.push_back(std::to_string(c.shown / terms.typed_scale) +
                        (*terms.unit_word ? "" : terms.shown_suffix));
    }
    return typed;
}

std::string ChoiceUsage(const Setting& setting, const DeviceFacts& facts) {
    const std::vector<std::string> typed = TypedChoices(setting, settings::ChoicesOf(setting, facts));
    const std::string unitWord = TermsOf(setting).unit_word;
    // Sleep puts its unit word first ("minutes: ..."). Other units with a word follow the list in
    // brackets, and units without one list their choices after "one of".
    if (setting.id == SettingId::kSleep) {
        return unitWord + ": " + JoinOr(typed);
    }
    return unitWord.empty() ? "one of " + Join(typed, ", ") : JoinOr(typed) + " (" + unitWord + ")";
}

// One setting in the help of `set`, e.g. "lift-off 1|2 (millimetres)".
std::string Syntax(const Setting& setting) {
    std::string name = setting.name;
    switch (setting.kind) {
        case SettingKind::kStageList: {
            const settings::ValueRange count = settings::ValueCountOf(setting);
            return name + " " + std::to_string(count.min) + " to " + std::to_string(count.max) +
                   " values (adjusted to the sensor's steps and range)";
        }
        case SettingKind::kStageIndex:
            return name + " N";
        case SettingKind::kStageColour:
            // A colour setting is named by its alias when it has one.
            return std::string(setting.alias != nullptr ? setting.alias : setting.name) + " N #RRGGBB";
        case SettingKind::kChoice: {
            // The choices offered with empty DeviceFacts form the baseline. Any further known
            // choices are named as a span, from the first beyond the baseline to the last.
            const std::vector<std::string> offered = TypedChoices(setting, settings::ChoicesOf(setting, {}));
            const std::vector<std::string> known = TypedChoices(setting, setting.choices);
            std::string text = name + " " + Join(offered, "|");
            if (known.size() > offered.size()) {
                text += " (" + known[offered.size()] + " to " + known.back() + " on mice that offer them)";
            }
            const std::string unitWord = TermsOf(setting).unit_word;
            return unitWord.empty() ? text : text + " (" + unitWord + ")";
        }
        case SettingKind::kRange:
            return name + " " + std::to_string(setting.range.min) + ".." + std::to_string(setting.range.max);
        case SettingKind::kSwitch:
            return name + " on|off";
        case SettingKind::kOptionBits: {
            std::vector<std::string> numbers;
            for (const settings::OptionBit& o : setting.options) {
                numbers.push_back(std::to_string(o.number));
            }
            return name + " " + Join(numbers, ",") + "|none";
        }
    }
    return name;
}

// What a setting takes, as `set` says it when a value is wrong.
std::string Usage(const Setting& setting, const DeviceFacts& facts) {
    std::string name = setting.name;
    // Computed from this mouse's facts, though only the stage index, stage colour and range
    // messages use it.
    const settings::ValueRange range = settings::RangeOf(setting, facts);
    switch (setting.kind) {
        case SettingKind::kStageList: {
            const settings::ValueRange count = settings::ValueCountOf(setting);
            return name + " takes " + std::to_string(count.min) + " to " + std::to_string(count.max) +
                   " values, e.g. dpi 800,1600,3200";
        }
        case SettingKind::kStageIndex:
            return name + " takes a stage number " + settings::DescribeRange(range);
        case SettingKind::kStageColour:
            // Said of one stage, under the name for one colour.
            return std::string(setting.alias != nullptr ? setting.alias : setting.name) +
                   " takes a stage number (" + std::to_string(range.min) + " to " +
                   std::to_string(range.max) + ") and a colour #RRGGBB, e.g. dpi-color 1 '#ff8000'";
        case SettingKind::kChoice:
            return name + " takes " + ChoiceUsage(setting, facts);
        case SettingKind::kRange:
            return name + " takes a number " + settings::DescribeRange(range);
        case SettingKind::kSwitch:
            return name + " takes on or off";
        case SettingKind::kOptionBits: {
            std::vector<std::string> numbers;
            for (const settings::OptionBit& o : setting.options) {
                numbers.push_back(std::to_string(o.number));
            }
            return name + " takes the options to turn on (" + Join(numbers, ", ") +
                   ", comma-separated) or 'none'";
        }
    }
    return name;
}

// A DPI value that is not one, quoted as typed, with the typed range and the sensor's.
std::string DpiItemError(const std::string& item, const DeviceFacts& facts) {
    // The sensor's slider range is looked up from facts.sensor_code each time the message is
    // built.
    const settings::DpiSliderRange sensor = settings::DpiSliderOf(facts.sensor_code);
    return "'" + item + "' is not a DPI value; values go from " + std::to_string(settings::kLowestTypedDpi) +
           " to " + std::to_string(settings::kHighestTypedDpi) +
           " (this mouse: " + std::to_string(sensor.dpi_min) + " to " + std::to_string(sensor.dpi_max) + ")";
}

std::string ValueError(const Setting& setting, const DeviceFacts& facts, const std::string& item) {
    // Only DPI lists name the bad item; other kinds repeat their whole usage.
    return setting.kind == SettingKind::kStageList ? DpiItemError(item, facts) : Usage(setting, facts);
}

// An optional sign and digits: a number, if perhaps one too large to read.
bool LooksLikeWholeNumber(const std::string& text) {
    // A sign is skipped only at the front: "-" or "+" alone has no digits and is refused, and so
    // is "12a".
    const std::size_t start = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return text.size() > start && std::all_of(text.begin() + static_cast<long>(start), text.end(),
                                              [](unsigned char ch) { return std::isdigit(ch) != 0; });
}

// Stage-DPI rules describe rule.range, and code rules list their allowed codes; kRange breaks out
// to the shared text after the switch.
std::string KeyRuleError(const std::string& key, const settings::KeyRule& rule) {
    switch (rule.kind) {
        case settings::KeyRuleKind::kStageDpi:
            return "DPI values go " + settings::DescribeRange(rule.range);
        case settings::KeyRuleKind::kCodes: {
            std::vector<std::string> codes;
            for (int64_t c : rule.codes) {
                codes.push_back(std::to_string(c));
            }
            return "'" + key + "' takes one of " + Join(codes, ", ");
        }
        case settings::KeyRuleKind::kRange:
            break;
    }
    return "'" + key + "' takes a whole number " + settings::DescribeRange(rule.range);
}

}  // namespace

std::optional<int> ParseInt(const std::string& text) {
    const std::optional<int64_t> number = settings::ParseWholeNumber(text);
    // Values outside int are refused rather than truncated: 3000000000 exceeds INT_MAX.
    if (!number || *number < INT_MIN || *number > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<int>(*number);
}

std::optional<int> ParseColour(const std::string& text) {
    const std::optional<int64_t> rgb = ParseRgb(text);
    if (!rgb) {
        return std::nullopt;
    }
    // Converts only between typed hex and the model's stored colour layout.
    return static_cast<int>(settings::StoredColourOfRgb(*rgb));
}

std::string FormatColour(int stored) {
    return FormatRgb(settings::RgbOfStoredColour(stored));
}

std::vector<ReportRate> OfferedReportRates(int reportRateCount) {
    std::vector<ReportRate> rates;
    for (const Choice& c : settings::ReportRateChoices(reportRateCount)) {
        // The model's int64 shown and stored values are narrowed to int for hz and code.
        rates.push_back({static_cast<int>(c.shown), static_cast<int>(c.stored)});
    }
    return rates;
}

std::string SettingsSyntax() {
    std::vector<std::string> parts;
    for (const Setting& s : settings::AllSettings()) {
        parts.push_back(Syntax(s));
    }
    return Join(parts, "; ");
}

const std::vector<std::string>& FriendlySettingNames() {
    // Built once, on the first call, from AllSettings and kept for the program's life, so the
    // returned reference stays valid.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const Setting& s : settings::AllSettings()) {
            all.emplace_back(s.name);
        }
        return all;
    }();
    return names;
}

bool IsFriendlySetting(const std::string& name) {
    return settings::FindSetting(name) != nullptr;
}

settings::DeviceFacts DeviceFactsOf(CliContext& c) {
    const session::DeviceState state = c.Session().State();
    DeviceFacts facts;
    facts.sensor_code = state.sensor_code;
    facts.report_rate_count = state.report_rate_count;
    // The stored stages are read from the active profile through StoredLookupOf and folded into
    // the facts.
    return settings::WithStoredStages(facts, StoredLookupOf(c));
}

settings::StoredLookup StoredLookupOf(CliContext& c) {
    // The lambda captures c by reference, so the lookup must not outlive the context.
    return [&c](const std::string& key) { return c.Config(key); };
}

std::vector<std::string> RawKeysOf(CliContext& c, const std::string& name) {
    if (const Setting* setting = settings::FindSetting(name)) {
        return settings::StoreKeys(*setting, DeviceFactsOf(c));
    }
    // An unknown name is returned as its own single key, without checking that it exists.
    return {name};
}

std::string FormatSetting(const Setting& setting, const DeviceFacts& facts, const StoredLookup& stored) {
    const settings::ShownValues shown = settings::ToShownValues(setting, facts, stored);
    // A stored code the model could not match is shown as its raw number.
    if (shown.unmatched_code) {
        return "code " + std::to_string(*shown.unmatched_code);
    }
    std::vector<std::string> words;
    for (int64_t v : shown.values) {
        words.push_back(FormatValue(setting, v));
    }
    // Option bits with nothing on show "none", the same word ItemsOf accepts on input.
    if (setting.kind == SettingKind::kOptionBits && words.empty()) {
        return "none";
    }
    return Join(words, ",");
}

std::string FormatSetting(CliContext& c, const std::string& name) {
    if (const Setting* setting = settings::FindSetting(name)) {
        return FormatSetting(*setting, DeviceFactsOf(c), StoredLookupOf(c));
    }
    // Not a friendly setting: the raw stored text comes from c.Config.
    return c.Config(name);
}

std::optional<std::vector<int64_t>> ParseSettingValues(const Setting& setting,
                                                       const std::vector<std::string>& values,
                                                       const DeviceFacts& facts, std::string& error) {
    const std::optional<std::vector<std::string>> items = ItemsOf(setting, values);
    // A wrong number of DPI values is named before any of the values.
    if (!items || (setting.kind == SettingKind::kStageList &&
                   !settings::ValueCountOf(setting).Contains(static_cast<int64_t>(items->size())))) {
        error = Usage(setting, facts);
        return std::nullopt;
    }
    std::vector<int64_t> typed;
    for (std::size_t i = 0; i < items->size(); ++i) {
        // Parsing stops at the first bad item, so only that item is named; the index matters only
        // for stage colours.
        const std::optional<int64_t> value = ParseItem(setting, i, (*items)[i]);
        if (!value) {
            error = ValueError(setting, facts, (*items)[i]);
            return std::nullopt;
        }
        typed.push_back(*value);
    }
    // No range check happens here; the action or ToStoredValues does that.
    return typed;
}

std::string RefusalText(const Setting& setting, const std::vector<std::string>& values,
                        const DeviceFacts& facts, const settings::Error& refused) {
    const std::optional<std::vector<std::string>> items = ItemsOf(setting, values);
    // Only an out-of-range refusal whose item index lies within the items is quoted by item; any
    // other refusal gets the usage text.
    const bool oneValue =
        items && refused.kind == settings::ErrorKind::kOutOfRange && refused.item < items->size();
    // Items are recomputed from the same words, so the refusal's index points at the same item the
    // parse used.
    return oneValue ? ValueError(setting, facts, (*items)[refused.item]) : Usage(setting, facts);
}

std::optional<SettingChange> ParseSetting(const Setting& setting, const std::vector<std::string>& values,
                                          const DeviceFacts& facts, const StoredLookup& stored,
                                          std::string& error) {
    const std::optional<std::vector<int64_t>> typed = ParseSettingValues(setting, values, facts, error);
    if (!typed) {
        return std::nullopt;
    }
    settings::Error refused;
    std::optional<SettingChange> change = settings::ToStoredValues(setting, *typed, facts, stored, refused);
    if (!change) {
        error = RefusalText(setting, values, facts, refused);
    }
    return change;
}

std::optional<int64_t> ParseConfigKeyValue(const std::string& key, const std::vector<std::string>& values,
                                           const DeviceFacts& facts, std::string& error) {
    // A key whose job is 0 is refused before its value is read.
    if (settings::JobOfKey(key) == 0) {
        error = "'" + key + "' is not sent to the mouse; whiskerctl sets only keys the mouse takes";
        return std::nullopt;
    }
    // Exactly one word is accepted; two words, or a comma list in one word, fail.
    const std::optional<int64_t> number =
        values.size() == 1 ? settings::ParseWholeNumber(values.front()) : std::nullopt;
    // Tells garbage from a well-formed but unreadable number: "abc" gets this error, while
    // "99999999999999999999" passes on to the range text.
    if (!number && !(values.size() == 1 && LooksLikeWholeNumber(values.front()))) {
        error = "'" + key + "' takes one whole number";
        return std::nullopt;
    }
    // A number too large to read is out of range like any other.
    if (!number) {
        // The result is still empty here, so the caller gets the key's rule text as its error.
        error = KeyRefusalText(key, facts);
    }
    return number;
}

std::string KeyRefusalText(const std::string& key, const DeviceFacts& facts) {
    return KeyRuleError(key, settings::RuleOfKey(key, facts));
}

std::optional<SettingChange> ParseConfigKey(const std::string& key, const std::vector<std::string>& values,
                                            const DeviceFacts& facts, std::string& error) {
    const std::optional<int64_t> number = ParseConfigKeyValue(key, values, facts, error);
    if (!number) {
        return std::nullopt;
    }
    settings::Error refused;
    // KeyToStoredValue applies the key rule; on refusal the error is rebuilt from the rule, not
    // from `refused`.
    std::optional<SettingChange> change = settings::KeyToStoredValue(key, *number, facts, refused);
    if (!change) {
        error = KeyRefusalText(key, facts);
    }
    return change;
}

bool IsConfigKeyOf(CliContext& c, const std::string& name, std::string& error) {
    std::string stored;
    // Existence is checked in the active profile's store; the value read is discarded.
    if (c.Store().GetConfigValue(c.Profile(), name, stored)) {
        return true;
    }
    error = "unknown setting '" + name + "'; settings: " + Join(FriendlySettingNames(), ", ") +
            ", or a configuration key";
    return false;
}

std::optional<SettingChange> ParseSetting(CliContext& c, const std::string& name,
                                          const std::vector<std::string>& values, std::string& error) {
    // A friendly name wins over a configuration key of the same name.
    if (const Setting* setting = settings::FindSetting(name)) {
        return ParseSetting(*setting, values, DeviceFactsOf(c), StoredLookupOf(c), error);
    }
    if (!IsConfigKeyOf(c, name, error)) {
        return std::nullopt;
    }
    // DeviceFactsOf runs again here, so the session state and stored stages are read afresh.
    return ParseConfigKey(name, values, DeviceFactsOf(c), error);
}

}  // namespace whisker::commandline
