// The per-stage configuration keys: built in one place and taken apart again by the
// readers that meet them by name (the simulator, the key rules of `whiskerctl set`).
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "descriptions/ConfigKeys.h"

namespace whisker::test {
namespace {

TEST(ConfigKeysTest, StageKeysAreTakenApartAsBuiltAndNearMissesAreNotStageKeys) {
    for (const config::StageField field : {config::kStageValue, config::kStageRgb}) {
        for (const int stage : {0, 5, 8, 12}) {
            const std::optional<config::StageKeyParts> parts =
                config::ParseStageKey(config::StageKey(stage, field));
            ASSERT_TRUE(parts) << config::StageKey(stage, field);
            EXPECT_EQ(parts->stage, stage);
            EXPECT_EQ(parts->field, field);
        }
    }
    const std::string value = config::StageKey(1, config::kStageValue);
    const std::string rgb = config::StageKey(1, config::kStageRgb);
    for (const std::string& other :
         {value.substr(1), value + "s", value.substr(0, value.size() - 1), rgb + "_rgb",
          rgb.substr(0, rgb.find('1')) + "x_rgb", rgb.substr(0, rgb.find('1')) + "_rgb",
          rgb.substr(0, rgb.find('1')) + "123_rgb", std::string(config::kDpiCount)}) {
        EXPECT_FALSE(config::ParseStageKey(other)) << other;
    }
    EXPECT_TRUE(config::IsDpiKey(config::kDpiIndex));
    EXPECT_TRUE(config::IsDpiKey(rgb));
    EXPECT_FALSE(config::IsDpiKey(value + "s"));
    EXPECT_FALSE(config::IsDpiKey(config::kReportRate));
}

}  // namespace
}  // namespace whisker::test
