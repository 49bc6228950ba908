/*
 * Keeps the performance page's view state and turns the user's edits into settings-store writes
 * and device jobs. That state covers stage DPIs and colours, stage count, current stage, slider,
 * report rate, lift-off, sensor options, response time, sleep, and the wake and light flags. The
 * constructor fills defaults, and Load replaces them from the store for the current profile. Edits
 * update view_ first and then go through Act, which builds an ActionContext from the store,
 * profile, description and sender_ and returns the first sent job's ticket or 0. Slider drags are
 * held back: HeldBackDragDelayMs times SendHeldBackDrag, which sends at most once per
 * kDragWriteIntervalMs and never while the previous drag write is unfinished.
 */
#include "ui/pages/performance/PerformanceModel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>

#include "actions/SettingActions.h"
#include "commands/DpiRules.h"
#include "commands/SettingsFrames.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/ProductCatalogue.h"
#include "settings/WholeNumber.h"
#include "storage/ProductSelection.h"
#include "storage/SettingsDatabase.h"

namespace whisker::ui {

namespace {

using session::JobRequest;
using settings::SettingId;
using settings::SettingOf;

// The keys and jobs the page writes, as the settings model declares them.
const std::string& KeyOf(SettingId id) {
    // The first key the setting declares is the one read and written, so each setting used here
    // must declare at least one key.
    return SettingOf(id).keys.front();
}

int JobOf(SettingId id) {
    return SettingOf(id).job;
}

// Language texts of the DPI reset question.
constexpr int kTextResetDpi = 253;
constexpr int kTextResetDpiQuestion = 258;

// What the page shows before the store has anything: value and colour of each stage.
constexpr int kDefaultDpi[kPerformanceStageSlots] = {800, 1600, 2400, 3200, 6400, 26000};
constexpr uint32_t kDefaultColours[kPerformanceStageSlots] = {0x0009F1, 0xEF6B00, 0x4CF500,
                                                              0x20A3FF, 0xFFFF00, 0xC9018F};

// The default clock is monotonic, so drag intervals are unaffected by changes to the wall clock.
int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A typed whole number, saturated into `low`..`high`; nothing for text that is no number.
// Digits beyond what 64 bits hold still mean "very large", never some wrapped value.
std::string_view Trimmed(std::string_view text) {
    // Only spaces are trimmed, not tabs or other whitespace.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// When ParseWholeNumber fails but the text is an optional sign followed by digits only, the number
// is taken as too large and saturated. So a 20-digit value clamps to high, its negative to low,
// and "12a" gives nothing. substr(bool) skips exactly one character when a sign is present.
std::optional<int64_t> TypedNumber(std::string_view text, int64_t low, int64_t high) {
    text = Trimmed(text);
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

// Each declared option bit is tested alone against the frame built for no options, and a bit
// counts only if it changes the frame's bytes.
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

// Without a store the result is the empty string.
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
    // Without a store the stages keep their previous or default values, and only device facts and
    // the slider are refreshed.
    if (services_.Store() == nullptr) {
        SetSliderFromCurrent();
        return;
    }

    for (int i = 0; i < kPerformanceStageSlots; ++i) {
        v.dpi[static_cast<size_t>(i)] = StoredInt(config::StageKey(i, config::kStageValue));
        v.colours[static_cast<size_t>(i)] =
            static_cast<uint32_t>(StoredInt(config::StageKey(i, config::kStageRgb))) & 0xFFFFFF;
    }
    // A stored count of 0 or below becomes 1, and a count above the slots becomes the slot count.
    v.stage_count = std::clamp(StoredInt(config::kDpiCount), 1, kPerformanceStageSlots);
    const int index = StoredInt(KeyOf(SettingId::kDpiStage));
    // A stored stage index not below the stage count falls back to stage 0.
    v.current = index >= 0 && index < v.stage_count ? index : 0;
    SetSliderFromCurrent();

    const std::string rate = Stored(KeyOf(SettingId::kReportRate));
    // -1 marks "no stored rate", which stays distinct from a stored 0.
    v.rate_code = rate.empty() ? -1 : ParseDecimal(rate);
    // Any lift-off value other than 2 is shown as 1.
    v.lift_off = StoredInt(KeyOf(SettingId::kLiftOff)) == 2 ? 2 : 1;
    sensorFlag_ = StoredInt(KeyOf(SettingId::kSensorOptions));
    v.sensor_options.clear();
    const int sent = SensorOptionBitsSent();
    for (const settings::OptionBit& option : SettingOf(SettingId::kSensorOptions).options) {
        // Only options the command frame carries are offered, each checked from the stored flag.
        if ((option.bit & sent) != 0)
            v.sensor_options.push_back(
                {option.number, option.bit, option.label_text_id, (sensorFlag_ & option.bit) != 0});
    }
    v.response_time = StoredInt(KeyOf(SettingId::kResponseTime));
    v.sleep_code = StoredInt(KeyOf(SettingId::kSleep));
    // A time the mouse holds that the list does not offer is still shown as it is.
    const settings::Setting& sleep = SettingOf(SettingId::kSleep);
    v.sleep_times = sleep.choices;
    const bool listed = std::any_of(v.sleep_times.begin(), v.sleep_times.end(),
                                    [&](const settings::Choice& c) { return c.stored == v.sleep_code; });
    // The held time goes before the first choice with a larger code, keeping the list ordered.
    // With codes 1, 5 and 10 and a held 7, it lands before 10, shown as 7 * shown_per_stored.
    // Codes of 0 or below are never added.
    if (!listed && v.sleep_code > 0) {
        const settings::Choice held{v.sleep_code * sleep.shown_per_stored, v.sleep_code};
        v.sleep_times.insert(std::find_if(v.sleep_times.begin(), v.sleep_times.end(),
                                          [&](const settings::Choice& c) { return c.stored > held.stored; }),
                             held);
    }
    v.wake_on_motion = StoredInt(KeyOf(SettingId::kWakeOnMotion)) != 0;
    v.light_off = StoredInt(KeyOf(SettingId::kLightOff)) != 0;
}

void PerformanceModel::SetSliderFromCurrent() {
    const int dpi = view_.dpi[static_cast<size_t>(view_.current)];
    // The position is clamped into the slider's range even when the conversion falls outside it.
    view_.slider_position = std::clamp(commands::SliderPositionOfDpi(view_.sensor_code, dpi),
                                       view_.slider.min_position, view_.slider.max_position);
}

uint64_t PerformanceModel::Act(const Action& action) {
    SettingsDatabase* store = services_.Store();
    // Without a store nothing is sent and the ticket is 0.
    if (store == nullptr)
        return 0;
    const MouseDescription description = services_.Description();
    const session::DeviceState state = services_.State();
    const actions::ActionContext context{*store, state.profile, description, sender_};
    settings::DeviceFacts device;
    device.sensor_code = state.sensor_code;
    device.report_rate_count = state.report_rate_count;
    const actions::ActionResult result = TellUnsentFailure(services_, action(context, device));
    // Only the first sent job's ticket is returned, and 0 when nothing was sent.
    return result.sent.empty() ? 0 : result.sent.front().ticket;
}

uint64_t PerformanceModel::WriteSetting(SettingId id, const std::vector<int64_t>& values) {
    return Act([&](const actions::ActionContext& context, const settings::DeviceFacts& device) {
        return actions::WriteSetting(context, device, id, values);
    });
}

uint64_t PerformanceModel::StoreChange(const settings::Change& change) {
    return Act([&](const actions::ActionContext& context, const settings::DeviceFacts&) {
        return actions::StoreChange(context, change);
    });
}

uint64_t PerformanceModel::Write(int job) {
    // Posts the job directly, without writing the store.
    return services_.PostWrite(JobRequest::Of(static_cast<session::DeviceJob>(job)));
}

void PerformanceModel::ShowIndicator(int dpi) {
    services_.ShowDpiIndicator(dpi);
}

bool PerformanceModel::ChooseStage(int index) {
    if (index < 0 || index >= view_.stage_count)
        return false;
    const bool changed = index != view_.current;
    view_.current = index;
    SetSliderFromCurrent();
    // Choosing the current stage again re-syncs the slider but writes nothing and returns false.
    if (!changed)
        return false;
    WriteSetting(SettingId::kDpiStage, {int64_t{index} + 1});
    ShowIndicator(view_.dpi[static_cast<size_t>(index)]);
    return true;
}

bool PerformanceModel::TypeStageValue(int index, std::string_view text) {
    if (index < 0 || index >= view_.stage_count)
        return false;
    // The number is clamped to the typed DPI range, and DpiForStage then fits it to the sensor.
    // When that gives nothing, the stage keeps its old value.
    const std::optional<int64_t> typed =
        TypedNumber(text, settings::kLowestTypedDpi, settings::kHighestTypedDpi);
    if (!typed)
        return false;
    const int dpi =
        settings::DpiForStage(view_.sensor_code, *typed).value_or(view_.dpi[static_cast<size_t>(index)]);
    view_.dpi[static_cast<size_t>(index)] = dpi;
    // Told as the command line tells it, with the number as the user wrote it.
    const bool adjusted = TypedNumber(text, INT64_MIN, INT64_MAX) != int64_t{dpi};
    view_.dpi_adjusted =
        adjusted ? std::optional<DpiAdjustment>({index, std::string(Trimmed(text)), dpi}) : std::nullopt;
    settings::Change change{
        {{config::StageKey(index, config::kStageValue), std::to_string(dpi)}}, JobOf(SettingId::kDpi), {}};
    // Editing another stage makes it current, and its index joins the same change.
    const bool becomesCurrent = index != view_.current;
    if (becomesCurrent) {
        change.writes.emplace_back(KeyOf(SettingId::kDpiStage), std::to_string(index));
        view_.current = index;
    }
    SetSliderFromCurrent();
    // One write carries both the value and the current stage.
    StoreChange(change);
    if (becomesCurrent)
        ShowIndicator(dpi);
    return true;
}

void PerformanceModel::SetStageCount(int count) {
    // The count is written under every key in kStageCountKeys.
    count = std::clamp(count, 1, kPerformanceStageSlots);
    settings::Change change{{}, JobOf(SettingId::kDpi), {}};
    for (const char* key : config::kStageCountKeys)
        change.writes.emplace_back(key, std::to_string(count));
    view_.stage_count = count;
    // Read again: the mouse's DPI button may have moved the current stage meanwhile.
    const std::string& indexKey = KeyOf(SettingId::kDpiStage);
    const int index = StoredInt(indexKey);
    // A negative stored index becomes 0, and one at or past the count becomes the last stage,
    // which is written back. With count 3 and a stored 4, current becomes 2.
    if (index >= count || index < 0) {
        view_.current = index < 0 ? 0 : count - 1;
        change.writes.emplace_back(indexKey, std::to_string(view_.current));
    } else {
        view_.current = index;
    }
    SetSliderFromCurrent();
    StoreChange(change);
}

bool PerformanceModel::SetStageColour(int index, uint32_t colour) {
    colour &= 0xFFFFFF;
    // 0 is rejected because it is the "no colour" result of the colour dialog.
    if (!ValidStage(index) || colour == 0)
        return false;
    view_.colours[static_cast<size_t>(index)] = colour;
    WriteSetting(SettingId::kDpiColours, {int64_t{index} + 1, settings::RgbOfStoredColour(colour)});
    ShowIndicator(view_.dpi[static_cast<size_t>(index)]);
    return true;
}

void PerformanceModel::SendStages() {
    Write(JobOf(SettingId::kDpi));
}

bool PerformanceModel::ResetDpi() {
    // Only an accepted answer posts the reset job, and the view is left unchanged here.
    if (services_.Ask(kTextResetDpi, kTextResetDpiQuestion, AskButtons::kOkCancel) != kAnswerAccepted)
        return false;
    Write(session::kJobResetDpi);
    return true;
}

// Returns true only when the current stage's DPI changed, so slider steps that map to the same DPI
// cause no write.
bool PerformanceModel::MoveSlider(int position) {
    const int dpi = commands::DpiOfSliderPosition(view_.sensor_code, position);
    const size_t at = static_cast<size_t>(view_.current);
    view_.slider_position = std::clamp(position, view_.slider.min_position, view_.slider.max_position);
    if (dpi == view_.dpi[at])
        return false;
    view_.dpi[at] = dpi;
    return true;
}

// Stores the current stage's value with the DPI job and returns that job's ticket.
uint64_t PerformanceModel::StoreAndSendStageValue() {
    const int stage = view_.current;
    return StoreChange({{{config::StageKey(stage, config::kStageValue),
                          std::to_string(view_.dpi[static_cast<size_t>(stage)])}},
                        JobOf(SettingId::kDpi),
                        {}});
}

void PerformanceModel::DragSlider(int position) {
    // Neither stored nor sent yet: that waits for SendHeldBackDrag, so a drag costs one
    // store and one write per interval, and a move just before the release adds nothing
    // to the release's own write.
    if (MoveSlider(position))
        drag_.waiting = true;
}

int64_t PerformanceModel::HeldBackDragDelayMs() const {
    // Returns -1 when nothing is waiting or a drag write is unfinished, and 0 before the first
    // send. Otherwise it gives the rest of the interval: sent at t and now t + 30 gives
    // kDragWriteIntervalMs - 30, floored at 0.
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
    // The ticket blocks further drag sends until OnJobFinished sees it. A ticket of 0, meaning
    // nothing was sent, blocks nothing.
    drag_.in_flight = StoreAndSendStageValue();
}

void PerformanceModel::ReleaseSlider(int position) {
    MoveSlider(position);
    // The final value always goes, whatever the drag sent or held back before it.
    drag_ = Drag{};
    StoreAndSendStageValue();
}

void PerformanceModel::OnJobFinished(const session::JobResult& result) {
    // Only the drag's own ticket clears the block, and other finished jobs are ignored.
    if (drag_.in_flight != 0 && result.ticket == drag_.in_flight)
        drag_.in_flight = 0;
}

bool PerformanceModel::ChooseReportRate(int code) {
    const auto offered = std::find_if(view_.rates.begin(), view_.rates.end(),
                                      [&](const settings::Choice& c) { return c.stored == code; });
    if (offered == view_.rates.end())
        return false;
    view_.rate_code = code;
    // The code must be offered, and the setting is written with that choice's shown value, not its
    // code.
    WriteSetting(SettingId::kReportRate, {offered->shown});
    return true;
}

// Returns false without a store or without a stored default. Otherwise the view takes the default
// and the report-rate job is posted.
bool PerformanceModel::ResetReportRate() {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    const std::optional<int> rate = LoadReportRateDefault(*store, services_.State().profile);
    if (!rate)
        return false;
    view_.rate_code = *rate;
    Write(JobOf(SettingId::kReportRate));
    return true;
}

bool PerformanceModel::SetLiftOff(int height) {
    // Only heights 1 and 2 are accepted.
    if (height != 1 && height != 2)
        return false;
    view_.lift_off = height;
    WriteSetting(SettingId::kLiftOff, {height});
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
    const settings::Setting& options = SettingOf(SettingId::kSensorOptions);
    // Bits not offered on the page keep their stored state, and offered bits take the ticks. With
    // stored 1010, offered 0011 and ticked 0001, the result is 1001.
    sensorFlag_ = (StoredInt(KeyOf(SettingId::kSensorOptions)) & ~offered) | ticked;
    std::vector<int64_t> turnedOn;
    // The numbers of all declared options set in the flag are sent in declared order, including
    // ones the page does not show.
    for (const settings::OptionBit& o : options.options) {
        if ((sensorFlag_ & o.bit) != 0)
            turnedOn.push_back(o.number);
    }
    WriteSetting(SettingId::kSensorOptions, turnedOn);
    return true;
}

int PerformanceModel::CommitResponseTime(std::string_view text, bool send) {
    const settings::ValueRange range = SettingOf(SettingId::kResponseTime).range;
    const std::optional<int64_t> typed = TypedNumber(text, range.min, range.max);
    const int stored = StoredInt(KeyOf(SettingId::kResponseTime));
    // Text that is no number puts the stored value back in the view and writes nothing.
    if (!typed) {
        view_.response_time = stored;
        return stored;
    }
    const int value = static_cast<int>(*typed);
    view_.response_time = value;
    // The value is written when it differs from the stored one or when the key is empty.
    // Otherwise, when send is set, only the job is re-sent.
    const bool changed = value != stored || Stored(KeyOf(SettingId::kResponseTime)).empty();
    if (changed)
        WriteSetting(SettingId::kResponseTime, {value});
    else if (send)
        Write(JobOf(SettingId::kResponseTime));
    return value;
}

bool PerformanceModel::SetSleepTime(int code) {
    const bool listed = std::any_of(view_.sleep_times.begin(), view_.sleep_times.end(),
                                    [&](const settings::Choice& c) { return c.stored == code; });
    // The code must be in the list, which may include a held time that Load inserted.
    if (!listed)
        return false;
    view_.sleep_code = code;
    // By the key's rule, not the setting's choices: the list may hold a time the mouse
    // held that the choices do not offer.
    Act([&](const actions::ActionContext& context, const settings::DeviceFacts& device) {
        return actions::WriteConfigKey(context, device, KeyOf(SettingId::kSleep), code);
    });
    return true;
}

void PerformanceModel::SetWakeOnMotion(bool on) {
    view_.wake_on_motion = on;
    // The flag is written as 1 or 0.
    WriteSetting(SettingId::kWakeOnMotion, {on ? 1 : 0});
}

void PerformanceModel::SetLightOff(bool on) {
    view_.light_off = on;
    WriteSetting(SettingId::kLightOff, {on ? 1 : 0});
}

}  // namespace whisker::ui
