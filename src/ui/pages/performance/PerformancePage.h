#pragma once

#include <memory>
#include <optional>

#include "platform/DesktopMouseSettings.h"
#include "ui/pages/common/DevicePage.h"
#include "ui/pages/performance/PerformanceModel.h"

class QObject;
class QTimer;

// The performance page: DPI stages, report rate, lift-off distance, sensor and power options,
// and the way to the desktop's own mouse settings. The page turns notifications into calls
// of its model (PerformanceModel) and shows the model's view; the rules live there.
namespace whisker::ui {

class PerformancePage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{109, 150};

    // Control ids.
    enum : int {
        kIdUnit = 109,  // "ms" after the response time field
        kIdCaptionStrip = 110,
        kIdTitle = 111,
        kIdDpiPanel = 112,
        kIdDpiCaption = 113,
        kIdDpiHelp = 114,
        kIdDpiReset = 115,
        kIdStages = 116,
        kIdSlider = 117,
        kIdSendStages = 118,
        kIdStageCountCaption = 119,
        kIdStageCount = 120,
        kIdRatePanel = 121,
        kIdRateCaption = 122,
        kIdRateHelp = 123,
        kIdRateReset = 124,
        kIdRates = 125,
        kIdLiftOffPanel = 126,
        kIdLiftOffCaption = 127,
        kIdLiftOffHelp = 128,
        kIdLiftOffLow = 129,
        kIdLiftOffHigh = 130,
        kIdSensorPanel = 131,
        kIdSensorCaption = 132,
        kIdSensorHelp = 133,
        kIdFirstSensorOption = 134,  // one check box per option: 134, 135, 136
        kIdResponsePanel = 137,
        kIdResponseCaption = 138,
        kIdResponseTime = 139,
        kIdPowerPanel = 140,
        kIdPowerCaption = 141,
        kIdSleepCaption = 142,
        kIdWakeOnMotion = 143,
        kIdLightOff = 144,
        kIdSleepTime = 145,
        kIdSystemPanel = 146,
        kIdSystemCaption = 147,
        kIdSystemIcon = 148,
        kIdMouseSettings = 149,
        kIdStageNote = 150,  // under the stages: what became of a typed value the sensor adjusted
    };
    static constexpr int kSensorOptionBoxes = 3;

    // `layoutId`: the window's layout area the page lives in.
    PerformancePage(DUI::MDialog& window, PageServices& services, int layoutId);
    ~PerformancePage() override;

    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void Refresh(const session::DeviceState& state, unsigned aspects) override;
    void OnJobFinished(const session::JobResult& result) override;
    void RefreshTexts() override;
    void ClosePopups() override;

    const PerformanceModel& Model() const { return model_; }
    // The desktop's mouse settings program the page's button opens; none hides the button.
    // It is looked up when the page is built.
    const std::optional<platform::DesktopCommand>& MouseSettingsCommand() const { return mouseSettings_; }

private:
    void Build() override;
    void OnShown() override;
    void BuildDpiSection();
    void BuildRateSection();
    void BuildLiftOffSection();
    void BuildResponseSection();
    void BuildSensorSection();
    void BuildPowerSection();
    void BuildSystemSection();
    // The model's view into the controls (never notifies).
    void ShowView();
    void ShowStages();
    // Tells under the edited stage what the sensor made of a typed value; clears the note
    // when nothing was adjusted.
    void ShowDpiAdjustment();
    void ClearDpiAdjustment();
    void ShowSensorOptions();
    void ShowSleepTimes();
    void OpenStageColour(int index);
    void CommitResponseTime(bool send);
    // Lets a drag value held back by the model go when it may.
    void ScheduleHeldBackDrag();

    PerformanceModel model_;
    std::optional<platform::DesktopCommand> mouseSettings_;
    std::unique_ptr<QTimer> dragTimer_;
    std::unique_ptr<QObject> stageKeys_;
    bool choosingColour_ = false;
};

}  // namespace whisker::ui
