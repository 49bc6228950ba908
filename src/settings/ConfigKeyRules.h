#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/SettingsModel.h"

// Configuration keys set directly by name (`whiskerctl set report_rate 1`): which device
// job sends each, and what each may hold. A key behind a friendly setting takes that
// setting's stored codes; a key without a rule of its own takes 0..kLargestStoredValue,
// because stored text is read back as int and anything larger would not survive that.
namespace whisker::settings {

inline constexpr int64_t kLargestStoredValue = INT_MAX;

enum class KeyRuleKind {
    kRange,     // a whole number in `range`
    kCodes,     // one of `codes`
    kStageDpi,  // a stage's DPI: `range` is the typed range, the value is snapped (DpiForStage)
};

struct KeyRule {
    KeyRuleKind kind = KeyRuleKind::kRange;
    ValueRange range;
    std::vector<int64_t> codes;
};

// The job that sends a configuration key; 0 for keys no device job sends.
int JobOfKey(const std::string& key);

// What `key` may hold.
KeyRule RuleOfKey(const std::string& key, const DeviceFacts& facts);

// The write of `value` to `key`, or nothing with `error` set: kNotSent for a key no job
// sends, kOutOfRange for a value outside the key's rule. A stage DPI value is snapped to
// the sensor with a note, as the dpi setting does.
std::optional<Change> KeyToStoredValue(const std::string& key, int64_t value, const DeviceFacts& facts,
                                       Error& error);

}  // namespace whisker::settings
