/*
 * Builds the lighting page's controls once, lays them out from what the shown effect uses, and
 * turns clicks and edits into LightingModel calls. Build creates every control at a provisional
 * place. Arrange positions each one relative to PageRect and shows or hides it, stacking only the
 * groups the shown mode's kLightUses flags select. Store changes arrive through Refresh and
 * OnShown, which reload the model and redraw with ShowMode. User input arrives through OnNotify,
 * which calls the model and then redraws only what it touched. Get's results are used without
 * checks, so Build must run before ShowMode or OnNotify.
 */
#include "ui/pages/lighting/LightingPage.h"

#include <algorithm>
#include <string>

#include "app/TextTable.h"
#include "session/SessionEvents.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/Palette.h"
#include "ui/toolkit/Sliders.h"

namespace whisker::ui {

namespace {

using DUI::MControl;

// Button groups: checking one button unchecks the others of its group in the window.
constexpr const char* kModeGroup = "LightingMode";
// Presets and slots use separate groups, so checking a preset leaves the selected slot checked.
constexpr const char* kPresetGroup = "LightingPreset";
constexpr const char* kSlotGroup = "LightingSlot";

// Geometry on the design base, relative to the page (1048 x 660).
constexpr int kRadioTop = 120;
// Each mode radio sits this far below the previous one; ShowMode also sizes the mode panel by this
// step.
constexpr int kRadioStep = 46;
constexpr int kPanelTop = 72;
constexpr int kInnerLeft = 352;
constexpr int kSwatchStep = 52;
constexpr int kSwatchSide = 40;
constexpr int kRowHeight = 32;
constexpr int kCaptionHeight = 28;
constexpr int kPaletteWidth = 400;
constexpr int kPaletteHeight = 150;
// 352 + 400 + 24 = 776: the fields start 24 right of the palette's right edge.
constexpr int kFieldsLeft = kInnerLeft + kPaletteWidth + 24;
constexpr int kComponentFieldWidth = 72;

constexpr uint32_t kSecondaryText = 0xFF9BA4B3u;

// Parallel to kComponentNames and to the letters in Build: index 0 red, 1 green, 2 blue.
constexpr int kComponentIds[] = {LightingPage::kIdRed, LightingPage::kIdGreen, LightingPage::kIdBlue};
constexpr int kComponentNames[] = {kTextColourRed, kTextColourGreen, kTextColourBlue};

// A control that is not found is skipped.
void SetText(DUI::MDialog& window, int id, const std::string& text) {
    if (MControl* control = window.GetControl(id))
        control->SetTitle(text);
}

}  // namespace

LightingPage::LightingPage(DUI::MDialog& window, PageServices& services, int layoutId)
    : DevicePage(window, services, layoutId, kIds), model_(services) {}

// The radio id follows the mode's index in the LightModes table, not its stored order: the mode at
// index 2 maps to kIdModeFirst + 2. It returns 0 when the table has no such mode.
int LightingPage::RadioOfMode(int mode) {
    std::size_t count = 0;
    const LightModeInfo* modes = LightModes(&count);
    for (std::size_t i = 0; i < count; ++i) {
        if (modes[i].mode == mode)
            return kIdModeFirst + static_cast<int>(i);
    }
    return 0;
}

void LightingPage::Build() {
    using DUI::CArea;
    using DUI::CColorButton;
    using DUI::MText;
    auto* title = Create<MText>(kIdTitle, QRect(24, 16, 600, 40));
    title->SetFont(18, true);

    // Two panels side by side, each holding its controls, so that the keyboard goes
    // through the effects first and then through the effect's settings, top to bottom.
    Create<MText>(kIdModeCaption, QRect(24, kPanelTop, 280, kCaptionHeight))->SetFont(14, true);
    // The height of 100 is provisional; ShowMode resizes the panel to the modes offered.
    Create<CArea>(kIdModePanel, QRect(24, kPanelTop + 36, 280, 100), false)->SetImage("img_area_content.png");
    std::size_t modeCount = 0;
    LightModes(&modeCount);
    // One radio is created for every mode in the table, hidden until ShowMode finds that mode
    // among the profile's rows.
    for (std::size_t i = 0; i < modeCount; ++i) {
        auto* radio = CreateIn<DUI::CRadioButton>(
            kIdModePanel, kIdModeFirst + static_cast<int>(i),
            QRect(44, kRadioTop + kRadioStep * static_cast<int>(i), 240, 36), true);
        radio->SetImage("img_radio.png", 8);
        radio->SetGroupName(kModeGroup);
        radio->SetVisible(false);
    }

    // The effect's settings, on a panel as tall as the groups the effect uses.
    Create<CArea>(kIdPanel, QRect(328, kPanelTop, 696, 100), false)->SetImage("img_area_content.png");
    // The settings controls get y = 0 here; Arrange gives each its real place.
    CreateIn<MText>(kIdPanel, kIdSettingsCaption, QRect(kInnerLeft, kPanelTop + 16, 400, kRowHeight))
        ->SetFont(14, true);
    CreateIn<DUI::MButton>(kIdPanel, kIdReset, QRect(964, kPanelTop + 18, 28, 28), DUI::MButton::Look::Image)
        ->SetImage("btn_reset.png", 4);
    // Ids follow a fixed pattern: the label, label + 1 its value text, label + 2 its slider.
    // OnNotify relies on the slider's id minus 1 being the value text.
    for (int label : {kIdBrightnessLabel, kIdSpeedLabel}) {
        CreateIn<MText>(kIdPanel, label, QRect(kInnerLeft, 0, 120, kRowHeight));
        auto* slider = CreateIn<DUI::LightSlider>(kIdPanel, label + 2, QRect(480, 0, 340, kRowHeight));
        // The slider's range matches the model's clamp, so every position is a level the model
        // stores as it is.
        slider->SetMax(kLightLevelMax);
        slider->SetThumbImage("img_slider_bar.png");
        CreateIn<MText>(kIdPanel, label + 1, QRect(836, 0, 164, kRowHeight))->SetTextColor(kSecondaryText);
    }
    CreateIn<MText>(kIdPanel, kIdSlotCaption, QRect(kInnerLeft, 0, 400, kCaptionHeight));
    for (int i = 0; i < kLightColourCount; ++i) {
        auto* slot =
            CreateIn<CColorButton>(kIdPanel, kIdSlotFirst + i, QRect(0, 0, kSwatchSide, kSwatchSide));
        slot->SetGroupName(kSlotGroup);
    }
    CreateIn<MText>(kIdPanel, kIdPresetCaption, QRect(kInnerLeft, 0, 400, kCaptionHeight));
    for (int i = 0; i < kPresetCount; ++i) {
        auto* preset =
            CreateIn<CColorButton>(kIdPanel, kIdPresetFirst + i, QRect(0, 0, kSwatchSide, kSwatchSide));
        preset->SetGroupName(kPresetGroup);
        // Preset swatches take their colour once here; later only their check state changes
        // (MarkPreset).
        preset->SetColor(static_cast<uint32_t>(PresetColours()[static_cast<std::size_t>(i)].colour));
    }
    CreateIn<MText>(kIdPanel, kIdCustomCaption, QRect(kInnerLeft, 0, 400, kCaptionHeight));
    CreateIn<DUI::MPalette>(kIdPanel, kIdPalette, QRect(kInnerLeft, 0, kPaletteWidth, kPaletteHeight));
    CreateIn<CArea>(kIdPanel, kIdPreview, QRect(kFieldsLeft, 0, 248, 40), false);
    const char* letters[] = {"R", "G", "B"};
    for (int i = 0; i < 3; ++i) {
        CreateIn<MText>(kIdPanel, kIdRedLabel + i, QRect(kFieldsLeft, 0, 24, kRowHeight))
            ->SetTitle(letters[i]);
        auto* field = CreateIn<DUI::MEdit>(
            kIdPanel, kComponentIds[i], QRect(kFieldsLeft + 28, 0, kComponentFieldWidth, kRowHeight), true);
        field->SetImage("img_edit.png", 4);
        // Three digits are enough for 255; a larger three-digit number is written back as 255
        // while typing.
        field->SetLimitText(3);
        // This text stays until ShowColour writes the shown colour's components.
        field->SetTitle("255");
    }
    RefreshTexts();
    // With no mode loaded yet, Arrange hides every group and the settings panel.
    Arrange();
}

void LightingPage::RefreshTexts() {
    DUI::MDialog& window = Window();
    SetText(window, kIdTitle, GetText(kTextLightingTitle));
    SetText(window, kIdModeCaption, GetText(kTextLightingModeCaption));
    SetText(window, kIdSettingsCaption, GetText(kTextLightingSettingsCaption));
    // The panels draw no title; theirs names the group for assistive technology.
    SetText(window, kIdModePanel, GetText(kTextLightingModeCaption));
    SetText(window, kIdPanel, GetText(kTextLightingSettingsCaption));
    SetText(window, kIdBrightnessLabel, GetText(kTextLightingBrightness));
    SetText(window, kIdSpeedLabel, GetText(kTextLightingSpeed));
    SetText(window, kIdPresetCaption, GetText(kTextLightingPresets));
    SetText(window, kIdSlotCaption, GetText(kTextLightingSlots));
    SetText(window, kIdCustomCaption, GetText(kTextLightingCustom));
    if (MControl* reset = window.GetControl(kIdReset))
        reset->SetTooltip(GetText(kTextLightingResetTip));
    if (MControl* slider = window.GetControl(kIdBrightness))
        slider->SetTooltip(GetText(kTextLightingBrightness));
    if (MControl* slider = window.GetControl(kIdSpeed))
        slider->SetTooltip(GetText(kTextLightingSpeed));
    std::size_t modeCount = 0;
    const LightModeInfo* modes = LightModes(&modeCount);
    // Mode names are set by table index, matching the radio ids from Build.
    for (std::size_t i = 0; i < modeCount; ++i)
        SetText(window, kIdModeFirst + static_cast<int>(i), GetText(modes[i].nameText));
    for (int i = 0; i < kPresetCount; ++i) {
        if (MControl* preset = window.GetControl(kIdPresetFirst + i))
            preset->SetTooltip(GetText(PresetColours()[static_cast<std::size_t>(i)].nameText));
    }
    // Tooltips number slots from 1: slot index 0 reads as the slot word followed by 1.
    for (int i = 0; i < kLightColourCount; ++i) {
        if (MControl* slot = window.GetControl(kIdSlotFirst + i))
            slot->SetTooltip(GetText(kTextColourSlot) + " " + std::to_string(i + 1));
    }
    for (int i = 0; i < 3; ++i) {
        if (MControl* field = window.GetControl(kComponentIds[i]))
            field->SetTooltip(GetText(kComponentNames[i]));
    }
    if (MControl* palette = window.GetControl(kIdPalette))
        palette->SetTooltip(GetText(kTextLightingCustom));
    if (MControl* preview = window.GetControl(kIdPreview))
        preview->SetTooltip(GetText(kTextLightingCustom));
    // Without a shown mode the value texts keep their old words; Arrange hides them then.
    if (const auto& row = model_.Current()) {
        SetText(window, kIdBrightnessValue, BrightnessValueText(row->brightness));
        SetText(window, kIdSpeedValue, SpeedValueText(row->speed));
    }
}

void LightingPage::OnShown() {
    Reload();
}

// aspects is a bit mask; any other kind of change leaves the page as it is.
void LightingPage::Refresh(const session::DeviceState&, unsigned aspects) {
    // The store changed under the page: another profile, a read from the mouse, a reset.
    if (aspects & (session::kStateLighting | session::kStateProfile))
        Reload();
}

void LightingPage::OnJobFinished(const session::JobResult& result) {
    // The model checks the ticket itself, so every job result is passed on.
    model_.OnJobFinished(result);
}

void LightingPage::Reload() {
    // Load discards the shown mode and slot, so after a reload the first slot is selected.
    model_.Load();
    ShowMode();
}

void LightingPage::ShowMode() {
    DUI::MDialog& window = Window();
    std::size_t modeCount = 0;
    const LightModeInfo* modes = LightModes(&modeCount);
    // The offered modes in stored order, one under the other.
    int row = 0;
    // Radios keep their table-index ids but are placed by the mode's position in the stored list.
    // If the profile stores table index 3 first and index 0 second, radio kIdModeFirst + 3 takes
    // the top row.
    for (std::size_t i = 0; i < modeCount; ++i) {
        auto* radio = Get<DUI::CRadioButton>(kIdModeFirst + static_cast<int>(i));
        const auto& offered = model_.Modes();
        const auto at = std::find_if(offered.begin(), offered.end(),
                                     [&](const LightModeInfo& m) { return m.mode == modes[i].mode; });
        // A mode the profile lacks is hidden and also unchecked, so no hidden radio keeps the
        // group's check.
        if (at == offered.end()) {
            radio->SetVisible(false);
            radio->SetCheck(0);
            continue;
        }
        const int position = static_cast<int>(at - offered.begin());
        Place(radio->GetId(), QRect(44, kRadioTop + kRadioStep * position, 240, 36));
        radio->SetCheck(modes[i].mode == model_.CurrentMode() ? 1 : 0);
        ++row;
    }
    // The panel fits the rows shown plus 16: three modes give 3 * 46 + 16 = 154. With none it
    // keeps one row's height and is hidden.
    Place(kIdModePanel, QRect(24, kPanelTop + 36, 280, std::max(1, row) * kRadioStep + 16), row > 0);

    // Sliders, slots and fields are filled only when a mode is shown; Arrange then hides the
    // groups that mode does not use.
    if (const auto& current = model_.Current()) {
        Get<DUI::LightSlider>(kIdBrightness)->SetProgress(current->brightness);
        Get<DUI::LightSlider>(kIdSpeed)->SetProgress(current->speed);
        SetText(window, kIdBrightnessValue, BrightnessValueText(current->brightness));
        SetText(window, kIdSpeedValue, SpeedValueText(current->speed));
        ShowSlots();
        ShowColour(model_.ShownColour());
    }
    Arrange();
}

void LightingPage::Arrange() {
    const bool brightness = model_.Uses(kLightUsesBrightness);
    const bool speed = model_.Uses(kLightUsesSpeed);
    const bool slotsShown = model_.Uses(kLightUsesColourSlots);
    const bool palette = model_.Uses(kLightUsesPalette);
    // The caption and the reset button stay while the profile has lighting at all.
    Place(kIdSettingsCaption, QRect(kInnerLeft, kPanelTop + 16, 400, kRowHeight), !model_.Modes().empty());
    Place(kIdReset, QRect(964, kPanelTop + 18, 28, 28), !model_.Modes().empty());
    // Groups stack from y = 136. With brightness, speed and palette but no slots: sliders at 136
    // and 184, y = 240, presets span 240 .. 330, custom caption at 330, palette at 364. The panel
    // then ends at 364 + 150 + 8 = 522 and is 458 tall.
    int y = kPanelTop + 64;
    // Unused rows are still placed, hidden, so each has its position when a later mode shows it; y
    // grows only for rows shown.
    for (const auto& [label, shown] :
         {std::pair{kIdBrightnessLabel, brightness}, std::pair{kIdSpeedLabel, speed}}) {
        Place(label, QRect(kInnerLeft, y, 120, kRowHeight), shown);
        Place(label + 2, QRect(480, y, 340, kRowHeight), shown);
        Place(label + 1, QRect(836, y, 164, kRowHeight), shown);
        if (shown)
            y += 48;
    }
    // An 8-pixel gap below the sliders, only when a slider row is shown.
    if (brightness || speed)
        y += 8;
    y = PlaceSwatchRow(kIdSlotCaption, kIdSlotFirst, kLightColourCount, y, slotsShown);
    y = PlaceSwatchRow(kIdPresetCaption, kIdPresetFirst, kPresetCount, y, palette);
    Place(kIdCustomCaption, QRect(kInnerLeft, y, 400, kCaptionHeight), palette);
    // Palette and preview share a top; the three fields stack 34 apart, the first 52 below it.
    const int fieldsTop = y + 34;
    Place(kIdPalette, QRect(kInnerLeft, fieldsTop, kPaletteWidth, kPaletteHeight), palette);
    Place(kIdPreview, QRect(kFieldsLeft, fieldsTop, kComponentFieldWidth + 28, 40), palette);
    for (int i = 0; i < 3; ++i) {
        const int top = fieldsTop + 52 + 34 * i;
        Place(kIdRedLabel + i, QRect(kFieldsLeft, top, 24, kRowHeight), palette);
        Place(kComponentIds[i], QRect(kFieldsLeft + 28, top, kComponentFieldWidth, kRowHeight), palette);
    }
    // Without the palette, y stays below the last swatch row or slider, so the panel shrinks to
    // what is shown.
    if (palette)
        y = fieldsTop + kPaletteHeight + 8;
    // The panel stays while the profile has any mode, even when the shown mode uses no group.
    Place(kIdPanel, QRect(328, kPanelTop, 696, y - kPanelTop + 8), !model_.Modes().empty());
}

void LightingPage::Place(int id, const QRect& rect, bool shown) {
    if (MControl* control = Window().GetControl(id)) {
        // Rects are kept relative to the page and moved by PageRect's top-left corner on every
        // placement.
        control->SetRect(rect.translated(PageRect().topLeft()));
        control->SetVisible(shown);
    }
}

int LightingPage::PlaceSwatchRow(int captionId, int firstId, int count, int top, bool shown) {
    Place(captionId, QRect(kInnerLeft, top, 400, kCaptionHeight), shown);
    for (int i = 0; i < count; ++i)
        Place(firstId + i, QRect(kInnerLeft + kSwatchStep * i, top + 34, kSwatchSide, kSwatchSide), shown);
    // 90 covers the caption, the 40-pixel swatches 34 below it and a 16-pixel gap; a hidden row
    // adds no height.
    return shown ? top + 90 : top;
}

void LightingPage::ShowSlots() {
    const auto& current = model_.Current();
    if (!current)
        return;
    for (int i = 0; i < kLightColourCount; ++i) {
        auto* slot = Get<DUI::CColorButton>(kIdSlotFirst + i);
        // Every slot swatch shows the stored row's colour, whether or not the mode uses slots.
        slot->SetColor(static_cast<uint32_t>(current->color_value[i]));
        slot->SetCheck(i == model_.Slot() ? 1 : 0);
    }
}

// Only shows the colour in the fields, preview, palette and preset marks; nothing is stored.
void LightingPage::ShowColour(int colour) {
    const RgbColour rgb = SplitColour(colour);
    const int components[] = {rgb.red, rgb.green, rgb.blue};
    for (int i = 0; i < 3; ++i)
        Get<DUI::MEdit>(kComponentIds[i])->SetNumber(components[i]);
    Get<DUI::CArea>(kIdPreview)->SetTransparent(0, 0, static_cast<uint32_t>(colour));
    Get<DUI::MPalette>(kIdPalette)->SetSelectColor(static_cast<uint32_t>(colour));
    MarkPreset(colour);
}

void LightingPage::MarkPreset(int colour) {
    for (int i = 0; i < kPresetCount; ++i) {
        // Compares the 24 colour bits; a colour that matches no preset leaves every preset
        // unchecked.
        const bool same = PresetColours()[static_cast<std::size_t>(i)].colour == (colour & 0xFFFFFF);
        Get<DUI::CColorButton>(kIdPresetFirst + i)->SetCheck(same ? 1 : 0);
    }
}

void LightingPage::ApplyColour(int colour) {
    // The preview changes at once. The model stores nothing for an unchanged colour or without a
    // shown mode; ShowSlots then redraws the swatches from the row the model holds.
    Get<DUI::CArea>(kIdPreview)->SetTransparent(0, 0, static_cast<uint32_t>(colour));
    model_.ApplyColour(colour);
    ShowSlots();
}

int LightingPage::ColourOfFields() const {
    // Non-numeric fields count as 0: fields "300", "" and "12" give red 255, green 0, blue 12, so
    // 0x0C00FF.
    return JoinColour(ParseColourComponent(Get<DUI::MEdit>(kIdRed)->GetTitle()),
                      ParseColourComponent(Get<DUI::MEdit>(kIdGreen)->GetTitle()),
                      ParseColourComponent(Get<DUI::MEdit>(kIdBlue)->GetTitle()));
}

void LightingPage::OnComponentEdited(int id) {
    auto* field = Get<DUI::MEdit>(id);
    const std::string text = field->GetTitle();
    // "999" reads as 255 and is rewritten; "07" reads as 7 and stays as typed.
    const int value = ParseColourComponent(text);
    // Only a value above the range is written back while the user types: an emptied field
    // or a leading zero stays until the field is left.
    if (value == 255 && text != "255")
        field->SetNumber(value);
    // The colour comes from all three fields, not only the edited one.
    const int colour = ColourOfFields();
    Get<DUI::MPalette>(kIdPalette)->SetSelectColor(static_cast<uint32_t>(colour));
    MarkPreset(colour);
    ApplyColour(colour);
}

void LightingPage::OnComponentLeft(int id) {
    auto* field = Get<DUI::MEdit>(id);
    const int value = ParseColourComponent(field->GetTitle());
    // Leaving a field normalizes it: "07" becomes 7 and an empty field becomes 0.
    if (field->GetTitle() != std::to_string(value))
        field->SetNumber(value);
}

int LightingPage::OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    // The id's offset from kIdModeFirst indexes the LightModes table, as in Build.
    if (id >= kIdModeFirst && id < kIdModeFirst + 6) {
        if (code != DUI::kNotifyClick)
            return 0;
        std::size_t count = 0;
        const LightModeInfo* modes = LightModes(&count);
        // ChooseMode ignores modes the profile lacks and the mode already shown; ShowMode redraws
        // either way, resetting the radio checks.
        model_.ChooseMode(modes[id - kIdModeFirst].mode);
        ShowMode();
        return 1;
    }
    if (id >= kIdPresetFirst && id < kIdPresetFirst + kPresetCount) {
        if (code != DUI::kNotifyClick)
            return 0;
        const int colour = PresetColours()[static_cast<std::size_t>(id - kIdPresetFirst)].colour;
        // Fields and marks are updated first, then the store and the swatches.
        ShowColour(colour);
        ApplyColour(colour);
        return 1;
    }
    if (id >= kIdSlotFirst && id < kIdSlotFirst + kLightColourCount) {
        if (code != DUI::kNotifyClick)
            return 0;
        // The slot takes the next colour; the fields show the one it holds.
        model_.SelectSlot(id - kIdSlotFirst);
        // Nothing is stored: the fields show the chosen slot's colour, or the first colour in
        // modes without slots.
        ShowColour(model_.ShownColour());
        return 1;
    }
    switch (id) {
        case kIdBrightness:
        case kIdSpeed: {
            // wParam carries the level. The value text (id - 1) follows every notification, but
            // only a click stores the level.
            const int level = static_cast<int>(wParam);
            SetText(Window(), id - 1,
                    id == kIdBrightness ? BrightnessValueText(level) : SpeedValueText(level));
            if (code != DUI::kNotifyClick)
                return 1;
            if (id == kIdBrightness)
                model_.SetBrightness(level);
            else
                model_.SetSpeed(level);
            return 1;
        }
        case kIdReset:
            // ShowMode runs only when the reset went through; a declined question leaves the page
            // unchanged.
            if (code == DUI::kNotifyClick && model_.Reset())
                ShowMode();
            return 1;
        case kIdPalette: {
            // Only the low 24 bits are the colour. Every notification updates the fields, preview
            // and preset marks, but only a click stores.
            const int colour = static_cast<int>(wParam & 0xFFFFFF);
            const RgbColour rgb = SplitColour(colour);
            Get<DUI::MEdit>(kIdRed)->SetNumber(rgb.red);
            Get<DUI::MEdit>(kIdGreen)->SetNumber(rgb.green);
            Get<DUI::MEdit>(kIdBlue)->SetNumber(rgb.blue);
            Get<DUI::CArea>(kIdPreview)->SetTransparent(0, 0, static_cast<uint32_t>(colour));
            MarkPreset(colour);
            if (code == DUI::kNotifyClick)
                ApplyColour(colour);
            return 1;
        }
        case kIdRed:
        case kIdGreen:
        case kIdBlue:
            // Typing applies the colour at once; leaving the field only tidies its text.
            if (code == DUI::kNotifyTextChanged)
                OnComponentEdited(id);
            else if (code == DUI::kNotifyKillFocus)
                OnComponentLeft(id);
            return 1;
        default:
            // 0 tells the caller this page did not handle the notification; 1 that it did.
            return 0;
    }
}

}  // namespace whisker::ui
