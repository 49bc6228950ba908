#pragma once

#include <cstdint>

#include "ui/toolkit/MDialog.h"

// The colour picker of a DPI stage: a palette, red, green and blue fields, eight preset
// colours and an accept button. It runs modally over the page's window; the caller gives
// the stage's colour and reads the chosen one afterwards. Colours are in the stored form
// (red in the low byte). 0 stands for "no colour chosen", so black cannot be picked.
namespace whisker::ui {

class MousePaletteDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "PaletteDlg";
    static constexpr int kDesignWidth = 330;
    static constexpr int kDesignHeight = 320;

    // Control ids.
    static constexpr int kIdCaption = 30;
    static constexpr int kIdClose = 31;
    static constexpr int kIdPalette = 32;
    static constexpr int kIdPreview = 33;
    static constexpr int kIdRedLabel = 34;
    static constexpr int kIdRed = 37;  // green 38, blue 39; their labels 34 to 36
    static constexpr int kIdFirstPreset = 40;
    static constexpr int kPresetCount = 8;
    static constexpr int kIdAccept = 48;

    explicit MousePaletteDlg(uint32_t initialColour);

    // Makes the window over `parent`, centred on it.
    bool Create(DUI::MDialog* parent);
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;
    // Runs it until accepted (the chosen colour) or closed (0).
    uint32_t Run();
    // The colour chosen so far; 0 once closed without accepting.
    uint32_t Result() const { return result_; }

    // The colour of a preset (0 to kPresetCount - 1).
    static uint32_t PresetColour(int index);

    void InitUI(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;

private:
    // The result becomes `colour`; the palette, the fields and the preview follow, except
    // what `from` (a control id) already shows.
    void Take(uint32_t colour, int from);
    void FieldChanged(int id);

    uint32_t initial_;
    uint32_t result_;
};

// Opens the dialog modally over `parent` with a stage's colour; the colour chosen, or 0
// when it was closed without one.
uint32_t ChooseStageColour(DUI::MDialog* parent, uint32_t colour);

}  // namespace whisker::ui
