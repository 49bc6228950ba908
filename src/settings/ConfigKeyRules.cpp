#include "settings/ConfigKeyRules.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "commands/DpiRules.h"

namespace whisker::settings {

namespace {

// One byte of 10-second units goes to the mouse. The pages offer a few of these values;
// descriptions and the defaults of a new profile use others (10 s, 5 min), so the key
// takes every one of them.
constexpr int64_t kHighestSleepUnits = 255;
constexpr int64_t kHighestOptionByte = 255;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// "dpi_group<N><field>", e.g. dpi_group2_rgb.
bool IsStageKey(const std::string& key, std::string_view field) {
    constexpr std::string_view kStagePrefix = "dpi_group";
    return key.size() > kStagePrefix.size() + field.size() && StartsWith(key, kStagePrefix) &&
           EndsWith(key, field);
}

// dpi_count or dpi_flag: both hold the number of stages, and a write of one is a write of both.
bool IsStageCountKey(const std::string& key) {
    return std::find(std::begin(commands::kStageCountKeys), std::end(commands::kStageCountKeys), key) !=
           std::end(commands::kStageCountKeys);
}

const Setting* OwnerOf(const std::string& key) {
    for (const Setting& s : AllSettings()) {
        if (std::find(s.keys.begin(), s.keys.end(), key) != s.keys.end()) {
            return &s;
        }
    }
    return nullptr;
}

KeyRule RangeRule(int64_t min, int64_t max) {
    return {KeyRuleKind::kRange, {min, max, 1}, {}};
}

// The rule of a key that belongs to a friendly setting: that setting's stored codes.
std::optional<KeyRule> RuleOfOwnedKey(const std::string& key, const DeviceFacts& facts) {
    const Setting* owner = OwnerOf(key);
    if (owner == nullptr) {
        return std::nullopt;
    }
    switch (owner->kind) {
        case SettingKind::kChoice: {
            KeyRule rule{KeyRuleKind::kCodes, {}, {}};
            for (const Choice& c : ChoicesOf(*owner, facts)) {
                rule.codes.push_back(c.stored);
            }
            return rule;
        }
        case SettingKind::kRange:
        case SettingKind::kSwitch:
            // Shown and stored values are the same.
            return KeyRule{KeyRuleKind::kRange, RangeOf(*owner, facts), {}};
        default:
            // Option bits: the key's other bits are not the setting's to limit.
            return std::nullopt;
    }
}

std::string CodesText(const std::vector<int64_t>& codes) {
    std::string text;
    for (int64_t c : codes) {
        text += (text.empty() ? "" : ", ") + std::to_string(c);
    }
    return text;
}

std::nullopt_t Refuse(Error& error, ErrorKind kind, std::string message) {
    error = Error(kind, 0, std::move(message));
    return std::nullopt;
}

}  // namespace

int JobOfKey(const std::string& key) {
    if (IsStageKey(key, "_rgb")) {
        return SettingOf(SettingId::kDpiColours).job;
    }
    // Every other DPI key (values, count, current stage, flag) travels with the stages.
    if (StartsWith(key, "dpi_")) {
        return SettingOf(SettingId::kDpi).job;
    }
    const Setting* owner = OwnerOf(key);
    return owner != nullptr ? owner->job : 0;
}

KeyRule RuleOfKey(const std::string& key, const DeviceFacts& facts) {
    if (IsStageKey(key, "_value")) {
        return {KeyRuleKind::kStageDpi, {kLowestTypedDpi, kHighestTypedDpi, 1}, {}};
    }
    if (IsStageKey(key, "_rgb")) {
        return RangeRule(0, kHighestRgb);
    }
    if (key == "dpi_index") {
        return RangeRule(0, std::clamp(facts.stage_count, 1, kStageSlots) - 1);
    }
    if (IsStageCountKey(key)) {
        return RangeRule(1, kStageSlots);
    }
    if (key == SettingOf(SettingId::kSleep).keys.front()) {
        return RangeRule(0, kHighestSleepUnits);
    }
    if (const std::optional<KeyRule> owned = RuleOfOwnedKey(key, facts)) {
        return *owned;
    }
    // Option bits: every bit of the one byte the key fills, the options' and the others.
    if (const Setting* owner = OwnerOf(key); owner != nullptr && owner->kind == SettingKind::kOptionBits) {
        return RangeRule(0, kHighestOptionByte);
    }
    return RangeRule(0, kLargestStoredValue);
}

std::optional<Change> KeyToStoredValue(const std::string& key, int64_t value, const DeviceFacts& facts,
                                       Error& error) {
    Change change;
    change.job = JobOfKey(key);
    if (change.job == 0) {
        return Refuse(error, ErrorKind::kNotSent, "'" + key + "' is not sent to the mouse");
    }
    const KeyRule rule = RuleOfKey(key, facts);
    int64_t stored = value;
    switch (rule.kind) {
        case KeyRuleKind::kStageDpi: {
            const std::optional<int> dpi = DpiForStage(facts.sensor_code, value);
            if (!dpi) {
                return Refuse(
                    error, ErrorKind::kOutOfRange,
                    key + ": " + std::to_string(value) + " is not " + DescribeRange(rule.range) + " DPI");
            }
            stored = *dpi;
            if (stored != value) {
                change.notes.push_back(DpiAdjustedNote(value, *dpi));
            }
            break;
        }
        case KeyRuleKind::kCodes:
            if (std::find(rule.codes.begin(), rule.codes.end(), value) == rule.codes.end()) {
                return Refuse(error, ErrorKind::kOutOfRange,
                              key + ": " + std::to_string(value) + " is not one of " + CodesText(rule.codes));
            }
            break;
        case KeyRuleKind::kRange:
            if (!rule.range.Contains(value)) {
                return Refuse(error, ErrorKind::kOutOfRange,
                              key + ": " + std::to_string(value) + " is not " + DescribeRange(rule.range));
            }
            break;
    }
    if (IsStageCountKey(key)) {
        for (const char* countKey : commands::kStageCountKeys) {
            change.writes.emplace_back(countKey, std::to_string(stored));
        }
        return change;
    }
    change.writes.emplace_back(key, std::to_string(stored));
    return change;
}

}  // namespace whisker::settings
