#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/Action.h"
#include "settings/SettingsModel.h"
#include "ui/pages/common/PageServices.h"

// The rules of the performance page, without a window: what each control shows for the
// current profile and the connected mouse, and what a user's change stores and sends.
// Every change goes through the settings write actions (actions/SettingActions.h): stored
// with the record that the mouse owes it, in one transaction, then posted with its device
// job through PageServices::PostWrite. The keys and jobs are the settings model's. Numbers
// the user types are read as 64-bit and clamped to their rule, never refused or wrapped.
namespace whisker::ui {

inline constexpr int kPerformanceStageSlots = settings::kStageSlots;

// An option of the sensor the page offers: one the mouse's command carries.
struct SensorOptionView {
    int number = 0;  // as the settings model counts them, from 1
    int bit = 0;     // in "sensor_flag"
    int label_text = 0;
    bool checked = false;
};

// A stage value the user typed that the sensor could not take as typed (out of the typed
// range, between its steps, beyond its limits), and the value stored instead: the nearest
// one the mouse's encoding keeps.
struct DpiAdjustment {
    int stage = 0;
    std::string typed;  // as typed, without surrounding blanks
    int dpi = 0;
};

// Everything the page shows, as the store and the mouse last gave it.
struct PerformanceView {
    int sensor_code = 0;
    // Every stage slot; the first stage_count are the active stages.
    std::array<int, kPerformanceStageSlots> dpi{};
    std::array<uint32_t, kPerformanceStageSlots> colours{};  // stored form, red in the low byte
    int stage_count = kPerformanceStageSlots;
    int current = 0;  // the current stage, always below stage_count
    settings::DpiSliderRange slider;
    int slider_position = 0;  // of the current stage's value

    std::vector<settings::Choice> rates;  // offered: four, or seven for a mouse with seven
    int rate_code = -1;                   // stored code; -1 when none is stored
    int lift_off = 1;                     // 1 (1.0 mm) or 2 (2.0 mm)
    std::vector<SensorOptionView> sensor_options;
    int response_time = 0;
    // Shown in seconds, stored in 10 s units: the offered times, and the stored one when
    // the mouse holds a time not offered.
    std::vector<settings::Choice> sleep_times;
    int sleep_code = 0;
    bool wake_on_motion = false;
    bool light_off = false;

    // Sections the mouse's description shows.
    bool lift_off_shown = true;
    bool sensor_shown = true;
    bool response_time_shown = true;

    // Set by each typed stage value that was adjusted, cleared by one that was not.
    std::optional<DpiAdjustment> dpi_adjusted;
};

class PerformanceModel {
public:
    // Milliseconds of a steady clock; tests give their own.
    using Clock = std::function<int64_t()>;
    // While a DPI slider is dragged, writes go out at most this often.
    static constexpr int64_t kDragWriteIntervalMs = 50;

    explicit PerformanceModel(PageServices& services, Clock clock = {});

    // Reads the current profile's stored values and the mouse's sensor again.
    void Load();
    const PerformanceView& View() const { return view_; }

    // ---- DPI stages ----
    // The user chose a stage (click, arrow keys). It is stored as the current stage; only
    // a different stage is sent and shown on the DPI indicator. True when it was sent.
    bool ChooseStage(int index);
    // The user typed `text` as a stage's value: read as a number, clamped to the typed
    // range and taken to the sensor's grid, stored and sent; a value that changed on the way
    // is told in View().dpi_adjusted. An edited stage that is not the current one becomes
    // current with the same write. Text that is no number keeps the stage as it was (false).
    bool TypeStageValue(int index, std::string_view text);
    // The number of active stages (1 to 6). A current stage beyond the new last one
    // becomes the last one.
    void SetStageCount(int count);
    // A colour chosen for a stage (stored form). 0 is the palette's "no colour": nothing
    // changes (false).
    bool SetStageColour(int index, uint32_t colour);
    // Sends the stages as stored (the page's send button).
    void SendStages();
    // Asks, then lets the worker load the description's DPI stages and send them.
    bool ResetDpi();

    // The DPI slider of the current stage. Moving shows the value of each position; the
    // page lets the latest one be stored and sent with SendHeldBackDrag once
    // HeldBackDragDelayMs says it may: at most one write per kDragWriteIntervalMs and never
    // while an earlier one is still on its way, so writes never queue up behind a slow
    // mouse. Releasing stores and sends the final value at once.
    void DragSlider(int position);
    void ReleaseSlider(int position);
    // Milliseconds until a stored drag value may go (0: now); -1 when nothing waits or the
    // previous write's result is still to come.
    int64_t HeldBackDragDelayMs() const;
    // Sends the stored drag value if it may go now.
    void SendHeldBackDrag();

    // ---- Other settings ----
    // A report rate code among the offered ones; stored in both rate keys.
    bool ChooseReportRate(int code);
    // The description's default rate, stored and sent; false when it gives none.
    bool ResetReportRate();
    bool SetLiftOff(int height);
    // Ticks or clears one offered sensor option; bits of the stored flag that are not
    // offered options stay as they are.
    bool SetSensorOption(int number, bool checked);
    // The response time field's text when it loses the focus (`send` false) or on Enter
    // (`send` true): clamped and stored, and sent when the stored value changed or on
    // Enter. Returns the value the field shows afterwards (the stored one when `text` is no
    // number).
    int CommitResponseTime(std::string_view text, bool send);
    // One of the times listed in the view.
    bool SetSleepTime(int code);
    void SetWakeOnMotion(bool on);
    void SetLightOff(bool on);

    // A job finished (the window reports every result).
    void OnJobFinished(const session::JobResult& result);

private:
    using Action = std::function<actions::ActionResult(const actions::ActionContext&,
                                                       const settings::DeviceFacts& device)>;
    // Runs a settings write action on the current profile; the ticket of the job it posted
    // (0 when none went).
    uint64_t Act(const Action& action);
    uint64_t WriteSetting(settings::SettingId id, const std::vector<int64_t>& values);
    uint64_t StoreChange(const settings::Change& change);
    // Sends what is stored, without a change.
    uint64_t Write(int job);
    std::string Stored(const std::string& key);
    int StoredInt(const std::string& key);
    void ShowIndicator(int dpi);
    void SetSliderFromCurrent();
    // The slider's position and the current stage's value; false when the value stays.
    bool MoveSlider(int position);
    uint64_t StoreAndSendStageValue();

    PageServices& services_;
    PostingJobSender sender_{services_};
    Clock clock_;
    PerformanceView view_;
    int sensorFlag_ = 0;  // as stored, all bits

    struct Drag {
        bool waiting = false;      // a stored value not yet sent
        uint64_t in_flight = 0;    // ticket of the drag write on its way, 0 when none
        int64_t last_sent_ms = 0;  // when the last drag write was posted
        bool sent_once = false;    // last_sent_ms means something
    } drag_;
};

// The bits of "sensor_flag" the mouse's sensor command carries.
int SensorOptionBitsSent();

}  // namespace whisker::ui
