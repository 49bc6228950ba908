/*
 * Declares each mouse setting once (name, kind, store keys, label and the device job that sends
 * it) and converts between the values a user types and the text the configuration store holds.
 * ToStoredValues checks how many values came, then dispatches on the kind to a converter. The
 * converter checks them against RangeOf or ChoicesOf for the device facts and returns a Change:
 * key and text writes, the job to run and notes on adjusted values. ToShownValues reads the keys
 * back with the same decimal parsing the device commands use. The table is built once and shared
 * by every lookup.
 */
#include "settings/SettingsModel.h"

#include <algorithm>
#include <climits>

#include "commands/ConversionTables.h"
#include "commands/DpiRules.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "session/DeviceJob.h"

namespace whisker::settings {

namespace {

// Labels of the performance page in the language packs.
constexpr int kNoText = 0;
constexpr int kTextDpiStages = 260;
constexpr int kTextReportRate = 255;
constexpr int kTextLiftOff = 501;
constexpr int kTextSensor = 503;
constexpr int kTextSensorOption1 = 515;
constexpr int kTextSensorOption2 = 516;
constexpr int kTextSensorOption3 = 517;
constexpr int kTextResponseTime = 525;
constexpr int kTextSleep = 532;
constexpr int kTextWakeOnMotion = 533;
constexpr int kTextLightOff = 534;

// Report rates in Hz and their codes. A mouse that reports seven rates takes all of them,
// any other the first four.
constexpr Choice kReportRates[] = {{125, 8},     {250, 4},     {500, 2},    {1000, 1},
                                   {2000, 0x10}, {4000, 0x20}, {8000, 0x40}};
constexpr int kBaseRateCount = 4;
constexpr int kFullRateCount = 7;

// The sleep times the page offers, in minutes; the key counts units of 10 seconds.
constexpr int64_t kSleepMinutes[] = {1, 2, 5, 6, 10, 15, 20, 30};
constexpr int64_t kSecondsPerSleepUnit = 10;

// Fills only the fields every setting has; alias, choices, range, options and shown_per_stored
// keep their value-initialised defaults until the caller sets them on all.back().
Setting Declare(SettingId id, const char* name, SettingKind kind, const char* unit,
                std::vector<std::string> keys, int labelTextId, int job) {
    Setting s{};
    s.id = id;
    s.name = name;
    s.alias = nullptr;
    s.kind = kind;
    s.unit = unit;
    s.keys = std::move(keys);
    s.label_text_id = labelTextId;
    s.job = job;
    return s;
}

// Each choice shows seconds and stores 10-second units: 5 minutes becomes shown 300, stored 30; 6
// minutes becomes 360 and 36.
std::vector<Choice> SleepChoiceList() {
    std::vector<Choice> choices;
    for (int64_t minutes : kSleepMinutes) {
        choices.push_back({minutes * 60, minutes * 60 / kSecondsPerSleepUnit});
    }
    return choices;
}

// AllSettings returns the settings in this order; several share a job id, so lift-off and sensor
// options go out together, as do the four power settings.
std::vector<Setting> DeclareSettings() {
    std::vector<Setting> all;
    // Stage lists and stage colours declare no keys: StoreKeys and the converters build per-stage
    // keys from the stage count instead.
    all.push_back(Declare(SettingId::kDpi, "dpi", SettingKind::kStageList, "DPI", {}, kTextDpiStages,
                          session::kJobWriteDpiStages));
    // No language text names the current stage or the stage colours on their own.
    all.push_back(Declare(SettingId::kDpiStage, "dpi-stage", SettingKind::kStageIndex, "",
                          {config::kDpiIndex}, kNoText, session::kJobWriteDpiStages));
    all.push_back(Declare(SettingId::kDpiColours, "dpi-colors", SettingKind::kStageColour, "", {}, kNoText,
                          session::kJobWriteDpiColours));
    all.back().alias = "dpi-color";
    // ChoiceToStored writes the same code to both keys, while ToShownValues reads only the first.
    all.push_back(Declare(SettingId::kReportRate, "report-rate", SettingKind::kChoice, "Hz",
                          {config::kReportRate, config::kReportRateWireless}, kTextReportRate,
                          session::kJobWriteReportRate));
    all.back().choices.assign(std::begin(kReportRates), std::end(kReportRates));
    all.push_back(Declare(SettingId::kLiftOff, "lift-off", SettingKind::kChoice, "mm",
                          {config::kLiftoffHeight}, kTextLiftOff, session::kJobWriteSensorOptions));
    all.back().choices = {{1, 1}, {2, 2}};
    all.push_back(Declare(SettingId::kSensorOptions, "sensor-options", SettingKind::kOptionBits, "",
                          {config::kSensorFlag}, kTextSensor, session::kJobWriteSensorOptions));
    // Option numbers 1, 2 and 3 stand for bits 0x04, 0x08 and 0x10 of the sensor flag.
    all.back().options = {
        {1, 0x04, kTextSensorOption1}, {2, 0x08, kTextSensorOption2}, {3, 0x10, kTextSensorOption3}};
    all.push_back(Declare(SettingId::kResponseTime, "response-time", SettingKind::kRange, "ms",
                          {config::kButtonRespondTime}, kTextResponseTime, session::kJobWritePowerOptions));
    all.back().range = {4, 20, 1};
    all.push_back(Declare(SettingId::kSleep, "sleep", SettingKind::kChoice, "s", {config::kSleepLight},
                          kTextSleep, session::kJobWritePowerOptions));
    all.back().choices = SleepChoiceList();
    // Lets a stored code that matches no choice still be shown in seconds: ChoiceToShown
    // multiplies it by 10, so stored 4 shows as 40.
    all.back().shown_per_stored = kSecondsPerSleepUnit;
    all.push_back(Declare(SettingId::kWakeOnMotion, "wake-on-motion", SettingKind::kSwitch, "",
                          {config::kMoveWakeup}, kTextWakeOnMotion, session::kJobWritePowerOptions));
    all.push_back(Declare(SettingId::kLightOff, "light-off", SettingKind::kSwitch, "",
                          {config::kMoveCloseLight}, kTextLightOff, session::kJobWritePowerOptions));
    return all;
}

// Stored text read as the device commands read it, so the model sees what would be sent.
int StoredInt(const StoredLookup& stored, const std::string& key) {
    return ParseDecimal(stored(key));
}

// A missing or out-of-range count still yields 1 to kStageSlots stages, e.g. a count of 0 reads as
// 1.
int StageCountOf(const DeviceFacts& facts) {
    return std::clamp(facts.stage_count, 1, kStageSlots);
}

// Joins with a comma and a space, e.g. {125, 250} gives "125, 250"; an empty list gives "".
std::string ListText(const std::vector<int64_t>& values) {
    std::string text;
    for (int64_t v : values) {
        text += (text.empty() ? "" : ", ") + std::to_string(v);
    }
    return text;
}

// A non-empty unit gets a leading space, so messages read "300 s"; unit must not be null, and
// settings declared with "" get nothing.
std::string WithUnit(const Setting& setting) {
    return *setting.unit != '\0' ? std::string(" ") + setting.unit : std::string();
}

// Returns nullopt so each converter can return it straight as an empty optional<Change> after
// setting the error.
std::nullopt_t Refuse(Error& error, ErrorKind kind, std::size_t item, std::string message) {
    error = Error(kind, item, std::move(message));
    return std::nullopt;
}

// item is the index of the offending value among those given; the message reads e.g.
// "response-time: 25 is not from 4 to 20 ms".
std::nullopt_t RefuseValue(Error& error, const Setting& setting, std::size_t item, int64_t value,
                           const std::string& allowed) {
    return Refuse(error, ErrorKind::kOutOfRange, item,
                  std::string(setting.name) + ": " + std::to_string(value) + " is not " + allowed);
}

// Wording follows ValueCountOf: dpi "takes 1 to N values", dpi-colors "takes 2 values", most
// others "takes one value".
std::nullopt_t RefuseCount(Error& error, const Setting& setting) {
    const ValueRange count = ValueCountOf(setting);
    std::string takes = count.min == count.max
                            ? (count.min == 1 ? "one value" : std::to_string(count.min) + " values")
                            : std::to_string(count.min) + " to " + std::to_string(count.max) + " values";
    return Refuse(error, ErrorKind::kValueCount, 0, std::string(setting.name) + " takes " + takes);
}

// Each typed DPI is snapped to the sensor; a snapped value that differs is still stored but
// reported in notes. One stage key is written per value, then the count to every key in
// kStageCountKeys.
std::optional<Change> StageListToStored(const Setting& setting, const std::vector<int64_t>& values,
                                        const DeviceFacts& facts, Error& error) {
    Change change;
    change.job = setting.job;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::optional<int> dpi = DpiForStage(facts.sensor_code, values[i]);
        if (!dpi) {
            return RefuseValue(error, setting, i, values[i], DescribeRange(RangeOf(setting, facts)) + " DPI");
        }
        if (*dpi != values[i]) {
            change.notes.push_back("stage " + std::to_string(i + 1) + ": " +
                                   DpiAdjustedNote(values[i], *dpi));
        }
        change.writes.emplace_back(config::StageKey(static_cast<int>(i), config::kStageValue),
                                   std::to_string(*dpi));
    }
    const int count = static_cast<int>(values.size());
    for (const char* key : config::kStageCountKeys) {
        change.writes.emplace_back(key, std::to_string(count));
    }
    // The current stage must stay one of the stages.
    if (facts.stage_index >= count) {
        // Stage indices are 0-based: a current index of 3 with two stages given is moved to 1, the
        // last of them.
        change.writes.emplace_back(config::kDpiIndex, std::to_string(count - 1));
    }
    return change;
}

// Users count stages from 1 and the store from 0, so stage 2 is written as "1"; the top of the
// range is the current stage count, not kStageSlots.
std::optional<Change> StageIndexToStored(const Setting& setting, int64_t stage, const DeviceFacts& facts,
                                         Error& error) {
    const ValueRange stages = RangeOf(setting, facts);
    if (!stages.Contains(stage)) {
        return RefuseValue(error, setting, 0, stage, "a stage " + DescribeRange(stages));
    }
    return Change{{{setting.keys.front(), std::to_string(stage - 1)}}, setting.job, {}};
}

// values[0] may be any slot from 1 to kStageSlots, including slots not in use; values[1] is RGB
// and is written in the store's byte order.
std::optional<Change> StageColourToStored(const Setting& setting, const std::vector<int64_t>& values,
                                          const DeviceFacts& facts, Error& error) {
    const ValueRange stages = RangeOf(setting, facts);
    if (!stages.Contains(values[0])) {
        return RefuseValue(error, setting, 0, values[0], "a stage " + DescribeRange(stages));
    }
    if (!ValueRange{0, kHighestRgb, 1}.Contains(values[1])) {
        return RefuseValue(error, setting, 1, values[1], "a colour from 0x000000 to 0xFFFFFF");
    }
    const std::string key = config::StageKey(static_cast<int>(values[0] - 1), config::kStageRgb);
    return Change{{{key, std::to_string(StoredColourOfRgb(values[1]))}}, setting.job, {}};
}

// Matches on the shown value among those this device offers, so 2000 Hz is refused for a four-rate
// mouse; the choice's code goes to every key of the setting.
std::optional<Change> ChoiceToStored(const Setting& setting, int64_t value, const DeviceFacts& facts,
                                     Error& error) {
    const std::vector<Choice> offered = ChoicesOf(setting, facts);
    const auto choice =
        std::find_if(offered.begin(), offered.end(), [&](const Choice& c) { return c.shown == value; });
    if (choice == offered.end()) {
        std::vector<int64_t> shown;
        shown.reserve(offered.size());
        for (const Choice& c : offered) {
            shown.push_back(c.shown);
        }
        return RefuseValue(error, setting, 0, value, "one of " + ListText(shown) + WithUnit(setting));
    }
    Change change;
    change.job = setting.job;
    for (const std::string& key : setting.keys) {
        change.writes.emplace_back(key, std::to_string(choice->stored));
    }
    return change;
}

// Serves ranges and switches alike; a switch's range is 0 to 1, so its message names off and on
// instead.
std::optional<Change> NumberToStored(const Setting& setting, int64_t value, const DeviceFacts& facts,
                                     Error& error) {
    const ValueRange range = RangeOf(setting, facts);
    if (!range.Contains(value)) {
        const std::string allowed = setting.kind == SettingKind::kSwitch
                                        ? "0 (off) or 1 (on)"
                                        : DescribeRange(range) + WithUnit(setting);
        return RefuseValue(error, setting, 0, value, allowed);
    }
    return Change{{{setting.keys.front(), std::to_string(value)}}, setting.job, {}};
}

// Starts from the current stored flag, clears the options' bits, then sets one per number given:
// stored 0x25 with options {1, 3} becomes 0x21 and then 0x35. An empty list clears all options.
std::optional<Change> OptionBitsToStored(const Setting& setting, const std::vector<int64_t>& values,
                                         const StoredLookup& stored, Error& error) {
    const std::string& key = setting.keys.front();
    int flag = StoredInt(stored, key);
    // Only the options' own bits change; the others belong to someone else.
    for (const OptionBit& option : setting.options) {
        flag &= ~option.bit;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        const auto option = std::find_if(setting.options.begin(), setting.options.end(),
                                         [&](const OptionBit& o) { return o.number == values[i]; });
        if (option == setting.options.end()) {
            return RefuseValue(error, setting, i, values[i],
                               "an option " + DescribeRange(RangeOf(setting, DeviceFacts{})));
        }
        flag |= option->bit;
    }
    return Change{{{key, std::to_string(flag)}}, setting.job, {}};
}

// A code matching a known choice gives its shown value; otherwise it is scaled by
// shown_per_stored, and failing that no value is shown and the raw code goes in the second member.
ShownValues ChoiceToShown(const Setting& setting, int64_t code) {
    // Every choice the setting knows, not only those offered: a code stored for a faster
    // mouse still has its name.
    for (const Choice& c : setting.choices) {
        if (c.stored == code) {
            return {{c.shown}, std::nullopt};
        }
    }
    if (setting.shown_per_stored != 0) {
        return {{code * setting.shown_per_stored}, std::nullopt};
    }
    return {{}, code};
}

}  // namespace

// kNotSent maps to the not-found code and every other refusal to invalid value; kind and item keep
// the detail.
Error::Error(ErrorKind refusal, std::size_t value, std::string message)
    : whisker::Error(refusal == ErrorKind::kNotSent ? ErrorCode::kNotFound : ErrorCode::kInvalidValue,
                     std::move(message)),
      kind(refusal),
      item(value) {}

// {4, 20, 1} gives "from 4 to 20"; a step of 50 adds " in steps of 50".
std::string DescribeRange(const ValueRange& range) {
    std::string text = "from " + std::to_string(range.min) + " to " + std::to_string(range.max);
    if (range.step > 1) {
        text += " in steps of " + std::to_string(range.step);
    }
    return text;
}

// The count and current stage come from the store rather than the device, so checks follow the
// layout about to be changed; the count is clamped to 1 to kStageSlots, the index taken as stored.
DeviceFacts WithStoredStages(DeviceFacts facts, const StoredLookup& stored) {
    facts.stage_count = std::clamp(StoredInt(stored, config::kDpiCount), 1, kStageSlots);
    facts.stage_index = StoredInt(stored, config::kDpiIndex);
    return facts;
}

// Initialised once on first call and never changed afterwards, so references from SettingOf and
// pointers from FindSetting stay valid for the program's life.
const std::vector<Setting>& AllSettings() {
    static const std::vector<Setting> settings = DeclareSettings();
    return settings;
}

// The id must be declared: the find_if result is dereferenced without comparing it to end.
const Setting& SettingOf(SettingId id) {
    const std::vector<Setting>& all = AllSettings();
    return *std::find_if(all.begin(), all.end(), [&](const Setting& s) { return s.id == id; });
}

const Setting* FindSetting(std::string_view name) {
    for (const Setting& s : AllSettings()) {
        if (name == s.name || (s.alias != nullptr && name == s.alias)) {
            return &s;
        }
    }
    return nullptr;
}

// dpi gives the count key then one value key per stage, and dpi-colors one colour key per stage,
// so three stages of dpi give four keys; other settings return their declared keys.
std::vector<std::string> StoreKeys(const Setting& setting, const DeviceFacts& facts) {
    std::vector<std::string> keys;
    if (setting.kind == SettingKind::kStageList) {
        keys.emplace_back(config::kDpiCount);
    }
    if (setting.kind == SettingKind::kStageList || setting.kind == SettingKind::kStageColour) {
        const config::StageField field =
            setting.kind == SettingKind::kStageList ? config::kStageValue : config::kStageRgb;
        for (int i = 0; i < StageCountOf(facts); ++i) {
            keys.push_back(config::StageKey(i, field));
        }
        return keys;
    }
    return setting.keys;
}

ValueRange ValueCountOf(const Setting& setting) {
    switch (setting.kind) {
        case SettingKind::kStageList:
            return {1, kStageSlots, 1};
        case SettingKind::kStageColour:
            return {2, 2, 1};
        case SettingKind::kOptionBits:
            return {0, INT64_MAX, 1};
        default:
            return {1, 1, 1};
    }
}

// For choices, the range spans the smallest to the largest shown value offered, e.g. 125 to 1000
// on a four-rate mouse, which needs at least one choice.
ValueRange RangeOf(const Setting& setting, const DeviceFacts& facts) {
    switch (setting.kind) {
        case SettingKind::kStageList:
            return {kLowestTypedDpi, kHighestTypedDpi, 1};
        case SettingKind::kStageIndex:
            return {1, StageCountOf(facts), 1};
        case SettingKind::kStageColour:
            return {1, kStageSlots, 1};
        case SettingKind::kChoice: {
            const std::vector<Choice> offered = ChoicesOf(setting, facts);
            const auto [low, high] =
                std::minmax_element(offered.begin(), offered.end(),
                                    [](const Choice& a, const Choice& b) { return a.shown < b.shown; });
            return {low->shown, high->shown, 1};
        }
        case SettingKind::kRange:
            return setting.range;
        case SettingKind::kSwitch:
            return {0, 1, 1};
        case SettingKind::kOptionBits:
            return {1, static_cast<int64_t>(setting.options.size()), 1};
    }
    return {};
}

std::vector<Choice> ChoicesOf(const Setting& setting, const DeviceFacts& facts) {
    if (setting.id == SettingId::kReportRate) {
        return ReportRateChoices(facts.report_rate_count);
    }
    return setting.choices;
}

// A count of exactly 7 gives all seven rates; 4, 5 or 0 give only 125 to 1000 Hz.
std::vector<Choice> ReportRateChoices(int reportRateCount) {
    const int offered = reportRateCount == kFullRateCount ? kFullRateCount : kBaseRateCount;
    return std::vector<Choice>(std::begin(kReportRates), std::begin(kReportRates) + offered);
}

// Both ends are snapped to the sensor's steps; the step is parsed from the sensor's step text, and
// the lowest slider position comes from the snapped minimum.
DpiSliderRange DpiSliderOf(int sensorCode) {
    const commands::SensorInfo& sensor = commands::LookupSensor(sensorCode);
    DpiSliderRange slider;
    slider.dpi_min = commands::SnapDpi(sensorCode, sensor.dpi_min);
    slider.dpi_max = commands::SnapDpi(sensorCode, sensor.dpi_max);
    slider.shown_step = ParseDecimal(sensor.step_text);
    slider.min_position = commands::SliderPositionOfDpi(sensorCode, slider.dpi_min);
    slider.max_position = sensor.slider_max_position;
    return slider;
}

// Typed values outside kLowestTypedDpi to kHighestTypedDpi are refused before snapping; inside,
// the sensor decides the stored DPI.
std::optional<int> DpiForStage(int sensorCode, int64_t typed) {
    if (typed < kLowestTypedDpi || typed > kHighestTypedDpi) {
        return std::nullopt;
    }
    return commands::SnapDpi(sensorCode, static_cast<int>(typed));
}

std::string DpiAdjustedNote(int64_t typed, int stored) {
    return std::to_string(typed) + " DPI adjusted to " + std::to_string(stored) +
           " (the sensor's steps and range)";
}

// Swaps the first and third bytes and drops bits above 24: 0x112233 becomes 0x332211.
int64_t StoredColourOfRgb(int64_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

int64_t RgbOfStoredColour(int64_t stored) {
    // The byte order is its own inverse.
    return StoredColourOfRgb(stored);
}

// The count is checked first so the converters may read values[0] and values[1] unchecked; stored
// is used only for option bits.
std::optional<Change> ToStoredValues(const Setting& setting, const std::vector<int64_t>& values,
                                     const DeviceFacts& facts, const StoredLookup& stored, Error& error) {
    const ValueRange count = ValueCountOf(setting);
    if (static_cast<int64_t>(values.size()) < count.min || static_cast<int64_t>(values.size()) > count.max) {
        return RefuseCount(error, setting);
    }
    switch (setting.kind) {
        case SettingKind::kStageList:
            return StageListToStored(setting, values, facts, error);
        case SettingKind::kStageIndex:
            return StageIndexToStored(setting, values[0], facts, error);
        case SettingKind::kStageColour:
            return StageColourToStored(setting, values, facts, error);
        case SettingKind::kChoice:
            return ChoiceToStored(setting, values[0], facts, error);
        case SettingKind::kRange:
        case SettingKind::kSwitch:
            return NumberToStored(setting, values[0], facts, error);
        case SettingKind::kOptionBits:
            return OptionBitsToStored(setting, values, stored, error);
    }
    return std::nullopt;
}

// Stage colours turn back into RGB, the stage index gains 1, a switch shows any non-zero as 1, and
// option bits list numbers whose bits are set, e.g. flag 0x14 shows {1, 3}.
ShownValues ToShownValues(const Setting& setting, const DeviceFacts& facts, const StoredLookup& stored) {
    ShownValues shown;
    switch (setting.kind) {
        case SettingKind::kStageList:
        case SettingKind::kStageColour:
            for (int i = 0; i < StageCountOf(facts); ++i) {
                const int64_t value = StoredInt(
                    stored, config::StageKey(i, setting.kind == SettingKind::kStageList ? config::kStageValue
                                                                                        : config::kStageRgb));
                shown.values.push_back(setting.kind == SettingKind::kStageList ? value
                                                                               : RgbOfStoredColour(value));
            }
            return shown;
        case SettingKind::kStageIndex:
            shown.values.push_back(int64_t{StoredInt(stored, setting.keys.front())} + 1);
            return shown;
        case SettingKind::kChoice:
            return ChoiceToShown(setting, StoredInt(stored, setting.keys.front()));
        case SettingKind::kRange:
            shown.values.push_back(StoredInt(stored, setting.keys.front()));
            return shown;
        case SettingKind::kSwitch:
            shown.values.push_back(StoredInt(stored, setting.keys.front()) != 0 ? 1 : 0);
            return shown;
        case SettingKind::kOptionBits: {
            const int flag = StoredInt(stored, setting.keys.front());
            for (const OptionBit& option : setting.options) {
                if ((flag & option.bit) != 0) {
                    shown.values.push_back(option.number);
                }
            }
            return shown;
        }
    }
    return shown;
}

}  // namespace whisker::settings
