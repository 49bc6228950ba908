#include "ui/pages/performance/PerformanceModel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

#include "commands/DpiRules.h"
#include "commands/SettingsFrames.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "settings/WholeNumber.h"
#include "storage/ProductSelection.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/SettingsDatabase.h"

namespace whisker::ui {

namespace {

using session::JobRequest;
using settings::SettingId;
using settings::SettingOf;
using Writes = std::vector<std::pair<std::string, std::string>>;

// Language texts of the DPI reset question.
constexpr int kTextResetDpi = 253;
constexpr int kTextResetDpiQuestion = 258;

// What the page shows before the store has anything: value and colour of each stage.
constexpr int kDefaultDpi[kPerformanceStageSlots] = {800, 1600, 2400, 3200, 6400, 26000};
constexpr uint32_t kDefaultColours[kPerformanceStageSlots] = {0x0009F1, 0xEF6B00, 0x4CF500,
                                                              0x20A3FF, 0xFFFF00, 0xC9018F};

int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A typed whole number, saturated into `low`..`high`; nothing for text that is no number.
// Digits beyond what 64 bits hold still mean "very large", never some wrapped value.
std::optional<int64_t> TypedNumber(std::string_view text, int64_t low, int64_t high) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::optional<int64_t> number = settings::ParseWholeNumber(text);
    if (!number) {
        const bool negative = !text.empty() && text.front() == '-';
        std::string_view digits = text.substr(!text.empty() && (text.front() == '-' || text.front() == '+'));
        if (digits.empty() ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        number = negative ? INT64_MIN : INT64_MAX;
    }
    return std::clamp(*number, low, high);
}

bool ValidStage(int index) {
    return index >= 0 && index < kPerformanceStageSlots;
}

}  // namespace

int SensorOptionBitsSent() {
    // Asked of the frame builder itself, so the page never offers an option the command
    // would drop.
    const commands::CommandFrame none = commands::SensorOptionsFrame(0, 0);
    int bits = 0;
    for (const settings::OptionBit& option : SettingOf(SettingId::kSensorOptions).options) {
        if (commands::SensorOptionsFrame(0, option.bit).frame != none.frame)
            bits |= option.bit;
    }
    return bits;
}

PerformanceModel::PerformanceModel(PageServices& services, Clock clock)
    : services_(services), clock_(clock ? std::move(clock) : Clock(SteadyMs)) {
    for (int i = 0; i < kPerformanceStageSlots; ++i) {
        view_.dpi[static_cast<size_t>(i)] = kDefaultDpi[i];
        view_.colours[static_cast<size_t>(i)] = kDefaultColours[i];
    }
    view_.sleep_times = SettingOf(SettingId::kSleep).choices;
    view_.rates = settings::ReportRateChoices(4);
    view_.slider = settings::DpiSliderOf(0);
}

std::string PerformanceModel::Stored(const std::string& key) {
    std::string value;
    if (SettingsDatabase* store = services_.Store())
        store->GetConfigValue(services_.State().profile, key, value);
    return value;
}

int PerformanceModel::StoredInt(const std::string& key) {
    return ParseDecimal(Stored(key));
}

void PerformanceModel::Load() {
    const session::DeviceState state = services_.State();
    const MouseDescription description = services_.Description();
    PerformanceView& v = view_;
    v.sensor_code = state.sensor_code;
    v.slider = settings::DpiSliderOf(state.sensor_code);
    v.rates = settings::ReportRateChoices(state.report_rate_count);
    v.lift_off_shown = description.liftOffOptionShown;
    v.sensor_shown = description.sensorOptionShown;
    v.response_time_shown = description.responseTimeOptionShown;
    if (services_.Store() == nullptr) {
        SetSliderFromCurrent();
        return;
    }

    for (int i = 0; i < kPerformanceStageSlots; ++i) {
        v.dpi[static_cast<size_t>(i)] = StoredInt(config::StageKey(i, config::kStageValue));
        v.colours[static_cast<size_t>(i)] =
            static_cast<uint32_t>(StoredInt(config::StageKey(i, config::kStageRgb))) & 0xFFFFFF;
    }
    v.stage_count = std::clamp(StoredInt(config::kDpiCount), 1, kPerformanceStageSlots);
    const int index = StoredInt(config::kDpiIndex);
    v.current = index >= 0 && index < v.stage_count ? index : 0;
    SetSliderFromCurrent();

    const std::string rate = Stored(config::kReportRate);
    v.rate_code = rate.empty() ? -1 : ParseDecimal(rate);
    v.lift_off = StoredInt(config::kLiftoffHeight) == 2 ? 2 : 1;
    sensor_flag_ = StoredInt(config::kSensorFlag);
    v.sensor_options.clear();
    const int sent = SensorOptionBitsSent();
    for (const settings::OptionBit& option : SettingOf(SettingId::kSensorOptions).options) {
        if ((option.bit & sent) != 0)
            v.sensor_options.push_back(
                {option.number, option.bit, option.label_text_id, (sensor_flag_ & option.bit) != 0});
    }
    v.response_time = StoredInt(config::kButtonRespondTime);
    v.sleep_code = StoredInt(config::kSleepLight);
    // A time the mouse holds that the list does not offer is still shown as it is.
    const settings::Setting& sleep = SettingOf(SettingId::kSleep);
    v.sleep_times = sleep.choices;
    const bool listed = std::any_of(v.sleep_times.begin(), v.sleep_times.end(),
                                    [&](const settings::Choice& c) { return c.stored == v.sleep_code; });
    if (!listed && v.sleep_code > 0) {
        const settings::Choice held{v.sleep_code * sleep.shown_per_stored, v.sleep_code};
        v.sleep_times.insert(std::find_if(v.sleep_times.begin(), v.sleep_times.end(),
                                          [&](const settings::Choice& c) { return c.stored > held.stored; }),
                             held);
    }
    v.wake_on_motion = StoredInt(config::kMoveWakeup) != 0;
    v.light_off = StoredInt(config::kMoveCloseLight) != 0;
}

void PerformanceModel::SetSliderFromCurrent() {
    const int dpi = view_.dpi[static_cast<size_t>(view_.current)];
    view_.slider_position = std::clamp(commands::SliderPositionOfDpi(view_.sensor_code, dpi),
                                       view_.slider.min_position, view_.slider.max_position);
}

bool PerformanceModel::Store(const Writes& writes) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    const ProfileId profile = services_.State().profile;
    StoreLock lock(*store);
    SQLiteAutoTransaction transaction(store);
    bool stored = true;
    for (const auto& [key, value] : writes)
        stored = store->SetConfigValue(profile, key, value) && stored;
    return transaction.End() && stored;
}

uint64_t PerformanceModel::Write(int job) {
    return services_.PostWrite(JobRequest::Of(static_cast<session::DeviceJob>(job)));
}

void PerformanceModel::ShowIndicator(int dpi) {
    services_.ShowDpiIndicator(dpi);
}

bool PerformanceModel::ChooseStage(int index) {
    if (index < 0 || index >= view_.stage_count)
        return false;
    const bool changed = index != view_.current;
    Store({{config::kDpiIndex, std::to_string(index)}});
    view_.current = index;
    SetSliderFromCurrent();
    if (!changed)
        return false;
    Write(session::kJobWriteDpiStages);
    ShowIndicator(view_.dpi[static_cast<size_t>(index)]);
    return true;
}

bool PerformanceModel::TypeStageValue(int index, std::string_view text) {
    if (index < 0 || index >= view_.stage_count)
        return false;
    const std::optional<int64_t> typed =
        TypedNumber(text, settings::kLowestTypedDpi, settings::kHighestTypedDpi);
    if (!typed)
        return false;
    const int dpi =
        settings::DpiForStage(view_.sensor_code, *typed).value_or(view_.dpi[static_cast<size_t>(index)]);
    view_.dpi[static_cast<size_t>(index)] = dpi;
    Writes writes = {{config::StageKey(index, config::kStageValue), std::to_string(dpi)}};
    const bool becomesCurrent = index != view_.current;
    if (becomesCurrent) {
        writes.emplace_back(config::kDpiIndex, std::to_string(index));
        view_.current = index;
    }
    SetSliderFromCurrent();
    Store(writes);
    // One write carries both the value and the current stage.
    Write(session::kJobWriteDpiStages);
    if (becomesCurrent)
        ShowIndicator(dpi);
    return true;
}

void PerformanceModel::SetStageCount(int count) {
    count = std::clamp(count, 1, kPerformanceStageSlots);
    Writes writes;
    for (const char* key : config::kStageCountKeys)
        writes.emplace_back(key, std::to_string(count));
    view_.stage_count = count;
    // Read again: the mouse's DPI button may have moved the current stage meanwhile.
    const int index = StoredInt(config::kDpiIndex);
    if (index >= count || index < 0) {
        view_.current = index < 0 ? 0 : count - 1;
        writes.emplace_back(config::kDpiIndex, std::to_string(view_.current));
    } else {
        view_.current = index;
    }
    SetSliderFromCurrent();
    Store(writes);
    Write(session::kJobWriteDpiStages);
}

bool PerformanceModel::SetStageColour(int index, uint32_t colour) {
    colour &= 0xFFFFFF;
    if (!ValidStage(index) || colour == 0)
        return false;
    view_.colours[static_cast<size_t>(index)] = colour;
    Store({{config::StageKey(index, config::kStageRgb), std::to_string(colour)}});
    Write(session::kJobWriteDpiColours);
    ShowIndicator(view_.dpi[static_cast<size_t>(index)]);
    return true;
}

void PerformanceModel::SendStages() {
    Write(session::kJobWriteDpiStages);
}

bool PerformanceModel::ResetDpi() {
    if (services_.Ask(kTextResetDpi, kTextResetDpiQuestion, AskButtons::kOkCancel) != kAnswerAccepted)
        return false;
    Write(session::kJobResetDpi);
    return true;
}

bool PerformanceModel::MoveSlider(int position) {
    const int dpi = commands::DpiOfSliderPosition(view_.sensor_code, position);
    const size_t at = static_cast<size_t>(view_.current);
    view_.slider_position = std::clamp(position, view_.slider.min_position, view_.slider.max_position);
    if (dpi == view_.dpi[at])
        return false;
    view_.dpi[at] = dpi;
    return true;
}

uint64_t PerformanceModel::StoreAndSendStageValue() {
    const int stage = view_.current;
    Store({{config::StageKey(stage, config::kStageValue),
            std::to_string(view_.dpi[static_cast<size_t>(stage)])}});
    return Write(session::kJobWriteDpiStages);
}

void PerformanceModel::DragSlider(int position) {
    // Neither stored nor sent yet: that waits for SendHeldBackDrag, so a drag costs one
    // store and one write per interval, and a move just before the release adds nothing
    // to the release's own write.
    if (MoveSlider(position))
        drag_.waiting = true;
}

int64_t PerformanceModel::HeldBackDragDelayMs() const {
    if (!drag_.waiting || drag_.in_flight != 0)
        return -1;
    if (!drag_.sent_once)
        return 0;
    return std::max<int64_t>(0, kDragWriteIntervalMs - (clock_() - drag_.last_sent_ms));
}

void PerformanceModel::SendHeldBackDrag() {
    if (HeldBackDragDelayMs() != 0)
        return;
    drag_.waiting = false;
    drag_.last_sent_ms = clock_();
    drag_.sent_once = true;
    drag_.in_flight = StoreAndSendStageValue();
}

void PerformanceModel::ReleaseSlider(int position) {
    MoveSlider(position);
    // The final value always goes, whatever the drag sent or held back before it.
    drag_ = Drag{};
    StoreAndSendStageValue();
}

void PerformanceModel::OnJobFinished(const session::JobResult& result) {
    if (drag_.in_flight != 0 && result.ticket == drag_.in_flight)
        drag_.in_flight = 0;
}

bool PerformanceModel::ChooseReportRate(int code) {
    const bool offered = std::any_of(view_.rates.begin(), view_.rates.end(),
                                     [&](const settings::Choice& c) { return c.stored == code; });
    if (!offered)
        return false;
    view_.rate_code = code;
    Writes writes;
    for (const std::string& key : SettingOf(SettingId::kReportRate).keys)
        writes.emplace_back(key, std::to_string(code));
    Store(writes);
    Write(session::kJobWriteReportRate);
    return true;
}

bool PerformanceModel::ResetReportRate() {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    const std::optional<int> rate = LoadReportRateDefault(*store, services_.State().profile);
    if (!rate)
        return false;
    view_.rate_code = *rate;
    Write(session::kJobWriteReportRate);
    return true;
}

bool PerformanceModel::SetLiftOff(int height) {
    if (height != 1 && height != 2)
        return false;
    view_.lift_off = height;
    Store({{config::kLiftoffHeight, std::to_string(height)}});
    Write(session::kJobWriteSensorOptions);
    return true;
}

bool PerformanceModel::SetSensorOption(int number, bool checked) {
    auto option = std::find_if(view_.sensor_options.begin(), view_.sensor_options.end(),
                               [&](const SensorOptionView& o) { return o.number == number; });
    if (option == view_.sensor_options.end())
        return false;
    option->checked = checked;
    int offered = 0;
    int ticked = 0;
    for (const SensorOptionView& o : view_.sensor_options) {
        offered |= o.bit;
        ticked |= o.checked ? o.bit : 0;
    }
    // Read again so that bits set meanwhile (a read-back) are kept.
    sensor_flag_ = (StoredInt(config::kSensorFlag) & ~offered) | ticked;
    Store({{config::kSensorFlag, std::to_string(sensor_flag_)}});
    Write(session::kJobWriteSensorOptions);
    return true;
}

int PerformanceModel::CommitResponseTime(std::string_view text, bool send) {
    const settings::ValueRange range = SettingOf(SettingId::kResponseTime).range;
    const std::optional<int64_t> typed = TypedNumber(text, range.min, range.max);
    const int stored = StoredInt(config::kButtonRespondTime);
    if (!typed) {
        view_.response_time = stored;
        return stored;
    }
    const int value = static_cast<int>(*typed);
    view_.response_time = value;
    const bool changed = value != stored || Stored(config::kButtonRespondTime).empty();
    if (changed)
        Store({{config::kButtonRespondTime, std::to_string(value)}});
    if (changed || send)
        Write(session::kJobWritePowerOptions);
    return value;
}

bool PerformanceModel::SetSleepTime(int code) {
    const bool listed = std::any_of(view_.sleep_times.begin(), view_.sleep_times.end(),
                                    [&](const settings::Choice& c) { return c.stored == code; });
    if (!listed)
        return false;
    view_.sleep_code = code;
    Store({{config::kSleepLight, std::to_string(code)}});
    Write(session::kJobWritePowerOptions);
    return true;
}

void PerformanceModel::SetWakeOnMotion(bool on) {
    view_.wake_on_motion = on;
    Store({{config::kMoveWakeup, on ? "1" : "0"}});
    Write(session::kJobWritePowerOptions);
}

void PerformanceModel::SetLightOff(bool on) {
    view_.light_off = on;
    Store({{config::kMoveCloseLight, on ? "1" : "0"}});
    Write(session::kJobWritePowerOptions);
}

}  // namespace whisker::ui
