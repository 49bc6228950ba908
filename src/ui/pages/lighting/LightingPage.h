#pragma once

#include <utility>

#include "ui/pages/common/DevicePage.h"
#include "ui/pages/lighting/LightingModel.h"

// The lighting page: one radio button per effect the active profile offers, and for the
// effect chosen the groups it uses: brightness and speed sliders, the seven colour slots,
// the preset colours, a palette and red/green/blue fields. The page turns notifications
// into calls of its model (LightingModel) and shows the model's state; the rules live in
// the model.
namespace whisker::ui {

class LightingPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{194, 239};
    enum ControlId : int {
        kIdTitle = 194,
        kIdPanel = 195,  // behind the effect's settings; as tall as the groups shown
        kIdModeCaption = 196,
        kIdModePanel = 197,  // behind the effect radio buttons
        kIdSettingsCaption = 200,
        kIdReset = 201,
        kIdBrightnessLabel = 202,
        kIdBrightnessValue = 203,
        kIdBrightness = 204,
        kIdSpeedLabel = 205,
        kIdSpeedValue = 206,
        kIdSpeed = 207,
        kIdPresetCaption = 208,
        kIdPresetFirst = 209,  // 209 .. 216, the preset colours in PresetColours() order
        kIdSlotCaption = 217,
        kIdSlotFirst = 218,  // 218 .. 224, colour slots 1 .. 7
        kIdCustomCaption = 225,
        kIdPalette = 226,
        kIdPreview = 227,
        kIdRedLabel = 228,
        kIdGreenLabel = 229,
        kIdBlueLabel = 230,
        kIdRed = 231,
        kIdGreen = 232,
        kIdBlue = 233,
        kIdModeFirst = 234,  // 234 .. 239, one radio per mode in LightModes() order
    };

    // `layoutId`: the window's layout area the page lives in.
    LightingPage(DUI::MDialog& window, PageServices& services, int layoutId);

    // The radio button of a mode; 0 for a mode the page does not know.
    static int RadioOfMode(int mode);

    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void RefreshTexts() override;
    void Refresh(const session::DeviceState& state, unsigned aspects) override;
    void OnJobFinished(const session::JobResult& result) override;

    const LightingModel& Model() const { return model_; }

private:
    void Build() override;
    void OnShown() override;

    // Reads the store again and shows the active mode.
    void Reload();
    // Shows the mode the model holds: radios, the groups it uses, their values.
    void ShowMode();
    // Shows or hides the groups the mode uses and stacks the shown ones from the top.
    void Arrange();
    void ShowSlots();
    // Fills the red/green/blue fields, the preview and the palette's marker with `colour`
    // and checks the preset of that colour, if one is. Stores nothing.
    void ShowColour(int colour);
    void MarkPreset(int colour);
    void ApplyColour(int colour);
    void OnComponentEdited(int id);
    void OnComponentLeft(int id);
    int ColourOfFields() const;
    void Place(int id, const QRect& rect, bool shown = true);
    // A caption over a row of `count` colour swatches at `top`; the top of what follows.
    int PlaceSwatchRow(int captionId, int firstId, int count, int top, bool shown);
    // A control of the page inside one of its panels; `rect` as for Create.
    template <typename T, typename... Args>
    T* CreateIn(int panelId, int id, const QRect& rect, Args&&... args) {
        return Window().CreateIn<T>(Window().GetControl(panelId), id, rect.translated(PageRect().topLeft()),
                                    std::forward<Args>(args)...);
    }

    LightingModel model_;
};

}  // namespace whisker::ui
