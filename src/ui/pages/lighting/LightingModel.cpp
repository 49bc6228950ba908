/*
 * Keeps the lighting page's view of the active profile in step with the store, and paces lighting
 * writes to the mouse. Load seeds and reads the profile's rows and shows the first active one. The
 * setters build an actions::LightingChange; Change stores it through actions::SetLighting and
 * rereads the row. The actions send through sender_, whose Send hands each job to Post: one
 * lighting write is out at a time, later ones only set due_, and OnJobFinished posts one more once
 * that ticket returns. The setters do nothing until Load or Show has filled current_.
 */
#include "ui/pages/lighting/LightingModel.h"

#include <algorithm>

#include "app/TextTable.h"
#include "storage/SettingsDatabase.h"

namespace whisker::ui {

namespace {

constexpr int kComponentMax = 255;

// Brightness and speed share the 0 .. kLightLevelMax range. The comparison with the stored level
// and the stored value both use the clamped number, so a level that clamps to the stored one
// stores nothing.
int ClampLevel(int level) {
    return std::clamp(level, 0, kLightLevelMax);
}

}  // namespace

// Red sits in the low byte: 0x123456 splits into red 0x56, green 0x34 and blue 0x12. Bits above
// the third byte are dropped.
RgbColour SplitColour(int colour) {
    return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
}

// Shifts bind tighter than |, so each clamped component lands in its own byte: (300, 16, -5) joins
// to 0xFF | 0x10 << 8 | 0 = 0x0010FF.
int JoinColour(int red, int green, int blue) {
    return std::clamp(red, 0, kComponentMax) | std::clamp(green, 0, kComponentMax) << 8 |
           std::clamp(blue, 0, kComponentMax) << 16;
}

int ParseColourComponent(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        // Reading stops at the first non-digit: "12a3" reads as 12, and "" or "-4" reads as 0.
        if (c < '0' || c > '9')
            break;
        // Saturates long before int64_t could overflow.
        value = std::min<int64_t>(value * 10 + (c - '0'), kComponentMax + 1);
    }
    // The loop caps the value at 256, one past the range, so "300" ends at 256 and is clamped here
    // to 255.
    return static_cast<int>(std::min<int64_t>(value, kComponentMax));
}

std::string BrightnessValueText(int level) {
    // Multiplies before dividing so integer division loses little; where the maximum is 4, level 3
    // gives 300 / 4 = 75.
    const int percent = std::clamp(level, 0, kLightLevelMax) * 100 / kLightLevelMax;
    return GetText(kTextLightingBrightnessWord) + ": " + std::to_string(percent) + "%";
}

std::string SpeedValueText(int level) {
    return GetText(kTextLightingSpeedWord) + ": " + std::to_string(level);
}

// The page relies on this order: preset button i and its tooltip take entry i.
const std::array<PresetColour, kPresetCount>& PresetColours() {
    static constexpr std::array<PresetColour, kPresetCount> kPresets = {{
        {0x0000FF, kTextColourRed},
        {0xFF00F0, kTextColourViolet},
        {0xFF0C00, kTextColourBlue},
        {0xFCFF00, kTextColourCyan},
        {0x06FF00, kTextColourGreen},
        {0x00DEFF, kTextColourYellow},
        {0x0048FF, kTextColourOrange},
        {0xFFFFFF, kTextColourWhite},
    }};
    return kPresets;
}

LightingModel::LightingModel(PageServices& services) : services_(services) {}

ProfileId LightingModel::Profile() const {
    return services_.State().profile;
}

void LightingModel::Load() {
    // Clears first, so without a store or lighting the page offers nothing rather than the
    // previous profile's rows.
    modes_.clear();
    current_.reset();
    slot_ = 0;
    SettingsDatabase* store = services_.Store();
    const MouseDescription description = services_.Description();
    if (store == nullptr || !description.lightingPageShown)
        return;
    const ProfileId profile = Profile();
    std::vector<LightSetting> rows;
    int active = -1;
    {
        // Seeding and listing share one lock, so the rows read include any just seeded; the scope
        // releases it before Show, which takes its own.
        StoreLock lock(*store);
        SeedProfileLights(*store, profile, description);
        store->ListLights(profile, rows);
    }
    for (const LightSetting& row : rows) {
        // A row of a mode this program does not know (an imported profile of another
        // product, say) cannot be shown; the others still can.
        const LightModeInfo* info = LightModeOf(row.mode);
        if (info == nullptr)
            continue;
        modes_.push_back(*info);
        // The first known row with status 1 becomes the shown mode; when none has it, current_
        // stays empty and no settings are shown.
        if (row.status == 1 && active < 0)
            active = row.mode;
    }
    if (active >= 0)
        Show(active);
}

bool LightingModel::Show(int mode) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    LightSetting row;
    StoreLock lock(*store);
    // A mode with no row leaves current_ and the slot as they were.
    if (!store->GetLight(Profile(), mode, row))
        return false;
    current_ = row;
    slot_ = 0;
    return true;
}

bool LightingModel::Change(const actions::LightingChange& change) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    const MouseDescription description = services_.Description();
    // Goes through sender_, so the action's lighting job is held back while an earlier write is in
    // flight.
    const actions::ActionResult result = TellUnsentFailure(
        services_,
        actions::SetLighting(actions::ActionContext{*store, Profile(), description, sender_}, change));
    if (!result.stored)
        return false;
    // The page shows what the store holds now; the slot chosen stays while the mode does.
    const int slot = change.mode == CurrentMode() ? slot_ : 0;
    // The slot was read before this call because Show sets slot_ to 0: a brightness change with
    // slot 3 chosen keeps slot 3, while a new mode starts at 0.
    Show(change.mode);
    slot_ = slot;
    return true;
}

void LightingModel::ChooseMode(int mode) {
    // Only modes listed in modes_ are accepted; choosing the mode already shown stores and sends
    // nothing.
    const bool offered =
        std::any_of(modes_.begin(), modes_.end(), [&](const LightModeInfo& m) { return m.mode == mode; });
    if (!offered || mode == CurrentMode())
        return;
    actions::LightingChange change;
    change.mode = mode;
    Change(change);
}

void LightingModel::SetBrightness(int level) {
    // Uses is false without current_, so the dereference only runs with a shown row.
    if (!Uses(kLightUsesBrightness) || current_->brightness == ClampLevel(level))
        return;
    actions::LightingChange change;
    change.mode = current_->mode;
    change.brightness = ClampLevel(level);
    Change(change);
}

void LightingModel::SetSpeed(int level) {
    if (!Uses(kLightUsesSpeed) || current_->speed == ClampLevel(level))
        return;
    actions::LightingChange change;
    change.mode = current_->mode;
    change.speed = ClampLevel(level);
    Change(change);
}

void LightingModel::SelectSlot(int slot) {
    // Only the selection moves: 9 becomes the last slot index, and -1 becomes 0.
    slot_ = std::clamp(slot, 0, kLightColourCount - 1);
}

int LightingModel::ShownColour() const {
    if (!current_)
        return 0;
    // Modes without colour slots always use the first colour, whatever slot_ holds.
    return current_->color_value[Uses(kLightUsesColourSlots) ? slot_ : 0];
}

void LightingModel::ApplyColour(int colour) {
    if (!current_)
        return;
    const int slot = Uses(kLightUsesColourSlots) ? slot_ : 0;
    // Bits above the 24 colour bits are dropped before comparing, so the comparison matches what
    // would be stored.
    const int clamped = colour & 0xFFFFFF;
    if (current_->color_value[slot] == clamped)
        return;
    actions::LightingChange change;
    change.mode = current_->mode;
    change.colours = {{slot, clamped}};
    Change(change);
}

std::optional<session::JobResult> LightingModel::OneAtATime::Send(const session::JobRequest& request,
                                                                  uint64_t& ticket) {
    // Post either sends at once or only marks due_. Either way the ticket handed back is the write
    // in flight, and no result is returned because it arrives later through OnJobFinished.
    model_.Post(request);
    ticket = model_.inFlight_;
    return std::nullopt;
}

void LightingModel::Post(const session::JobRequest& request) {
    // A write is out and the store already holds the change, so marking due_ is enough for a later
    // write to carry it.
    if (inFlight_ != 0) {
        due_ = true;
        return;
    }
    due_ = false;
    inFlight_ = services_.PostWrite(request);
}

void LightingModel::OnJobFinished(const session::JobResult& result) {
    // Results of other jobs, and of writes this model did not post, are ignored.
    if (inFlight_ == 0 || result.ticket != inFlight_)
        return;
    inFlight_ = 0;
    // A single write for the mode shown follows, however many changes set due_ meanwhile; without
    // a shown row, due_ is simply dropped.
    if (due_ && current_)
        Post(session::JobRequest::WriteLighting(CurrentMode()));
    due_ = false;
}

bool LightingModel::Reset() {
    SettingsDatabase* store = services_.Store();
    const MouseDescription description = services_.Description();
    if (store == nullptr || !description.lightingPageShown)
        return false;
    // Nothing is deleted unless the user accepts the question.
    if (services_.Ask(kTextLightingResetTitle, kTextLightingResetQuestion, AskButtons::kOkCancel) !=
        kAnswerAccepted)
        return false;
    const actions::ActionResult result = TellUnsentFailure(
        services_, actions::ResetLighting(actions::ActionContext{*store, Profile(), description, sender_}));
    if (!result.stored)
        return false;
    // Load rereads the rows, seeding them when the profile has none, so the page shows the
    // defaults with the slot back at 0.
    Load();
    return true;
}

}  // namespace whisker::ui
