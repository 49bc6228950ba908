#include "ui/pages/lighting/LightingModel.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "app/TextTable.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/SettingsDatabase.h"

namespace whisker::ui {

namespace {

constexpr int kComponentMax = 255;
// The profiles the reset clears besides those the store lists (the mouse's profile slots).
constexpr ProfileId kResetProfiles[] = {1, 2, 3, 4, 5};

int ClampLevel(int level) {
    return std::clamp(level, 0, kLightLevelMax);
}

}  // namespace

RgbColour SplitColour(int colour) {
    return {colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF};
}

int JoinColour(int red, int green, int blue) {
    return std::clamp(red, 0, kComponentMax) | std::clamp(green, 0, kComponentMax) << 8 |
           std::clamp(blue, 0, kComponentMax) << 16;
}

int ParseColourComponent(const std::string& text) {
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // Saturates long before int64_t could overflow.
        value = std::min<int64_t>(value * 10 + (c - '0'), kComponentMax + 1);
    }
    return static_cast<int>(std::min<int64_t>(value, kComponentMax));
}

std::string BrightnessValueText(int level) {
    const int percent = std::clamp(level, 0, kLightLevelMax) * 100 / kLightLevelMax;
    return GetText(kTextLightingBrightnessWord) + ": " + std::to_string(percent) + "%";
}

std::string SpeedValueText(int level) {
    return GetText(kTextLightingSpeedWord) + ": " + std::to_string(level);
}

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
    if (!store->GetLight(Profile(), mode, row))
        return false;
    if (row.status != 1)
        store->SetActiveLightMode(Profile(), mode);
    row.status = 1;
    current_ = row;
    slot_ = 0;
    return true;
}

void LightingModel::ChooseMode(int mode) {
    const bool offered =
        std::any_of(modes_.begin(), modes_.end(), [&](const LightModeInfo& m) { return m.mode == mode; });
    if (!offered || mode == CurrentMode() || !Show(mode))
        return;
    Send();
}

void LightingModel::SetBrightness(int level) {
    if (!Uses(kLightUsesBrightness) || current_->brightness == ClampLevel(level))
        return;
    current_->brightness = ClampLevel(level);
    StoreAndSend();
}

void LightingModel::SetSpeed(int level) {
    if (!Uses(kLightUsesSpeed) || current_->speed == ClampLevel(level))
        return;
    current_->speed = ClampLevel(level);
    StoreAndSend();
}

void LightingModel::SelectSlot(int slot) {
    slot_ = std::clamp(slot, 0, kLightColourCount - 1);
}

int LightingModel::ShownColour() const {
    if (!current_)
        return 0;
    return current_->color_value[Uses(kLightUsesColourSlots) ? slot_ : 0];
}

void LightingModel::ApplyColour(int colour) {
    if (!current_)
        return;
    int& target = current_->color_value[Uses(kLightUsesColourSlots) ? slot_ : 0];
    const int clamped = colour & 0xFFFFFF;
    if (target == clamped)
        return;
    target = clamped;
    StoreAndSend();
}

void LightingModel::StoreAndSend() {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr || !current_)
        return;
    store->UpdateLight(current_->mode, *current_);
    Send();
}

void LightingModel::Send() {
    if (inFlight_ != 0) {
        due_ = true;
        return;
    }
    due_ = false;
    inFlight_ = services_.PostWrite(session::JobRequest::WriteLighting(CurrentMode()));
}

void LightingModel::OnJobFinished(const session::JobResult& result) {
    if (inFlight_ == 0 || result.ticket != inFlight_)
        return;
    inFlight_ = 0;
    if (due_ && current_)
        Send();
    due_ = false;
}

bool LightingModel::Reset() {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr || !services_.Description().lightingPageShown)
        return false;
    if (services_.Ask(kTextLightingResetTitle, kTextLightingResetQuestion, AskButtons::kOkCancel) !=
        kAnswerAccepted)
        return false;
    {
        StoreLock lock(*store);
        // All profiles lose their lighting together or not at all.
        SQLiteAutoTransaction transaction(store);
        transaction.Begin();
        std::set<ProfileId> profiles(std::begin(kResetProfiles), std::end(kResetProfiles));
        std::vector<ProfileRecord> listed;
        store->ListProfiles(listed);
        for (const ProfileRecord& p : listed)
            profiles.insert(p.profile);
        for (ProfileId p : profiles)
            store->DeleteLights(p);
        SeedProfileLights(*store, Profile(), services_.Description());
        transaction.End();
    }
    Load();
    if (current_)
        Send();
    return true;
}

}  // namespace whisker::ui
