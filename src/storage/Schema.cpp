/*
 * Holds the CREATE statements for the settings file and the configuration keys a new profile gets,
 * with their values. The key list is built once, on first use. It serves both as the rows
 * AddProfile inserts and as the set SetConfigValue accepts, so a key missing from BuildDefaults
 * cannot be written to any profile. Callers receive pointer-and-count views into static storage
 * that lasts until process exit.
 */
#include "storage/Schema.h"

#include <algorithm>
#include <vector>

#include "descriptions/ConfigKeys.h"

namespace whisker::schema {

namespace {

// Every statement uses IF NOT EXISTS, so running the list on an existing file leaves its tables
// and rows as they are. Each index follows the table it is built on.
const char* const kCreate[] = {
    "CREATE TABLE IF NOT EXISTS t_configdata (config_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, key TEXT, value TEXT)",
    "CREATE TABLE IF NOT EXISTS t_profile_data (profile INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT, status INTEGER, app TEXT, type INTEGER)",
    "CREATE INDEX IF NOT EXISTS profileindex ON t_profile_data (profile)",
    "CREATE TABLE IF NOT EXISTS t_key_macro_data (key_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, fn_layer INTEGER, key_code INTEGER, layout_value INTEGER, layout_desc TEXT, "
    "macro_type INTEGER, macro_value INTEGER, macro_value2 INTEGER, macro_value3 INTEGER, macro_desc TEXT)",
    "CREATE INDEX IF NOT EXISTS keyindex ON t_key_macro_data (key_id)",
    // Nothing reads or writes this table or t_key_light_data; they are created so that
    // files stay interchangeable with other versions.
    "CREATE TABLE IF NOT EXISTS t_key_otherdata (macro_value INTEGER PRIMARY KEY AUTOINCREMENT, "
    "macro_desc TEXT, param TEXT, type INTEGER)",
    "CREATE INDEX IF NOT EXISTS otheridindex ON t_key_otherdata (macro_value)",
    "CREATE TABLE IF NOT EXISTS t_macro_data (macro_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "name TEXT, play_type INTEGER, play_times INTEGER, delay_type INTEGER, delay_time INTEGER)",
    "CREATE INDEX IF NOT EXISTS macroidindex ON t_macro_data (macro_id)",
    "CREATE TABLE IF NOT EXISTS t_macrorecord (record_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "macro_id INTEGER, type INTEGER, record_index INTEGER, desc TEXT, value INTEGER, delay_time INTEGER)",
    "CREATE INDEX IF NOT EXISTS macrorecordindex ON t_macrorecord (record_id)",
    "CREATE TABLE IF NOT EXISTS t_light_data (light_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, name TEXT, mode INTEGER, brightness INTEGER, speed INTEGER, direction INTEGER, "
    "colorful INTEGER, colorindex INTEGER, color_value1 INTEGER, color_value2 INTEGER, "
    "color_value3 INTEGER, color_value4 INTEGER, color_value5 INTEGER, color_value6 INTEGER, "
    "color_value7 INTEGER, config_func INTEGER, reserved INTEGER, status INTEGER)",
    "CREATE INDEX IF NOT EXISTS lightindex ON t_light_data (light_id)",
    "CREATE TABLE IF NOT EXISTS t_key_light_data (keylight_id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "profile INTEGER, light_id INTEGER, key_code INTEGER, key_rgb INTEGER)",
    "CREATE INDEX IF NOT EXISTS keylightindex ON t_key_light_data (keylight_id)",
    kCreatePendingWrites,
};

// The stage slots a new profile holds: more than any mouse uses, as every version
// creates them.
constexpr int kStageValueSlots = 8;
// There is one more colour slot than value slots, so stage 8 has a colour but no value.
constexpr int kStageRgbSlots = 9;
// Colours are 24-bit with red in the low byte: 255 is red, 16711680 blue.
constexpr const char* kStageValues[kStageValueSlots] = {"800",  "1600",  "2400",  "3200",
                                                        "6400", "26000", "26000", "0"};
constexpr const char* kStageRgbs[kStageRgbSlots] = {"255",      "16711680", "65280",    "65535",  "16711935",
                                                    "16776960", "16712191", "16777215", "2139135"};

// The order is 17 fixed keys, then stage values 0 to 7, then stage colours 0 to 8, then five
// trailing keys: 39 entries in all. AddProfile inserts them in this order.
std::vector<ConfigDefault> BuildDefaults() {
    using namespace config;
    std::vector<ConfigDefault> defaults = {
        {kVersion, "1.0.1"},       {kSleepLight, "1"},         {kMoveWakeup, "1"},    {kMoveCloseLight, "1"},
        {kReportRate, "2"},        {kReportRateWireless, "1"}, {kReportCount, "4"},   {kReportFlag, "127"},
        {kButtonRespondTime, "8"}, {kSensorFlag, "53"},        {kLiftoffHeight, "1"}, {kScrollFlag, "1"},
        {kEsportsFlag, "0"},       {kLeftButtonLock, "1"},     {kDpiFlag, "6"},       {kDpiIndex, "1"},
        {kDpiCount, "6"},
    };
    for (int stage = 0; stage < kStageValueSlots; ++stage) {
        // Stage 0 gets "800" and stage 7 gets "0". The key text comes from StageKey.
        defaults.push_back({StageKey(stage, kStageValue), kStageValues[stage]});
    }
    for (int stage = 0; stage < kStageRgbSlots; ++stage) {
        defaults.push_back({StageKey(stage, kStageRgb), kStageRgbs[stage]});
    }
    defaults.push_back({kMouseSpeed, "10"});
    defaults.push_back({kMouseSensitivity, "1"});
    defaults.push_back({kWheelScrollFlag, "0"});
    defaults.push_back({kWheelScrollLines, "3"});
    defaults.push_back({kDoubleClickTime, "550"});
    return defaults;
}

const std::vector<ConfigDefault>& Defaults() {
    // A function-local static is initialised once, and C++ makes that first initialisation
    // thread-safe. The pointer that DefaultConfiguration returns therefore stays valid.
    static const std::vector<ConfigDefault> defaults = BuildDefaults();
    return defaults;
}

}  // namespace

// The count is taken from the array itself, so adding a statement needs no other change.
const char* const* CreateStatements(std::size_t* count) {
    *count = sizeof(kCreate) / sizeof(kCreate[0]);
    return kCreate;
}

const ConfigDefault* DefaultConfiguration(std::size_t* count) {
    *count = Defaults().size();
    return Defaults().data();
}

// A linear, case-sensitive exact match over the 39 keys. A key that differs only in letter case is
// refused.
bool IsConfigurationKey(const std::string& key) {
    const std::vector<ConfigDefault>& defaults = Defaults();
    return std::any_of(defaults.begin(), defaults.end(),
                       [&](const ConfigDefault& d) { return d.key == key; });
}

}  // namespace whisker::schema
