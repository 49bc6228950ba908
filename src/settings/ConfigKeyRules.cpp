#include "settings/ConfigKeyRules.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "descriptions/ConfigKeys.h"

namespace whisker::settings {

namespace {

// One byte of 10-second units goes to the mouse. The pages offer a few of these values;
// descriptions and the defaults of a new profile use others (10 s, 5 min), so the key
// takes every one of them.
constexpr int64_t kHighestSleepUnits = 255;
constexpr int64_t kHighestOptionByte = 255;

// A stage's key of this field, e.g. dpi_group2_rgb.
bool IsStageKey(const std::string& key, config::StageField field) {
    const std::optional<config::StageKeyParts> parts = config::ParseStageKey(key);
    return parts && parts->field == field;
}

// dpi_count or dpi_flag: both hold the number of stages, and a write of one is a write of both.
bool IsStageCountKey(const std::string& key) {
    return std::find(std::begin(config::kStageCountKeys), std::end(config::kStageCountKeys), key) !=
           std::end(config::kStageCountKeys);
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
    if (IsStageKey(key, config::kStageRgb)) {
        return SettingOf(SettingId::kDpiColours).job;
    }
    // Every other DPI key (values, count, current stage, flag) travels with the stages.
    if (config::IsDpiKey(key)) {
        return SettingOf(SettingId::kDpi).job;
    }
    const Setting* owner = OwnerOf(key);
    return owner != nullptr ? owner->job : 0;
}

KeyRule RuleOfKey(const std::string& key, const DeviceFacts& facts) {
    if (IsStageKey(key, config::kStageValue)) {
        return {KeyRuleKind::kStageDpi, {kLowestTypedDpi, kHighestTypedDpi, 1}, {}};
    }
    if (IsStageKey(key, config::kStageRgb)) {
        return RangeRule(0, kHighestRgb);
    }
    if (key == config::kDpiIndex) {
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
        for (const char* countKey : config::kStageCountKeys) {
            change.writes.emplace_back(countKey, std::to_string(stored));
        }
        return change;
    }
    change.writes.emplace_back(key, std::to_string(stored));
    return change;
}

}  // namespace whisker::settings
