#include <gmock/gmock.h>

#include <string>

#include "CliFixture.h"
#include "commands/ConversionTables.h"
#include "descriptions/ConfigKeys.h"

// The factory state: every profile starts from the same factory values, a fresh simulated
// mouse holds them too, and after a factory reset the store and the mouse agree.
namespace whisker::test {
namespace {

// The sensor bits of "sensor_flag" that the mouse holds (0x08 and 0x04).
constexpr int kMouseSensorBits = 0x0C;

std::string Decimal(int value) {
    return std::to_string(value);
}

int Hex(const std::string& colour) {
    return std::stoi(colour.substr(1), nullptr, 16);
}

// "#RRGGBB" as the store keeps a colour: red in the low byte.
std::string StoredColour(const std::string& colour) {
    const int rgb = Hex(colour);
    return Decimal(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
}

class CliFactoryStateTest : public CliFixture {
protected:
    // The configuration keys the mouse holds, from what `sim dump` shows of it, in the
    // store's terms.
    nlohmann::json MouseAsStored(const char* type = kCliM1) {
        const nlohmann::json mouse = Dump(type);
        const int sensor = Run({"--product", type, "--json", "info"}).Json()["sensor_code"].get<int>();
        nlohmann::json keys;
        const int stage = mouse["dpi_stage_byte"].get<int>();
        keys[config::kDpiIndex] = Decimal(stage >> 4);
        keys[config::kDpiCount] = Decimal(stage & 0x0F);
        for (int i = 0; i < 6; ++i) {
            keys[config::StageKey(i, config::kStageValue)] =
                Decimal(commands::CodeToDpi(sensor, mouse["dpi_codes"][static_cast<size_t>(i)].get<int>()));
            keys[config::StageKey(i, config::kStageRgb)] =
                StoredColour(mouse["dpi_colors"][static_cast<size_t>(i)]);
        }
        keys[config::kReportRate] = Decimal(mouse["report_rate"].get<int>());
        keys[config::kLiftoffHeight] = Decimal(mouse["lift_off"].get<int>());
        keys["sensor_bits"] = Decimal((mouse["sensor_options"][0] == 1 ? 0x08 : 0) |
                                      (mouse["sensor_options"][1] == 1 ? 0x04 : 0));
        const char* power[] = {config::kSleepLight, config::kMoveWakeup, config::kMoveCloseLight,
                               config::kButtonRespondTime};
        for (size_t i = 0; i < 4; ++i) {
            keys[power[i]] = Decimal(mouse["power"][i].get<int>());
        }
        return keys;
    }

    // The same keys of the active profile's store.
    nlohmann::json StoredMouseKeys(const char* type = kCliM1) {
        const nlohmann::json stored = Stored(type);
        const nlohmann::json mouse = MouseAsStored(type);
        nlohmann::json keys;
        for (const auto& [key, value] : mouse.items()) {
            if (key == "sensor_bits") {
                keys[key] =
                    Decimal(std::stoi(stored[config::kSensorFlag].get<std::string>()) & kMouseSensorBits);
            } else {
                keys[key] = stored[key];
            }
        }
        return keys;
    }

    // The active lighting mode as `lighting show` gives it, and as the mouse holds it.
    nlohmann::json StoredLighting() {
        for (const nlohmann::json& mode : Run({"--json", "lighting", "show"}).Json()) {
            if (mode["active"]) {
                return mode;
            }
        }
        return {};
    }
};

// A fresh mouse is read into profile 1; profile 2 is seeded from the description. Both
// must hold the same factory values: the mouse's factory state is the description's.
TEST_F(CliFactoryStateTest, AFreshMouseAndEverySeededProfileHoldTheSameFactoryValues) {
    const nlohmann::json first = Stored();
    EXPECT_EQ(first[config::StageKey(5, config::kStageValue)], "12000");  // what the M1's description says
    ASSERT_EQ(Run({"profile", "switch", "2"}).code, 0);
    EXPECT_EQ(Stored(), first);
    // Each product's mouse holds its own description's values (the M2's differ in most).
    for (const char* type : {kCliM1, kCliM2}) {
        EXPECT_EQ(StoredMouseKeys(type), MouseAsStored(type)) << type;
    }
}

TEST_F(CliFactoryStateTest, AfterAResetTheStoreHoldsWhatTheMouseHolds) {
    const nlohmann::json factory = Stored();
    // Every profile gets its own non-factory values.
    for (const char* profile : {"1", "2"}) {
        ASSERT_EQ(Run({"profile", "switch", profile}).code, 0);
        ASSERT_EQ(Run({"set", "dpi", "500,1000,9000"}).code, 0);
        ASSERT_EQ(Run({"set", "sensor-options", "1"}).code, 0);
        ASSERT_EQ(Run({"set", "sleep", "1min"}).code, 0);
        ASSERT_EQ(Run({"set", "report-rate", "125Hz"}).code, 0);
        ASSERT_EQ(
            Run({"lighting", "set", "breathing", "--brightness", "1", "--speed", "4", "--color", "#123456"})
                .code,
            0);
        ASSERT_EQ(Run({"button", "set", "3", "disable"}).code, 0);
    }
    ASSERT_NE(Stored(), factory);

    ASSERT_EQ(Run({"reset", "--yes"}).code, 0);
    EXPECT_EQ(StoredMouseKeys(), MouseAsStored());
    EXPECT_EQ(Stored(), factory);
    const nlohmann::json lighting = StoredLighting();
    const nlohmann::json mouse = Dump()["lighting"];
    ASSERT_FALSE(lighting.is_null());
    const char* modeNames[] = {"off", "flow", "breathing", "steady", "neon", "wave"};
    EXPECT_EQ(lighting["mode"], modeNames[mouse["mode"].get<size_t>()]);
    EXPECT_EQ(lighting["brightness"], mouse["brightness"]);
    EXPECT_EQ(lighting["speed"], mouse["speed"]);
    EXPECT_EQ(lighting["colors"], mouse["colors"]);
    EXPECT_EQ(Run({"--json", "button", "list"}).Json()[3]["custom"], false);

    // Every other profile is back at the same factory state, lighting included.
    const nlohmann::json lights = Run({"--json", "lighting", "show"}).Json();
    ASSERT_EQ(Run({"profile", "switch", "2"}).code, 0);
    EXPECT_EQ(Stored(), factory);
    EXPECT_EQ(Run({"--json", "lighting", "show"}).Json(), lights);
    EXPECT_EQ(Run({"--json", "button", "list"}).Json()[3]["custom"], false);
}

}  // namespace
}  // namespace whisker::test
