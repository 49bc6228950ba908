#pragma once

#include <optional>
#include <string>

// The configuration keys of a profile (rows of t_configdata), each spelled once. The names
// are a stored format shared with every other version of the program, so they never change;
// the profile exchange files name their attributes after them. The DPI stages have one key
// per stage and field, built by StageKey.
namespace whisker::config {

inline constexpr const char* kVersion = "version";
inline constexpr const char* kSleepLight = "sleep_light";
inline constexpr const char* kMoveWakeup = "move_wakeup";
inline constexpr const char* kMoveCloseLight = "move_closelight";
inline constexpr const char* kReportRate = "report_rate";
inline constexpr const char* kReportRateWireless = "report_rate_wireless";
inline constexpr const char* kReportCount = "report_count";
inline constexpr const char* kReportFlag = "report_flag";
inline constexpr const char* kButtonRespondTime = "button_respondtime";
inline constexpr const char* kSensorFlag = "sensor_flag";
inline constexpr const char* kLiftoffHeight = "liftoff_height";
inline constexpr const char* kScrollFlag = "scroll_flag";
inline constexpr const char* kEsportsFlag = "e-sports_flag";
inline constexpr const char* kLeftButtonLock = "leftbtn_lock";
// The number of DPI stages is held twice, in kDpiFlag and kDpiCount. The mouse reports one
// value for the two, so whoever stores the count (a command, a page, a report of the mouse,
// an imported file) stores it in both.
inline constexpr const char* kDpiFlag = "dpi_flag";
inline constexpr const char* kDpiCount = "dpi_count";
inline constexpr const char* kDpiIndex = "dpi_index";  // the current stage, from 0
inline constexpr const char* kMouseSpeed = "mouse_speed";
inline constexpr const char* kMouseSensitivity = "mouse_sensitivity";
inline constexpr const char* kWheelScrollFlag = "wheel_scrollflag";
inline constexpr const char* kWheelScrollLines = "wheel_scrolllines";
inline constexpr const char* kDoubleClickTime = "doubleclick_time";

// The keys that hold the stage count, in the order they are written.
inline constexpr const char* kStageCountKeys[] = {kDpiCount, kDpiFlag};

// What a per-stage key holds.
enum StageField {
    kStageValue,  // the stage's DPI
    kStageRgb,    // the stage's colour, 24-bit with red in the low byte
};

// The key of one stage's field, stages counted from 0 (the third stage's colour is
// dpi_group2_rgb).
std::string StageKey(int stage, StageField field);

// A per-stage key taken apart.
struct StageKeyParts {
    int stage = 0;
    StageField field = kStageValue;
};
// The stage and field of a key StageKey builds, or nothing for any other key.
std::optional<StageKeyParts> ParseStageKey(const std::string& key);

// True for the keys of the DPI stages: the stage count, the current stage and each stage's
// value and colour.
bool IsDpiKey(const std::string& key);

}  // namespace whisker::config
