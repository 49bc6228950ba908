#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "actions/Action.h"
#include "actions/LightingActions.h"
#include "session/DeviceJob.h"
#include "storage/LightingDefaults.h"
#include "storage/StoreRecords.h"
#include "ui/pages/common/PageServices.h"

// The rules of the lighting page, without Qt: which effects the active profile offers,
// which one is active, what a change of brightness, speed or colour stores, and when the
// lighting goes to the mouse. The store is the truth; the model only remembers the effect
// shown, the colour slot a colour goes to and the write on its way to the mouse.
//
// Every change is an action (actions::SetLighting, ResetLighting): stored first, with the
// record that the mouse owes it, and then sent with the lighting job. Changes come in
// bursts (a colour typed digit by digit, a palette dragged): while a lighting write is on
// its way, further changes only mark that another one is due, and it is posted when the
// first has finished. The job reads the store when it runs, so the last frame the mouse
// gets always carries the final state, and no queue of stale frames builds up.
namespace whisker::ui {

// A colour as the store and the mouse keep it: 0x00BBGGRR, red in the low byte.
struct RgbColour {
    int red = 0;
    int green = 0;
    int blue = 0;
};
RgbColour SplitColour(int colour);
// Each component is clamped to 0 .. 255.
int JoinColour(int red, int green, int blue);

// A colour component as typed: the leading digits read as a 64-bit number and clamped to
// 0 .. 255 (so "300" and a string of twenty nines are 255); text without a leading digit
// reads as 0.
int ParseColourComponent(const std::string& text);

// The value texts beside the sliders: "Brightness: 50%" (levels 0 .. 4 as 0 .. 100 %,
// above 4 as 100 %) and "Speed: 2", with the words of the current language.
std::string BrightnessValueText(int level);
std::string SpeedValueText(int level);

// The colours the page offers as presets, in the store's order, with the language text of
// each colour's name (red, violet, blue, cyan, green, yellow, orange, white).
struct PresetColour {
    int colour;
    int nameText;
};
inline constexpr int kPresetCount = 8;
const std::array<PresetColour, kPresetCount>& PresetColours();

// Language texts of the page.
enum LightingText : int {
    kTextLightingTitle = 265,
    kTextLightingModeCaption = 266,
    kTextLightingSettingsCaption = 267,
    kTextLightingBrightness = 268,
    kTextLightingSpeed = 269,
    kTextLightingPresets = 270,
    kTextLightingCustom = 271,
    kTextLightingSlots = 272,
    kTextLightingResetQuestion = 275,
    kTextLightingResetTitle = 276,
    kTextLightingResetTip = 277,
    kTextLightingBrightnessWord = 278,
    kTextLightingSpeedWord = 279,
    kTextColourRed = 286,
    kTextColourViolet = 287,
    kTextColourBlue = 288,
    kTextColourCyan = 289,
    kTextColourGreen = 290,
    kTextColourYellow = 291,
    kTextColourOrange = 292,
    kTextColourWhite = 293,
    kTextColourSlot = 294,  // "Color" of "Color 3", a colour slot's name
};

class LightingModel {
public:
    explicit LightingModel(PageServices& services);

    // Gives the active profile its rows when it has none (the modes the mouse description
    // enables, the description's default active), then reads its modes and shows the
    // active one. Nothing is offered when the mouse has no lighting or no store is open.
    void Load();

    // The modes of the active profile, in stored order, that the page knows how to show.
    const std::vector<LightModeInfo>& Modes() const { return modes_; }
    // The mode shown; -1 when none is.
    int CurrentMode() const { return current_ ? current_->mode : -1; }
    // The stored row of the mode shown, as last read or written.
    const std::optional<LightSetting>& Current() const { return current_; }
    // Whether the mode shown uses a control group (kLightUses... bits).
    bool Uses(int flag) const { return current_ && (current_->config_func & flag) != 0; }
    // The colour slot (0 .. 6) the next colour goes to in modes with colour slots.
    int Slot() const { return slot_; }

    // The user chose a mode: it becomes the profile's active mode, the first colour slot is
    // selected, and the mode is sent. A mode the profile has no row for changes nothing.
    void ChooseMode(int mode);
    // The user set a level (clamped to 0 .. 4) of the mode shown; stored and sent when it
    // changed.
    void SetBrightness(int level);
    void SetSpeed(int level);
    // Chooses the colour slot the next colour goes to (clamped to 0 .. 6). Stores nothing.
    void SelectSlot(int slot);
    // The user picked a colour: it goes to the selected slot in modes with colour slots,
    // else to the first colour; stored and sent when it changed.
    void ApplyColour(int colour);
    // The colour the custom colour fields show for the mode shown: the selected slot's,
    // or the first colour.
    int ShownColour() const;

    // Asks whether to restore the default lighting of every profile. When the user agrees,
    // the lighting rows of all profiles are deleted, the active profile gets its defaults
    // again and its default effect is sent; the other profiles get theirs when they are
    // next shown (actions::ResetLighting). True when the lighting was reset.
    bool Reset();

    // The result of a job; a finished lighting write lets the next one go.
    void OnJobFinished(const session::JobResult& result);
    // Whether a lighting write is on its way, and whether another is due after it.
    bool WriteInFlight() const { return inFlight_ != 0; }
    bool WriteDue() const { return due_; }

private:
    // Sends the lighting writes of the actions one at a time: while one is on its way, a
    // further one only marks that another is due (the store holds what it would carry).
    class OneAtATime : public actions::JobSender {
    public:
        explicit OneAtATime(LightingModel& model) : model_(model) {}
        std::optional<session::JobResult> Send(const session::JobRequest& request, uint64_t& ticket) override;

    private:
        LightingModel& model_;
    };

    ProfileId Profile() const;
    // Reads the row of `mode` into current_, its first colour slot chosen.
    bool Show(int mode);
    // Stores `change` and sends it (actions::SetLighting); current_ then holds what the
    // store holds for its mode, the slot chosen kept when the mode stays. False when
    // nothing was stored.
    bool Change(const actions::LightingChange& change);
    void Post(const session::JobRequest& request);

    PageServices& services_;
    OneAtATime sender_{*this};
    std::vector<LightModeInfo> modes_;
    std::optional<LightSetting> current_;
    int slot_ = 0;
    uint64_t inFlight_ = 0;  // ticket of the lighting write on its way, 0 when none
    bool due_ = false;       // a change was stored after that write was posted
};

}  // namespace whisker::ui
