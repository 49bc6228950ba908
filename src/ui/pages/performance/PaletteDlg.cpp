/*
 * Runs a modal colour picker for one DPI stage and keeps the colour in result_, masked to 24 bits
 * with red in the low byte. InitUI builds the palette, preview, three component fields, preset
 * buttons and accept, then seeds them all from the initial colour. Every change, whether from the
 * palette, a field or a preset, goes through Take. Take rewrites result_ and refreshes each
 * control except the one the change came from, so a field being typed into is not rewritten under
 * the cursor. Run keeps result_ only when ShowModal returns 1 and otherwise gives 0, the same
 * value the close button sets.
 */
#include "ui/pages/performance/PaletteDlg.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "app/TextTable.h"
#include "settings/WholeNumber.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/Palette.h"

namespace whisker::ui {

namespace {

constexpr int kTextClose = 5;
constexpr int kTextAccept = 22;
constexpr int kTextCaption = 538;

struct Preset {
    uint32_t colour;  // red in the low byte
    int name_text;
};

// Red, blue, green, yellow, magenta, cyan, orange, white.
constexpr Preset kPresets[MousePaletteDlg::kPresetCount] = {
    {0x0000FF, 286}, {0xFF0000, 288}, {0x00FF00, 290}, {0x00FFFF, 291},
    {0xFF00FF, 287}, {0xFFFF00, 289}, {0x0080FF, 292}, {0xFFFFFF, 293},
};

constexpr const char* kComponentLabels[3] = {"R:", "G:", "B:"};

// Component 0 is red, 1 green and 2 blue in the stored form, so 0x123456 gives red 0x56, green
// 0x34 and blue 0x12.
int Component(uint32_t colour, int which) {
    return static_cast<int>((colour >> (8 * which)) & 0xFF);
}

// Prints red first although it is the low byte, so 0x123456 becomes "#563412". Eight bytes hold
// the '#', six digits and the terminator.
std::string HexName(uint32_t colour) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", Component(colour, 0), Component(colour, 1),
                  Component(colour, 2));
    return text;
}

}  // namespace

// Any bits above the low 24 in the caller's value are dropped from both the initial colour and the
// result.
MousePaletteDlg::MousePaletteDlg(uint32_t initialColour)
    : initial_(initialColour & 0xFFFFFF), result_(initialColour & 0xFFFFFF) {}

uint32_t MousePaletteDlg::PresetColour(int index) {
    // An index outside the presets gives 0, the "no colour" value.
    return index >= 0 && index < kPresetCount ? kPresets[index].colour : 0;
}

bool MousePaletteDlg::Create(DUI::MDialog* parent) {
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    LoadBKImage("bk_prompt.png");
    SetCaptionHeight(40);
    // It belongs to the mouse being edited: when that goes, the dialog ends as closed.
    SetPopupEnd(DUI::PopupEnd::kClose);
    CenterWindow();
    return true;
}

void MousePaletteDlg::InitUI(const QRect&) {
    auto* caption = Create<DUI::MText>(kIdCaption, QRect(20, 8, 260, 30));
    caption->SetTitle(GetText(kTextCaption));
    GetSafeHwnd()->setWindowTitle(QString::fromStdString(GetText(kTextCaption)));  // its accessible name
    caption->SetFont(15, true);

    auto* close = Create<DUI::MButton>(kIdClose, QRect(290, 8, 30, 30), DUI::MButton::Look::Image);
    close->SetImage("sysbtn_close.png", 4);
    close->SetTooltip(GetText(kTextClose));

    auto* palette = Create<DUI::MPalette>(kIdPalette, QRect(20, 46, 290, 120));
    palette->SetTooltip(GetText(kTextCaption));

    // The preview, then each field after its label, so that every field is named by it.
    Create<DUI::CArea>(kIdPreview, QRect(20, 178, 56, 32), true);
    // Label i and field i use ids kIdRedLabel + i and kIdRed + i, so index i is component i
    // throughout. They are laid out 78 pixels apart from x = 88.
    for (int i = 0; i < 3; ++i) {
        const int left = 88 + 78 * i;
        auto* label = Create<DUI::MText>(kIdRedLabel + i, QRect(left, 178, 22, 32));
        label->SetTitle(kComponentLabels[i]);
        auto* field = Create<DUI::MEdit>(kIdRed + i, QRect(left + 22, 178, 50, 32), true);
        field->SetImage("img_edit.png", 4);
        field->SetLimitText(3);
        field->SetAlignment(Qt::AlignCenter);
        field->SetTooltip(kComponentLabels[i]);
    }

    // Presets sit 37 pixels apart and share one group name. The tooltip falls back to the hex name
    // when the text table has no name for the preset.
    for (int i = 0; i < kPresetCount; ++i) {
        auto* preset = Create<DUI::CColorButton>(kIdFirstPreset + i, QRect(22 + 37 * i, 224, 30, 30));
        preset->SetColor(kPresets[i].colour);
        preset->SetGroupName("DEFAULTCOLOR");
        const std::string name = GetText(kPresets[i].name_text);
        preset->SetTooltip(name.empty() ? HexName(kPresets[i].colour) : name);
    }

    auto* accept = Create<DUI::MButton>(kIdAccept, QRect(105, 270, 120, 36), DUI::MButton::Look::Outline);
    accept->SetImage("img_button.png", 4);
    accept->SetTitle(GetText(kTextAccept));

    // 0 matches no control id, so every control is filled from the initial colour.
    Take(initial_, 0);
}

void MousePaletteDlg::Take(uint32_t colour, int from) {
    result_ = colour & 0xFFFFFF;
    // Skipping the source control keeps a palette drag from being reset by its own echo.
    if (from != kIdPalette)
        GetControlAs<DUI::MPalette>(kIdPalette)->SetSelectColor(result_);
    for (int i = 0; i < 3; ++i) {
        if (from != kIdRed + i)
            GetControl(kIdRed + i)->SetTitle(std::to_string(Component(result_, i)));
    }
    auto* preview = GetControlAs<DUI::CArea>(kIdPreview);
    preview->SetTransparent(255, 0, result_);
    preview->SetTooltip(HexName(result_));
    // A preset is checked only on an exact match with result_, so any other colour leaves all
    // presets unchecked.
    for (int i = 0; i < kPresetCount; ++i)
        GetControlAs<DUI::CColorButton>(kIdFirstPreset + i)->SetCheck(kPresets[i].colour == result_ ? 1 : 0);
}

void MousePaletteDlg::FieldChanged(int id) {
    DUI::MControl* field = GetControl(id);
    // Digits only, at most three of them; an emptied field counts as 0 while it is typed.
    const std::string text = field->GetTitle();
    // Text that does not parse counts as 255, and every value is clamped to 0..255.
    const int64_t typed = text.empty() ? 0 : settings::ParseWholeNumber(text).value_or(255);
    const int value = static_cast<int>(std::clamp<int64_t>(typed, 0, 255));
    // A field holding anything but the canonical form of its value is rewritten, so "300" becomes
    // "255". An empty field is left empty.
    if (!text.empty() && std::to_string(value) != text)
        field->SetTitle(std::to_string(value));
    // Rebuilds the colour from result_, replacing only the component whose field changed. Passing
    // id to Take keeps that field from being overwritten.
    uint32_t colour = 0;
    for (int i = 0; i < 3; ++i) {
        const int component = kIdRed + i == id ? value : Component(result_, i);
        colour |= static_cast<uint32_t>(component) << (8 * i);
    }
    Take(colour, id);
}

int MousePaletteDlg::OnMessage(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    // Palette and text-change notifications are handled before the click filter below, because
    // they are not clicks.
    if (id == kIdPalette && code == DUI::kNotifyColorChanged) {
        Take(GetControlAs<DUI::MPalette>(kIdPalette)->GetSelectColor(), kIdPalette);
        return 1;
    }
    if (id >= kIdRed && id < kIdRed + 3 && code == DUI::kNotifyTextChanged) {
        FieldChanged(id);
        return 1;
    }
    if (code != DUI::kNotifyClick)
        return 0;
    if (id >= kIdFirstPreset && id < kIdFirstPreset + kPresetCount) {
        Take(kPresets[id - kIdFirstPreset].colour, id);
        return 1;
    }
    if (id == kIdAccept) {
        DoOK();
        return 1;
    }
    if (id == kIdClose) {
        // The result is cleared before DoCancel, matching what Run does for any end other than 1.
        result_ = 0;
        DoCancel();
        return 1;
    }
    return 0;
}

uint32_t MousePaletteDlg::Run() {
    // The red field has the focus when the dialog opens.
    SetFocusControl(kIdRed);
    const int ended = ShowModal();
    // Escape, the close button, the window manager and the mouse going away all leave the
    // stage as it was.
    if (ended != 1)
        result_ = 0;
    return result_;
}

uint32_t ChooseStageColour(DUI::MDialog* parent, uint32_t colour) {
    MousePaletteDlg dialog(colour);
    // A failed Create returns 0, the same as a dialog closed without a choice.
    if (!dialog.Create(parent))
        return 0;
    const uint32_t chosen = dialog.Run();
    dialog.DestroyWindow();
    return chosen;
}

}  // namespace whisker::ui
