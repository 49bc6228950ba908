#include "settings/ExchangeRules.h"

#include <algorithm>
#include <iterator>

#include "platform/Utf8.h"
#include "settings/ConfigKeyRules.h"
#include "settings/WholeNumber.h"
#include "storage/LightingDefaults.h"
#include "storage/StoreRecords.h"

namespace whisker::settings {

namespace {

struct AttributeRule {
    ExchangeRow row;
    const char* attribute;
    ValueRange range;
};

// The key table has 21 button slots; function types 1 to 9 (0 leaves a button at its
// factory function). A value names a table row, a key usage, a count or a macro id.
constexpr int64_t kHighestKeySlot = 20;
constexpr int64_t kHighestFunctionType = kDisabled;
// Lighting modes 0 to 5 exist in the lighting command; seven colour slots.
constexpr int64_t kHighestLightMode = 5;
constexpr int64_t kHighestColourSlot = 6;
// Play types repeat, while held, toggle (and 3, played like while held); delay types none,
// recorded, fixed. A macro event is a delay, a key or a button going down or up; its
// value a delay in milliseconds (16 bits on the mouse), a key usage or a button bit.
constexpr int64_t kHighestPlayType = 3;
constexpr int64_t kHighestPlayTimes = 255;
constexpr int64_t kHighestDelayType = 2;
constexpr int64_t kHighestEventType = 5;
constexpr int64_t kHighestEventValue = 0xFFFF;

const AttributeRule kRules[] = {
    {ExchangeRow::kKey, "key_code", {0, kHighestKeySlot, 1}},
    {ExchangeRow::kKey, "macro_type", {0, kHighestFunctionType, 1}},
    {ExchangeRow::kKey, "macro_value", {0, kLargestStoredValue, 1}},
    {ExchangeRow::kKey, "macro_value2", {0, kLargestStoredValue, 1}},
    {ExchangeRow::kKey, "macro_value3", {0, kLargestStoredValue, 1}},
    {ExchangeRow::kLight, "lightmode", {0, kHighestLightMode, 1}},
    {ExchangeRow::kLight, "light_mode", {0, kHighestLightMode, 1}},
    {ExchangeRow::kLight, "brightness", {0, kLightLevelMax, 1}},
    {ExchangeRow::kLight, "speed", {0, kLightLevelMax, 1}},
    {ExchangeRow::kLight, "direction", {0, 1, 1}},
    {ExchangeRow::kLight, "colorful", {0, 1, 1}},
    {ExchangeRow::kLight, "colorindex", {0, kHighestColourSlot, 1}},
    {ExchangeRow::kLight, "color_value", {0, kHighestRgb, 1}},  // color_value1 .. color_value7
    {ExchangeRow::kMacro, "macro_type", {0, kHighestPlayType, 1}},
    {ExchangeRow::kMacro, "play_times", {0, kHighestPlayTimes, 1}},
    {ExchangeRow::kMacro, "delay_type", {0, kHighestDelayType, 1}},
    {ExchangeRow::kMacro, "delay_time", {0, kHighestEventValue, 1}},
    {ExchangeRow::kMacroEvent, "index", {0, kLargestStoredValue, 1}},
    {ExchangeRow::kMacroEvent, "type", {1, kHighestEventType, 1}},
    {ExchangeRow::kMacroEvent, "value", {0, kHighestEventValue, 1}},
    {ExchangeRow::kMacroEvent, "timestamp", {0, kLargestStoredValue, 1}},
};

// The values each function type of a button row takes, as the key page's menus and the
// command line's function words store them; the key table has a slot for each of them.
// A type whose second value means nothing leaves it unchecked.
struct FunctionRule {
    int type;
    ValueRange value;
    std::optional<ValueRange> value2;
};

constexpr int64_t kHighestMouseFunction = 10;  // clicks, triple click, the four scroll directions
constexpr int64_t kHighestMediaFunction = 8;
constexpr int64_t kHighestDpiFunction = 3;
constexpr int64_t kHighestSpecialFunction = 2;
constexpr int64_t kHighestSystemFunction = 11;
constexpr int64_t kHighestKeyByte = 0xFF;  // a key usage, a modifier mask, a fire count or interval
constexpr int64_t kLowestFireInterval = 5;

const FunctionRule kFunctionRules[] = {
    {kMouseFunction, {1, kHighestMouseFunction, 1}, std::nullopt},
    {kKeyCombination, {0, kHighestKeyByte, 1}, ValueRange{0, kHighestKeyByte, 1}},
    {kMultimedia, {1, kHighestMediaFunction, 1}, std::nullopt},
    {kMacroFunction, {1, kLargestStoredValue, 1}, std::nullopt},
    {kDpiFunction, {1, kHighestDpiFunction, 1}, std::nullopt},
    {kSpecialFunction, {1, kHighestSpecialFunction, 1}, std::nullopt},
    {kFireKey, {kLowestFireInterval, kHighestKeyByte, 1}, ValueRange{0, kHighestKeyByte, 1}},
    {kSystemFunction, {1, kHighestSystemFunction, 1}, std::nullopt},
    {kDisabled, {1, 1, 1}, std::nullopt},
};

// "color_value3" follows the rule of "color_value".
std::string_view WithoutSlotNumber(std::string_view attribute) {
    while (!attribute.empty() && attribute.back() >= '0' && attribute.back() <= '9') {
        attribute.remove_suffix(1);
    }
    return attribute;
}

}  // namespace

std::string Quoted(const std::string& text) {
    constexpr std::size_t kShown = 32;  // a long value is named by its start
    std::string shown;
    for (const unsigned char ch : text.substr(0, kShown)) {
        shown += platform::IsControlByte(ch) ? '?' : static_cast<char>(ch);
    }
    return "'" + shown + (text.size() > kShown ? "...'" : "'");
}

std::string NameProblem(const std::string& what, const std::string& name) {
    if (name.empty()) {
        return "a " + what + " name cannot be empty";
    }
    if (name.size() > kMaxNameBytes) {
        return "a " + what + " name takes at most " + std::to_string(kMaxNameBytes) + " bytes";
    }
    for (const unsigned char ch : name) {
        if (platform::IsControlByte(ch)) {
            return "a " + what + " name cannot hold control characters such as line breaks";
        }
    }
    return {};
}

std::string BindingProblem(const KeyAssignment& binding) {
    if (binding.macro_value == 0 && binding.macro_value2 == 0) {
        return {};  // the factory function
    }
    const std::string type = " (macro_type " + std::to_string(binding.macro_type) + ")";
    const auto rule = std::find_if(std::begin(kFunctionRules), std::end(kFunctionRules),
                                   [&](const FunctionRule& r) { return r.type == binding.macro_type; });
    if (rule == std::end(kFunctionRules)) {
        return "macro_type: '" + std::to_string(binding.macro_type) + "' is no function a button can have";
    }
    if (!rule->value.Contains(binding.macro_value)) {
        return "macro_value: '" + std::to_string(binding.macro_value) + "' is not " +
               DescribeRange(rule->value) + type;
    }
    if (rule->value2 && !rule->value2->Contains(binding.macro_value2)) {
        return "macro_value2: '" + std::to_string(binding.macro_value2) + "' is not " +
               DescribeRange(*rule->value2) + type;
    }
    return {};
}

std::optional<ValueRange> AttributeRange(ExchangeRow row, std::string_view attribute) {
    const std::string_view base = row == ExchangeRow::kLight ? WithoutSlotNumber(attribute) : attribute;
    const auto rule = std::find_if(std::begin(kRules), std::end(kRules), [&](const AttributeRule& r) {
        return r.row == row && base == r.attribute;
    });
    if (rule == std::end(kRules)) {
        return std::nullopt;
    }
    return rule->range;
}

std::optional<int64_t> CheckAttribute(const std::string& attribute, const std::string& text,
                                      const ValueRange& range, std::string& problem) {
    const std::optional<int64_t> value = ParseWholeNumber(text);
    if (!value) {
        problem = attribute + ": " + Quoted(text) + " is not a whole number";
        return std::nullopt;
    }
    if (!range.Contains(*value)) {
        problem = attribute + ": " + Quoted(text) + " is not " + DescribeRange(range);
        return std::nullopt;
    }
    return value;
}

std::optional<int64_t> CheckKeyAttribute(const std::string& attribute, const std::string& key,
                                         const std::string& text, const DeviceFacts& facts,
                                         std::string& problem) {
    const std::optional<int64_t> value = ParseWholeNumber(text);
    if (!value) {
        problem = attribute + ": " + Quoted(text) + " is not a whole number";
        return std::nullopt;
    }
    const KeyRule rule = RuleOfKey(key, facts);
    std::string allowed;
    switch (rule.kind) {
        case KeyRuleKind::kStageDpi:
            if (!DpiForStage(facts.sensor_code, *value)) {
                allowed = DescribeRange(rule.range) + " DPI";
            }
            break;
        case KeyRuleKind::kCodes:
            if (std::find(rule.codes.begin(), rule.codes.end(), *value) == rule.codes.end()) {
                for (const int64_t code : rule.codes) {
                    allowed += (allowed.empty() ? "one of " : ", ") + std::to_string(code);
                }
            }
            break;
        case KeyRuleKind::kRange:
            if (!rule.range.Contains(*value)) {
                allowed = DescribeRange(rule.range);
            }
            break;
    }
    if (!allowed.empty()) {
        problem = attribute + ": " + Quoted(text) + " is not " + allowed;
        return std::nullopt;
    }
    return value;
}

}  // namespace whisker::settings
