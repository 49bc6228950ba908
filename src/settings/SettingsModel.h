#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Error.h"

// The user settings of the performance page, each declared once: the configuration keys
// that hold it, the values it takes in the user's terms, how such a value becomes stored
// text and back, and the device job that sends it. The command line and the pages parse
// and show values in their own way over these rules; the rules themselves live only here.
//
// The model does not reach into the store or the session: what a rule needs from the
// device comes in as DeviceFacts, stored values through a StoredLookup.
namespace whisker::settings {

// The DPI stages a profile holds.
inline constexpr int kStageSlots = 6;
// The lowest and highest DPI any supported sensor takes. A typed value outside these is a
// typing mistake and is refused; inside them it is snapped to the sensor's grid.
inline constexpr int64_t kLowestTypedDpi = 50;
inline constexpr int64_t kHighestTypedDpi = 42000;
inline constexpr int64_t kHighestRgb = 0xFFFFFF;

enum class SettingId {
    kDpi,
    kDpiStage,
    kDpiColours,
    kReportRate,
    kLiftOff,
    kSensorOptions,
    kResponseTime,
    kSleep,
    kWakeOnMotion,
    kLightOff,
};

enum class SettingKind {
    kStageList,    // one DPI value per stage, 1 to 6 of them; how many sets the stage count
    kStageIndex,   // the current stage, numbered from 1
    kStageColour,  // a stage number (1 to 6) and its colour 0xRRGGBB
    kChoice,       // one value of a list, each with the code the key stores
    kRange,        // a whole number from a minimum to a maximum in steps
    kSwitch,       // 0 off, 1 on
    kOptionBits,   // the numbers of the options turned on; each option is a bit of one key
};

// A value the user picks and the code stored for it.
struct Choice {
    int64_t shown;  // in the setting's unit: 1000 (Hz), 600 (s)
    int64_t stored;
};

struct ValueRange {
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;

    bool Contains(int64_t value) const { return value >= min && value <= max && (value - min) % step == 0; }
};

// "from 4 to 20", with "in steps of N" when the step is not 1.
std::string DescribeRange(const ValueRange& range);

// One option of an option-bits setting.
struct OptionBit {
    int number;  // as the user and the page count them, from 1
    int bit;     // in the key's value
    int label_text_id;
};

struct Setting {
    SettingId id;
    const char* name;   // as whiskerctl names it, e.g. "report-rate"
    const char* alias;  // a second name the user may type, or nullptr
    SettingKind kind;
    const char* unit;  // of the shown values: "DPI", "Hz", "mm", "ms", "s"; "" for none
    // The keys that hold it. Empty for the per-stage lists (dpi, dpi-colors), whose keys
    // follow the stage count (StoreKeys).
    std::vector<std::string> keys;
    int label_text_id;  // its label's language text on the page; 0 where no text names it
    int job;            // the device job (session::DeviceJob) that sends its keys
    // kChoice: every value known, in the order offered (ChoicesOf may offer fewer).
    std::vector<Choice> choices;
    // kChoice whose code is a count of units: the shown value of one stored unit, so that a
    // stored code no choice has can still be shown (sleep: 10 s). 0 when codes are only labels.
    int64_t shown_per_stored = 0;
    ValueRange range;                // kRange
    std::vector<OptionBit> options;  // kOptionBits
};

// What the rules need of the device and of the profile's stage layout.
struct DeviceFacts {
    int sensor_code = 0;
    int report_rate_count = 4;  // 4 or 7 rates offered
    int stage_count = kStageSlots;
    int stage_index = 0;  // the stored current stage, from 0, as stored (not checked)
};

// A stored value by configuration key, as the store holds it (decimal text); empty text
// for a key that is missing.
using StoredLookup = std::function<std::string(const std::string& key)>;

// `facts` with the stage count (limited to 1..6) and current stage of the stored profile.
DeviceFacts WithStoredStages(DeviceFacts facts, const StoredLookup& stored);

// The settings in the order `get` lists them.
const std::vector<Setting>& AllSettings();
const Setting& SettingOf(SettingId id);
// The setting with this name or alias, or nullptr.
const Setting* FindSetting(std::string_view name);

// The configuration keys that hold a setting for the current stage count.
std::vector<std::string> StoreKeys(const Setting& setting, const DeviceFacts& facts);

// How many values a setting takes; max is unbounded (INT64_MAX) for option bits, whose
// options may be named more than once.
ValueRange ValueCountOf(const Setting& setting);
// The values allowed: kRange its range; kStageIndex 1..stage count; kStageList the typed
// DPI range (each value is then snapped, see DpiForStage); kStageColour the stage numbers
// (the colour always goes from 0 to kHighestRgb); kSwitch 0..1; kOptionBits the option
// numbers; kChoice the lowest and highest choice offered.
ValueRange RangeOf(const Setting& setting, const DeviceFacts& facts);
// The values offered for a kChoice setting; empty for other kinds.
std::vector<Choice> ChoicesOf(const Setting& setting, const DeviceFacts& facts);

// The report rates a mouse offers: the first four unless it has seven.
std::vector<Choice> ReportRateChoices(int reportRateCount);

// The DPI slider of the performance page for a sensor.
struct DpiSliderRange {
    int dpi_min = 0;  // the lowest and highest values the sensor runs at
    int dpi_max = 0;
    int shown_step = 0;  // the step the page names; the positions decide the values
    int min_position = 0;
    int max_position = 0;
};
DpiSliderRange DpiSliderOf(int sensorCode);

// A typed DPI value made a stage value of the sensor: refused outside the typed range
// (kLowestTypedDpi..kHighestTypedDpi), else clamped to the sensor's limits and taken to
// the sensor's grid (commands::SnapDpi).
std::optional<int> DpiForStage(int sensorCode, int64_t typed);
// The note that says a typed DPI value was stored as another.
std::string DpiAdjustedNote(int64_t typed, int stored);

// A colour 0xRRGGBB as stored (red in the low byte), and back.
int64_t StoredColourOfRgb(int64_t rgb);
int64_t RgbOfStoredColour(int64_t stored);

// A change to make: the configuration keys to store (decimal text), the job that sends
// them, and notes for the user (a value that was adjusted).
struct Change {
    std::vector<std::pair<std::string, std::string>> writes;
    int job = 0;
    std::vector<std::string> notes;
};

enum class ErrorKind {
    kNone,
    kValueCount,  // too few or too many values
    kOutOfRange,  // a value outside what the setting or key takes
    kNotSent,     // a configuration key no device job sends
};

// A refused value as the system's error (kInvalidValue, or kNotFound for a key no device
// job sends; the message says what is wrong and what is allowed, in the setting's unit),
// with which kind of refusal it was and which value, so that a front end can name the
// value the user typed.
struct Error : whisker::Error {
    Error() = default;
    Error(ErrorKind refusal, std::size_t value, std::string message);

    ErrorKind kind = ErrorKind::kNone;
    std::size_t item = 0;  // with kOutOfRange: which value
};

// The stored values of a setting given in the user's terms (see SettingKind), or nothing
// with `error` set. Values are checked, never wrapped: anything outside the setting's
// rule is refused, except DPI values, which are snapped (DpiForStage) with a note.
std::optional<Change> ToStoredValues(const Setting& setting, const std::vector<int64_t>& values,
                                     const DeviceFacts& facts, const StoredLookup& stored, Error& error);

// A setting's current values in the user's terms, the inverse of ToStoredValues. A
// stored code that no choice has (and that is not a count of units) gives no values and
// is kept in `unmatched_code`.
struct ShownValues {
    std::vector<int64_t> values;
    std::optional<int64_t> unmatched_code;
};
ShownValues ToShownValues(const Setting& setting, const DeviceFacts& facts, const StoredLookup& stored);

}  // namespace whisker::settings
