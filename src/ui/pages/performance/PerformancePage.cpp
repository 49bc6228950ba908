/*
 * Builds the performance page's controls in design coordinates and keeps them in step with a
 * PerformanceModel: each user notification becomes one model call, after which the affected
 * controls are redrawn from the model's view. OnShown and Refresh reload the model and redraw
 * every section, and RefreshTexts re-applies language texts and re-fits the captions that carry
 * help buttons. A single-shot timer paces the slider's held-back drag writes. The timer is
 * rescheduled after each drag move, each timeout and each finished job, because the model only
 * allows a held-back write when no earlier one is still in flight.
 */
#include "ui/pages/performance/PerformancePage.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/TextTable.h"
#include "session/SessionEvents.h"
#include "ui/pages/performance/PaletteDlg.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/DpiControl.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/SelectorControls.h"
#include "ui/toolkit/Sliders.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

using DUI::MButton;

// Language texts of the page.
enum : int {
    kTextTitle = 250,
    kTextDpiCaption = 251,
    kTextDpiHelp = 252,
    kTextResetDpi = 253,
    kTextSendStages = 254,
    kTextRateCaption = 255,
    kTextRateHelp = 256,
    kTextResetRate = 257,
    kTextStageCount = 260,
    kTextLiftOffCaption = 501,
    kTextLiftOffHelp = 502,
    kTextSensorCaption = 503,
    kTextResponseCaption = 525,
    kTextMilliseconds = 526,
    kTextResponseHelp1 = 527,
    kTextResponseHelp2 = 528,
    kTextResponseRange = 529,
    kTextPowerCaption = 531,
    kTextSleepCaption = 532,
    kTextWakeOnMotion = 533,
    kTextLightOff = 534,
    kTextSystemCaption = 535,
    kTextOpenMouseSettings = 536,
    kTextMinutes = 537,
    kTextSeconds = 541,
    kTextStageKeys = 539,
    kTextSliderName = 540,
    kTextDpiAdjusted = 700,
    kTextHelpFor = 720,
};

// Each sensor option's lines in the sensor help: name, description and, for some, a note.
struct SensorHelp {
    int number;
    std::vector<int> lines;
};
// Matched to SensorOptionView::number. ShowSensorOptions appends an option's lines to the sensor
// help tooltip only when that option is offered; an option with no entry here adds nothing.
const SensorHelp kSensorHelp[] = {{1, {505, 506, 509}}, {2, {507, 508}}, {3, {511, 512}}};

// The colour each report rate shows with (red in the low byte), by stored code.
struct RateColour {
    int code;
    uint32_t colour;
};
constexpr RateColour kRateColours[] = {{8, 0x0108F1},    {4, 0xED6B00},    {2, 0x4DF600},   {1, 0x20A3FF},
                                       {0x10, 0xC9012B}, {0x20, 0xFFFF00}, {0x40, 0xFFFFFF}};

// A linear search by stored code. A code not in the table gets the fallback 0xFFFFFF.
uint32_t ColourOfRate(int64_t code) {
    for (const RateColour& r : kRateColours) {
        if (r.code == code)
            return r.colour;
    }
    return 0xFFFFFF;
}

// Design rectangles on the page (1048 x 660): the DPI section across the top, then two
// rows of three sections.
constexpr int kRow1 = 340;
// The second row starts 12 units below the first row's bottom: 340 + 150 = 490, plus 12 = 502.
constexpr int kRow2 = 502;
constexpr int kSectionHeight = 150;

// Returns the same pointer so that it can wrap a Create call and style the caption in place.
DUI::MText* Caption(DUI::MText* text, int size = 16) {
    text->SetFont(size, true);
    return text;
}

// Space on the stage list opens the colour of the current stage, as a click on its dot
// does: the keyboard's way to the palette.
class StageKeys : public QObject {
public:
    explicit StageKeys(std::function<void()> openColour) : openColour_(std::move(openColour)) {}

protected:
    // Only a plain Space (no modifiers) on a stage list that is not editing in place is taken and
    // consumed (true). While a stage is being edited, Space reaches the in-place editor; every
    // other event goes on to the base filter.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            auto* stages = dynamic_cast<DUI::DPIControl*>(watched);
            if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && stages != nullptr &&
                !stages->IsEditing()) {
                openColour_();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> openColour_;
};

// A section caption as wide as its text, up to `roomRight` (design base), with its help
// button just after it: a longer translation pushes the button along instead of running
// under it.
void FitCaption(const DUI::MDialog& window, DUI::MControl* caption, DUI::MControl* help, int roomRight) {
    // The text is measured in device pixels at the window's scale and divided back into design
    // units; the 0.01 floor keeps a zero scale from dividing by zero. Example: the DPI caption at
    // left 36, with its 20-wide help button and roomRight 592, is capped at 592 - 4 - 20 - 36 =
    // 532. A text advance of 100.3 gives width 103, and the help button moves to 36 + 103 + 4 =
    // 143.
    if (caption == nullptr || help == nullptr)
        return;
    // Only the caption's first text room is measured.
    const std::vector<DUI::MControl::TextRoom> rooms = caption->TextRooms();
    if (rooms.empty())
        return;
    const double advance = QFontMetricsF(rooms.front().font).horizontalAdvance(rooms.front().text) /
                           std::max(0.01, window.GetScale());
    const QRect place = caption->GetRect();
    const QRect helpPlace = help->GetRect();
    constexpr int kGap = 4;
    const int width = std::min(static_cast<int>(std::ceil(advance)) + 2,
                               roomRight - kGap - helpPlace.width() - place.left());
    caption->SetRect(QRect(place.left(), place.top(), width, place.height()));
    help->SetRect(QRect(place.left() + width + kGap, helpPlace.top(), helpPlace.width(), helpPlace.height()));
}

}  // namespace

PerformancePage::PerformancePage(DUI::MDialog& window, PageServices& services, int layoutId)
    : DevicePage(window, services, layoutId, kIds), model_(services) {}

PerformancePage::~PerformancePage() = default;

// RefreshTexts comes last because it sizes captions against neighbouring controls and fills the
// sensor and sleep controls, all of which must already exist.
void PerformancePage::Build() {
    auto* strip = Create<DUI::MPicture>(kIdCaptionStrip, QRect(0, 0, 1048, 52));
    strip->SetImage("img_area_caption.png");
    Caption(Create<DUI::MText>(kIdTitle, QRect(24, 0, 500, 52)), 18);

    BuildDpiSection();
    BuildRateSection();
    BuildLiftOffSection();
    BuildResponseSection();
    BuildSensorSection();
    BuildPowerSection();
    BuildSystemSection();

    // On each timeout the held-back value goes out and the timer is set again. While that write is
    // in flight, HeldBackDragDelayMs is -1, so the timer stops; OnJobFinished restarts it.
    dragTimer_ = std::make_unique<QTimer>();
    dragTimer_->setSingleShot(true);
    QObject::connect(dragTimer_.get(), &QTimer::timeout, [this] {
        model_.SendHeldBackDrag();
        ScheduleHeldBackDrag();
    });
    RefreshTexts();
}

void PerformancePage::BuildDpiSection() {
    Create<DUI::MPicture>(kIdDpiPanel, QRect(16, 64, 1016, 262))->SetImage("img_area_content.png");
    Caption(Create<DUI::MText>(kIdDpiCaption, QRect(36, 74, 110, 36)));
    Create<MButton>(kIdDpiHelp, QRect(150, 82, 20, 20), MButton::Look::Help)->SetImage("img_help.png", 4);

    auto* countCaption = Create<DUI::MText>(kIdStageCountCaption, QRect(600, 74, 260, 36));
    countCaption->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* count = Create<DUI::MComboBox>(kIdStageCount, QRect(872, 76, 84, 32), false);
    count->SetImage("img_combo.png", 4);
    // Each item's data is its count, 1 to kPerformanceStageSlots; OnNotify reads it back with
    // GetItemData.
    for (int i = 1; i <= kPerformanceStageSlots; ++i)
        count->AddString(std::to_string(i), i);
    Create<MButton>(kIdDpiReset, QRect(972, 78, 28, 28), MButton::Look::Image)->SetImage("btn_reset.png", 4);

    Create<DUI::DPIControl>(kIdStages, QRect(36, 122, 976, 108));
    // Placed under the stage it speaks of when shown (ShowDpiAdjustment).
    auto* note = Create<DUI::MText>(kIdStageNote, QRect(36, 231, 320, 20));
    note->SetFont(12, false);
    note->SetTextColor(DUI::theme::ToArgb(DUI::theme::Accent()));
    note->SetAlignment(Qt::AlignCenter);
    note->SetVisible(false);
    auto* slider = Create<DUI::DPISlider>(kIdSlider, QRect(36, 252, 800, 40));
    slider->SetThumbImage("img_dpi_bar.png");
    slider->SetBarImage("img_area2.png");
    auto* send = Create<MButton>(kIdSendStages, QRect(860, 254, 152, 36), MButton::Look::Outline);
    send->SetImage("img_button.png", 4);

    // Uses the list's own selection. OpenStageColour rejects an index outside the active stages.
    stageKeys_ = std::make_unique<StageKeys>([this] {
        if (auto* stages = Get<DUI::DPIControl>(kIdStages))
            OpenStageColour(stages->GetCurSel());
    });
    Get<DUI::DPIControl>(kIdStages)->installEventFilter(stageKeys_.get());
    Get<MButton>(kIdDpiHelp)->SetFocusAfter(Get<DUI::MControl>(kIdStages));
}

void PerformancePage::BuildRateSection() {
    Create<DUI::MPicture>(kIdRatePanel, QRect(16, kRow1, 500, kSectionHeight))
        ->SetImage("img_area_content.png");
    Caption(Create<DUI::MText>(kIdRateCaption, QRect(36, kRow1 + 10, 106, 36)));
    Create<DUI::ReporteCtrl>(kIdRates, QRect(36, kRow1 + 62, 460, 64));
    Create<MButton>(kIdRateHelp, QRect(146, kRow1 + 18, 20, 20), MButton::Look::Help)
        ->SetImage("img_help.png", 4);
    Create<MButton>(kIdRateReset, QRect(468, kRow1 + 14, 28, 28), MButton::Look::Image)
        ->SetImage("btn_reset.png", 4);
    Get<MButton>(kIdRateHelp)->SetFocusAfter(Get<DUI::MControl>(kIdRates));
}

void PerformancePage::BuildLiftOffSection() {
    const int left = 528;
    Create<DUI::MPicture>(kIdLiftOffPanel, QRect(left, kRow1, 230, kSectionHeight))
        ->SetImage("img_area_content.png");
    Caption(Create<DUI::MText>(kIdLiftOffCaption, QRect(left + 20, kRow1 + 10, 148, 36)));
    Create<MButton>(kIdLiftOffHelp, QRect(left + 172, kRow1 + 18, 20, 20), MButton::Look::Help)
        ->SetImage("img_help.png", 4);
    // Index 0 becomes kIdLiftOffLow (stored as 1) and index 1 becomes kIdLiftOffLow + 1, which the
    // rest of the page reaches as kIdLiftOffHigh (stored as 2).
    const char* heights[] = {"1.0mm", "2.0mm"};
    for (int i = 0; i < 2; ++i) {
        auto* radio = Create<DUI::CRadioButton>(kIdLiftOffLow + i,
                                                QRect(left + 20, kRow1 + 62 + 36 * i, 190, 30), true);
        radio->SetImage("img_radio.png", 8);
        radio->SetGroupName("IDC_PER_STC_LOD");
        radio->SetTitle(heights[i]);
    }
    Get<MButton>(kIdLiftOffHelp)->SetFocusAfter(Get<DUI::MControl>(kIdLiftOffHigh));
}

void PerformancePage::BuildResponseSection() {
    const int left = 770;
    Create<DUI::MPicture>(kIdResponsePanel, QRect(left, kRow1, 262, kSectionHeight))
        ->SetImage("img_area_content.png");
    Caption(Create<DUI::MText>(kIdResponseCaption, QRect(left + 20, kRow1 + 10, 230, 36)));
    auto* field = Create<DUI::MEdit>(kIdResponseTime, QRect(left + 20, kRow1 + 66, 96, 36), true);
    field->SetImage("img_edit.png", 4);
    field->SetAlignment(Qt::AlignCenter);
    // More digits than any valid value, so a slip of the finger is seen and clamped.
    field->SetLimitText(6);
    // Enter commits and sends. Losing the focus commits without forcing a send (see OnNotify,
    // kIdResponseTime).
    QObject::connect(field->Editor(), &QLineEdit::returnPressed, field, [this] { CommitResponseTime(true); });
    Create<DUI::MText>(kIdUnit, QRect(left + 124, kRow1 + 66, 80, 36));
}

void PerformancePage::BuildSensorSection() {
    Create<DUI::MPicture>(kIdSensorPanel, QRect(16, kRow2, 330, kSectionHeight))
        ->SetImage("img_area_content.png");
    Caption(Create<DUI::MText>(kIdSensorCaption, QRect(36, kRow2 + 10, 136, 36)));
    Create<MButton>(kIdSensorHelp, QRect(176, kRow2 + 18, 20, 20), MButton::Look::Help)
        ->SetImage("img_help.png", 4);
    // The boxes start hidden; ShowSensorOptions shows one per offered option, in view order.
    for (int i = 0; i < kSensorOptionBoxes; ++i) {
        auto* box = Create<DUI::CRadioButton>(kIdFirstSensorOption + i,
                                              QRect(36, kRow2 + 54 + 32 * i, 290, 28), false);
        box->SetImage("img_checkbox.png", 8);
        box->SetVisible(false);
    }
}

void PerformancePage::BuildPowerSection() {
    const int left = 358;
    Create<DUI::MPicture>(kIdPowerPanel, QRect(left, kRow2, 400, kSectionHeight))
        ->SetImage("img_area_content.png");
    Caption(Create<DUI::MText>(kIdPowerCaption, QRect(left + 20, kRow2 + 10, 360, 36)));
    Create<DUI::MText>(kIdSleepCaption, QRect(left + 20, kRow2 + 54, 150, 32));
    auto* sleep = Create<DUI::MComboBox>(kIdSleepTime, QRect(left + 176, kRow2 + 54, 150, 32), false);
    sleep->SetImage("img_combo.png", 4);
    // Wake-on-motion sits at kRow2 + 94 and light-off 26 units below it, at kRow2 + 120.
    for (int id : {kIdWakeOnMotion, kIdLightOff}) {
        const int top = kRow2 + (id == kIdWakeOnMotion ? 94 : 120);
        Create<DUI::CRadioButton>(id, QRect(left + 20, top, 360, 26), false)->SetImage("img_checkbox.png", 8);
    }
}

void PerformancePage::BuildSystemSection() {
    const int left = 770;
    // Looked up once, at build. The same optional value later gates both the section's visibility
    // and the launch in OnNotify.
    mouseSettings_ = platform::FindMouseSettings();
    const int ids[] = {kIdSystemPanel, kIdSystemCaption, kIdSystemIcon, kIdMouseSettings};
    Create<DUI::MPicture>(kIdSystemPanel, QRect(left, kRow2, 262, kSectionHeight))
        ->SetImage("img_area_content.png");
    // The longest captions take a second line above the icon rather than run out of the panel.
    Caption(Create<DUI::MText>(kIdSystemCaption, QRect(left + 20, kRow2 + 5, 230, 46)));
    Create<DUI::MPicture>(kIdSystemIcon, QRect(left + 20, kRow2 + 66, 32, 32))
        ->SetImage("icon\\icon_windows.png");
    auto* open =
        Create<MButton>(kIdMouseSettings, QRect(left + 62, kRow2 + 64, 180, 36), MButton::Look::Outline);
    open->SetImage("img_button.png", 4);
    // Without a settings program of this desktop the section would offer nothing.
    for (int id : ids)
        Get<DUI::MControl>(id)->SetVisible(mouseSettings_.has_value());
}

void PerformancePage::RefreshTexts() {
    auto text = [this](int id, int textId) {
        if (DUI::MControl* control = Get<DUI::MControl>(id))
            control->SetTitle(GetText(textId));
    };
    auto tip = [this](int id, const std::string& tooltip) {
        if (DUI::MControl* control = Get<DUI::MControl>(id))
            control->SetTooltip(tooltip);
    };
    // A help button is named after the setting it explains; its help text (the tooltip) is
    // then read as its description.
    auto helpName = [this](int id, int settingText) {
        std::string name = GetText(kTextHelpFor);
        const size_t at = name.find("%s");
        if (at != std::string::npos)
            name.replace(at, 2, GetText(settingText));
        if (DUI::MControl* control = Get<DUI::MControl>(id))
            control->SetTitle(name);
    };
    text(kIdTitle, kTextTitle);
    text(kIdDpiCaption, kTextDpiCaption);
    helpName(kIdDpiHelp, kTextDpiCaption);
    tip(kIdDpiHelp, GetText(kTextDpiHelp));
    text(kIdStageCountCaption, kTextStageCount);
    // Controls that show no text of their own carry their name as a title for assistive
    // technology, and what they do as their tooltip.
    text(kIdStageCount, kTextStageCount);
    tip(kIdDpiReset, GetText(kTextResetDpi));
    text(kIdStages, kTextDpiCaption);
    tip(kIdStages, GetText(kTextStageKeys));
    text(kIdSlider, kTextSliderName);
    tip(kIdSlider, GetText(kTextSliderName));
    text(kIdSendStages, kTextSendStages);

    text(kIdRateCaption, kTextRateCaption);
    text(kIdRates, kTextRateCaption);
    tip(kIdRates, GetText(kTextRateHelp));
    helpName(kIdRateHelp, kTextRateCaption);
    tip(kIdRateHelp, GetText(kTextRateHelp));
    tip(kIdRateReset, GetText(kTextResetRate));

    text(kIdLiftOffCaption, kTextLiftOffCaption);
    helpName(kIdLiftOffHelp, kTextLiftOffCaption);
    tip(kIdLiftOffHelp, GetText(kTextLiftOffHelp));

    text(kIdResponseCaption, kTextResponseCaption);
    // On the caption, so that the field keeps the caption as its name.
    tip(kIdResponseCaption, GetText(kTextResponseHelp1) + "\n" + GetText(kTextResponseHelp2) + "\n" +
                                GetText(kTextResponseRange));
    text(kIdUnit, kTextMilliseconds);

    text(kIdSensorCaption, kTextSensorCaption);
    helpName(kIdSensorHelp, kTextSensorCaption);
    // The captions with a help button grow with their text, up to what sits beside them.
    auto right = [this](int id, int inset) {
        DUI::MControl* control = Get<DUI::MControl>(id);
        return control ? control->GetRect().right() + 1 - inset : 0;
    };
    auto left = [this](int id) {
        DUI::MControl* control = Get<DUI::MControl>(id);
        return control ? control->GetRect().left() : 0;
    };
    const std::pair<int, int> captions[] = {{kIdDpiCaption, kIdDpiHelp},
                                            {kIdRateCaption, kIdRateHelp},
                                            {kIdLiftOffCaption, kIdLiftOffHelp},
                                            {kIdSensorCaption, kIdSensorHelp}};
    // In order: up to 8 units before the stage-count caption (600 - 8 = 592), up to 8 before the
    // rate reset button (468 - 8 = 460), and 8 inside the lift-off and sensor panels' right edges.
    // The fitting runs here because the widths follow the translated text.
    const int roomRight[] = {left(kIdStageCountCaption) - 8, left(kIdRateReset) - 8,
                             right(kIdLiftOffPanel, 8), right(kIdSensorPanel, 8)};
    for (std::size_t i = 0; i < std::size(captions); ++i) {
        FitCaption(Window(), Get<DUI::MControl>(captions[i].first), Get<DUI::MControl>(captions[i].second),
                   roomRight[i]);
    }

    text(kIdPowerCaption, kTextPowerCaption);
    text(kIdSleepCaption, kTextSleepCaption);
    text(kIdSleepTime, kTextSleepCaption);
    text(kIdWakeOnMotion, kTextWakeOnMotion);
    text(kIdLightOff, kTextLightOff);

    text(kIdSystemCaption, kTextSystemCaption);
    tip(kIdSystemIcon, GetText(kTextSystemCaption));
    text(kIdMouseSettings, kTextOpenMouseSettings);

    // Both controls take their visible strings from the language texts, so they are rebuilt here
    // as well as in ShowView.
    ShowSensorOptions();
    ShowSleepTimes();
}

// A note about an earlier typed value is dropped before the reload.
void PerformancePage::OnShown() {
    ClearDpiAdjustment();
    model_.Load();
    ShowView();
}

// The state argument is not read. The model is reloaded only when the change touches an aspect
// this page shows.
void PerformancePage::Refresh(const session::DeviceState&, unsigned aspects) {
    constexpr unsigned kShown = session::kStatePerformance | session::kStateSensor | session::kStateDpiStage |
                                session::kStateProfile | session::kStateConnection;
    if ((aspects & kShown) == 0)
        return;
    model_.Load();
    ShowView();
}

void PerformancePage::ShowView() {
    const PerformanceView& v = model_.View();
    ShowStages();

    auto* rates = Get<DUI::ReporteCtrl>(kIdRates);
    // The list is rebuilt only when the offered stored codes differ in count or order. Otherwise
    // the items stay and only the selection is set. Each item carries its stored code as data and
    // its colour from ColourOfRate.
    bool sameRates = rates->GetCount() == static_cast<int>(v.rates.size());
    for (int i = 0; sameRates && i < rates->GetCount(); ++i)
        sameRates = rates->GetItemData(i) == v.rates[static_cast<size_t>(i)].stored;
    if (!sameRates) {
        rates->ResetContent();
        for (const settings::Choice& rate : v.rates)
            rates->AddItem(std::to_string(rate.shown) + "Hz", static_cast<intptr_t>(rate.stored),
                           ColourOfRate(rate.stored));
    }
    rates->SelectData(v.rate_code);

    for (int id : {kIdLiftOffPanel, kIdLiftOffCaption, kIdLiftOffHelp, kIdLiftOffLow, kIdLiftOffHigh})
        Get<DUI::MControl>(id)->SetVisible(v.lift_off_shown);
    // lift_off holds 1 or 2, so exactly one of the two buttons is checked for either value.
    Get<DUI::CRadioButton>(kIdLiftOffLow)->SetCheck(v.lift_off == 1 ? 1 : 0);
    Get<DUI::CRadioButton>(kIdLiftOffHigh)->SetCheck(v.lift_off == 2 ? 1 : 0);

    for (int id : {kIdResponsePanel, kIdResponseCaption, kIdResponseTime, kIdUnit})
        Get<DUI::MControl>(id)->SetVisible(v.response_time_shown);
    auto* response = Get<DUI::MEdit>(kIdResponseTime);
    // A field with the focus keeps what the user is typing; its value is taken when the focus
    // leaves or on Enter.
    if (!response->Editor()->hasFocus())
        response->SetNumber(v.response_time);

    for (int id : {kIdSensorPanel, kIdSensorCaption, kIdSensorHelp})
        Get<DUI::MControl>(id)->SetVisible(v.sensor_shown);
    // The option boxes' own visibility also follows sensor_shown, inside ShowSensorOptions.
    ShowSensorOptions();

    ShowSleepTimes();
    Get<DUI::CRadioButton>(kIdWakeOnMotion)->SetCheck(v.wake_on_motion ? 1 : 0);
    Get<DUI::CRadioButton>(kIdLightOff)->SetCheck(v.light_off ? 1 : 0);
}

void PerformancePage::ShowStages() {
    const PerformanceView& v = model_.View();
    auto* stages = Get<DUI::DPIControl>(kIdStages);
    // What the user is typing into a stage is not overwritten; it is taken when the typing ends.
    if (!stages->IsEditing()) {
        // A change in the stage count rebuilds the list (for example, 4 to 3 adds three fresh
        // stages). Otherwise values and colours are updated in place.
        if (stages->GetCount() != v.stage_count) {
            stages->ResetContent();
            for (int i = 0; i < v.stage_count; ++i)
                stages->AddStage(v.dpi[static_cast<size_t>(i)], v.colours[static_cast<size_t>(i)]);
        } else {
            for (int i = 0; i < v.stage_count; ++i) {
                stages->SetStageValue(i, v.dpi[static_cast<size_t>(i)]);
                stages->SetStageColor(i, v.colours[static_cast<size_t>(i)]);
            }
        }
        if (stages->GetCurSel() != v.current)
            stages->SetCurSel(v.current);
    }
    Get<DUI::MComboBox>(kIdStageCount)->SelectData(v.stage_count);
    auto* slider = Get<DUI::DPISlider>(kIdSlider);
    // The range is set before the position, so the position is applied against the current stage's
    // range.
    slider->SetRange(v.slider.min_position, v.slider.max_position);
    slider->SetPos(v.slider_position);
}

// The message's two "%s" are filled in order: first the text as typed, then the stored DPI. A
// message with fewer placeholders leaves the extra values out.
void PerformancePage::ShowDpiAdjustment() {
    const std::optional<DpiAdjustment>& adjusted = model_.View().dpi_adjusted;
    auto* note = Get<DUI::MText>(kIdStageNote);
    if (!adjusted || note == nullptr) {
        ClearDpiAdjustment();
        return;
    }
    std::string text = GetText(kTextDpiAdjusted);
    for (const std::string& value : {adjusted->typed, std::to_string(adjusted->dpi)}) {
        const size_t at = text.find("%s");
        if (at != std::string::npos)
            text.replace(at, 2, value);
    }
    // Centred under the stage, kept within the stage list.
    const auto* stages = Get<DUI::DPIControl>(kIdStages);
    const QRect list = stages->GetRect();
    // GetStageRect is scaled by the ratio of design width to widget pixel width. Example: a list
    // 976 units wide drawn 1464 px wide gives about 0.667, so a stage centre at x = 300 px maps to
    // 36 + 200 = 236.
    const double toDesign = stages->width() > 0 ? static_cast<double>(list.width()) / stages->width() : 1.0;
    const int centre =
        list.left() + static_cast<int>(stages->GetStageRect(adjusted->stage).center().x() * toDesign);
    QRect where = note->GetRect();
    where.moveLeft(std::clamp(centre - where.width() / 2, list.left(), list.right() + 1 - where.width()));
    note->SetRect(where);
    note->SetTitle(text);
    note->SetVisible(true);
}

void PerformancePage::ClearDpiAdjustment() {
    if (auto* note = Get<DUI::MControl>(kIdStageNote))
        note->SetVisible(false);
}

void PerformancePage::ShowSensorOptions() {
    // ShowView can run before Build has created the sensor controls; then nothing is done.
    if (Get<DUI::MControl>(kIdSensorHelp) == nullptr)
        return;
    const PerformanceView& v = model_.View();
    // The help names the options offered, each with its description.
    std::string help = GetText(kTextSensorCaption);
    auto* helpButton = Get<DUI::MControl>(kIdSensorHelp);
    // The focus position is reset, then moved after each offered box in turn, so the help button
    // ends up after the last offered box.
    helpButton->SetFocusAfter(nullptr);
    for (int i = 0; i < kSensorOptionBoxes; ++i) {
        auto* box = Get<DUI::CRadioButton>(kIdFirstSensorOption + i);
        const bool offered = i < static_cast<int>(v.sensor_options.size());
        box->SetVisible(offered && v.sensor_shown);
        if (!offered)
            continue;
        helpButton->SetFocusAfter(box);
        const SensorOptionView& option = v.sensor_options[static_cast<size_t>(i)];
        box->SetTitle(GetText(option.label_text));
        box->SetCheck(option.checked ? 1 : 0);
        for (const SensorHelp& h : kSensorHelp) {
            if (h.number != option.number)
                continue;
            // A blank line separates each option's help from the text before it.
            help += "\n";
            for (int line : h.lines)
                help += "\n" + GetText(line);
        }
    }
    helpButton->SetTooltip(help);
}

void PerformancePage::ShowSleepTimes() {
    auto* sleep = Get<DUI::MComboBox>(kIdSleepTime);
    if (sleep == nullptr)
        return;
    sleep->ResetContent();
    for (const settings::Choice& choice : model_.View().sleep_times) {
        // Values are shown in seconds, and exact minutes are shown as minutes: 300 becomes "5"
        // with the minutes text, 90 stays "90" with the seconds text. Each item's data is the
        // stored code.
        const bool minutes = choice.shown % 60 == 0;
        sleep->AddString(std::to_string(minutes ? choice.shown / 60 : choice.shown) + " " +
                             GetText(minutes ? kTextMinutes : kTextSeconds),
                         choice.stored);
    }
    // A stored code missing from the list leaves no item selected.
    if (!sleep->SelectData(model_.View().sleep_code))
        sleep->SetCurSel(-1);
}

// Returns 1 when the notification was handled and 0 to leave it to others. For list-like controls,
// wParam is the item index.
int PerformancePage::OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    using DUI::kNotifyClick;
    const int index = static_cast<int>(wParam);
    // A note on a typed value lasts until the stages change in another way.
    if (id == kIdStages || id == kIdSlider || id == kIdStageCount || id == kIdDpiReset)
        ClearDpiAdjustment();
    switch (id) {
        case kIdStages:
            if (code == kNotifyClick) {
                model_.ChooseStage(index);
            } else if (code == DUI::kNotifyItemMore) {
                OpenStageColour(index);
            } else if (code == DUI::kNotifyKillFocus) {
                auto* stages = Get<DUI::DPIControl>(kIdStages);
                // Without an in-place editor, the stage's shown value is passed back as text. This
                // lets the model treat the stage as typed unchanged.
                const std::string typed = stages->InPlaceEditor()
                                              ? stages->InPlaceEditor()->text().toStdString()
                                              : std::to_string(stages->GetStageValue(index));
                model_.TypeStageValue(index, typed);
                ShowDpiAdjustment();
            } else {
                return 0;
            }
            ShowStages();
            return 1;
        case kIdSlider:
            // A move stores a value and schedules its held-back write. A release (click) stops the
            // timer first, so no held-back write follows the final one.
            if (code == DUI::kNotifyMove) {
                model_.DragSlider(index);
                ScheduleHeldBackDrag();
            } else if (code == kNotifyClick) {
                dragTimer_->stop();
                model_.ReleaseSlider(index);
            } else {
                return 0;
            }
            ShowStages();
            return 1;
        case kIdStageCount:
            if (code != kNotifyClick)
                return 0;
            model_.SetStageCount(static_cast<int>(Get<DUI::MComboBox>(kIdStageCount)->GetItemData(index)));
            ShowStages();
            return 1;
        case kIdSendStages:
            if (code == kNotifyClick)
                model_.SendStages();
            return 1;
        case kIdDpiReset:
            if (code == kNotifyClick)
                model_.ResetDpi();
            return 1;
        case kIdRates:
            if (code == kNotifyClick)
                model_.ChooseReportRate(
                    static_cast<int>(Get<DUI::ReporteCtrl>(kIdRates)->GetItemData(index)));
            // Runs for every code, so after a refused choice the list shows the stored rate again.
            Get<DUI::ReporteCtrl>(kIdRates)->SelectData(model_.View().rate_code);
            return 1;
        case kIdRateReset:
            if (code == kNotifyClick && model_.ResetReportRate())
                Get<DUI::ReporteCtrl>(kIdRates)->SelectData(model_.View().rate_code);
            return 1;
        case kIdLiftOffLow:
        case kIdLiftOffHigh:
            // The low button maps to 1 and the high button to 2, the values lift_off uses.
            if (code == kNotifyClick)
                model_.SetLiftOff(id == kIdLiftOffLow ? 1 : 2);
            return 1;
        case kIdResponseTime:
            if (code == DUI::kNotifyKillFocus)
                CommitResponseTime(false);
            return 1;
        case kIdSleepTime:
            if (code == kNotifyClick)
                model_.SetSleepTime(static_cast<int>(Get<DUI::MComboBox>(kIdSleepTime)->GetItemData(index)));
            return 1;
        case kIdWakeOnMotion:
            if (code == kNotifyClick)
                model_.SetWakeOnMotion(Get<DUI::CRadioButton>(id)->GetCheck() != 0);
            return 1;
        case kIdLightOff:
            if (code == kNotifyClick)
                model_.SetLightOff(Get<DUI::CRadioButton>(id)->GetCheck() != 0);
            return 1;
        case kIdMouseSettings:
            if (code == kNotifyClick && mouseSettings_)
                platform::LaunchDetached(*mouseSettings_);
            return 1;
        default:
            break;
    }
    // Sensor option boxes are matched by id range outside the switch. The box's index selects the
    // offered option, and the box's check state after the click is passed on.
    if (id >= kIdFirstSensorOption && id < kIdFirstSensorOption + kSensorOptionBoxes &&
        code == kNotifyClick) {
        const size_t at = static_cast<size_t>(id - kIdFirstSensorOption);
        if (at < model_.View().sensor_options.size())
            model_.SetSensorOption(model_.View().sensor_options[at].number,
                                   Get<DUI::CRadioButton>(id)->GetCheck() != 0);
        return 1;
    }
    return 0;
}

void PerformancePage::OpenStageColour(int index) {
    const PerformanceView& v = model_.View();
    // choosingColour_ blocks a second palette (from a click or Space) while one is open.
    if (index < 0 || index >= v.stage_count || choosingColour_)
        return;
    choosingColour_ = true;
    const uint32_t chosen = ChooseStageColour(&Window(), v.colours[static_cast<size_t>(index)]);
    choosingColour_ = false;
    // The model ignores the palette's 0 ("no colour"), so the stages are redrawn only for a real
    // change.
    if (model_.SetStageColour(index, chosen))
        ShowStages();
}

void PerformancePage::CommitResponseTime(bool send) {
    auto* field = Get<DUI::MEdit>(kIdResponseTime);
    const int shown = model_.CommitResponseTime(field->Editor()->text().toStdString(), send);
    // The field is rewritten only when its text differs from the value the model reports. For
    // example, "007" or an out-of-range entry is replaced, while a matching "7" is left alone.
    if (field->Editor()->text().toStdString() != std::to_string(shown))
        field->SetNumber(shown);
}

void PerformancePage::OnJobFinished(const session::JobResult& result) {
    model_.OnJobFinished(result);
    // A finished drag write clears the model's in-flight ticket, so a held-back value may now be
    // due.
    ScheduleHeldBackDrag();
}

// A timer already running is not restarted, so a stream of moves cannot push the deadline back.
// Example: a write sent at t = 0 and a move at t = 20 start a 30 ms timer; moves at 30 and 40
// leave it as is, and it fires at 50.
void PerformancePage::ScheduleHeldBackDrag() {
    if (!dragTimer_)
        return;
    const int64_t delay = model_.HeldBackDragDelayMs();
    if (delay < 0) {
        dragTimer_->stop();
        return;
    }
    if (!dragTimer_->isActive())
        dragTimer_->start(static_cast<int>(delay));
}

// Focus code 0 is passed as a focus loss, which ends the in-place edit through the normal
// kill-focus path.
void PerformancePage::ClosePopups() {
    // Typing into a stage ends as if the focus had left it (the value is taken).
    if (auto* stages = Get<DUI::DPIControl>(kIdStages))
        stages->OnFocus(0);
}

}  // namespace whisker::ui
