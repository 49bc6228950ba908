/*
 * Builds and takes apart the per-stage configuration keys dpi_group<n>_value and dpi_group<n>_rgb,
 * and recognises every key that belongs to the DPI stages.
 */
#include "descriptions/ConfigKeys.h"

#include <cctype>
#include <string_view>

namespace whisker::config {

namespace {

constexpr std::string_view kStagePrefix = "dpi_group";
constexpr std::string_view kValueSuffix = "_value";
constexpr std::string_view kRgbSuffix = "_rgb";

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

std::string StageKey(int stage, StageField field) {
    std::string key(kStagePrefix);
    key += std::to_string(stage);
    // Stage 2 with kStageRgb gives "dpi_group2_rgb"; the stage is written in decimal without
    // padding.
    key += field == kStageValue ? kValueSuffix : kRgbSuffix;
    return key;
}

std::optional<StageKeyParts> ParseStageKey(const std::string& key) {
    std::string_view rest(key);
    if (rest.substr(0, kStagePrefix.size()) != kStagePrefix) {
        return std::nullopt;
    }
    rest.remove_prefix(kStagePrefix.size());
    StageKeyParts parts;
    // The suffix is removed before the digits are read, so "dpi_group12_value" leaves "12" and
    // becomes stage 12 with field kStageValue.
    if (EndsWith(rest, kValueSuffix)) {
        rest.remove_suffix(kValueSuffix.size());
        parts.field = kStageValue;
    } else if (EndsWith(rest, kRgbSuffix)) {
        rest.remove_suffix(kRgbSuffix.size());
        parts.field = kStageRgb;
    } else {
        return std::nullopt;
    }
    // One or two digits: the stages a profile holds, with room for the schema's spares.
    if (rest.empty() || rest.size() > 2) {
        return std::nullopt;
    }
    for (const char c : rest) {
        // The cast keeps bytes above 0x7F from reaching isdigit as negative values. A key such as
        // "dpi_group1a_rgb" is refused here.
        if (std::isdigit(static_cast<unsigned char>(c)) == 0) {
            return std::nullopt;
        }
        parts.stage = parts.stage * 10 + (c - '0');
    }
    return parts;
}

bool IsDpiKey(const std::string& key) {
    return key == kDpiFlag || key == kDpiCount || key == kDpiIndex || ParseStageKey(key).has_value();
}

}  // namespace whisker::config
