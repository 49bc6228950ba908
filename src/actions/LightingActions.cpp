/*
 * Applies lighting edits to the active profile's stored effect rows and sends them. SetLighting
 * seeds the profile's rows under the store lock and reads the row of the requested mode. It checks
 * and applies the change to that copy through Apply and CheckLevel, and only then stores the row
 * and the active mode through StoreAndSend. ResetLighting deletes the lighting rows of many
 * profiles in one StoreForMouse transaction, reseeds only the active profile and sends its active
 * mode. ColourSlotsOf reads the row's config flags to decide how many colour slots a change may
 * touch.
 */
#include "actions/LightingActions.h"

#include <iterator>
#include <set>
#include <string>

#include "settings/SettingsModel.h"
#include "storage/LightingDefaults.h"
#include "storage/SettingsDatabase.h"

namespace whisker::actions {

namespace {

// The profiles whose lighting a reset clears besides those the store lists.
constexpr ProfileId kResetProfiles[] = {1, 2, 3, 4, 5};

Error Invalid(const std::string& message) {
    return Error(ErrorCode::kInvalidValue, message);
}

// An absent level passes without looking at the flags. A present one must be marked as used in
// config_func before its range 0..kLightLevelMax is checked: a speed of 2 on a row without
// kLightUsesSpeed is refused as "this effect has no speed".
Error CheckLevel(const char* what, int usesFlag, const LightSetting& row, const std::optional<int>& level) {
    if (!level)
        return {};
    if ((row.config_func & usesFlag) == 0)
        return Invalid(std::string("this effect has no ") + what);
    if (*level < 0 || *level > kLightLevelMax)
        return Invalid(std::string(what) + " goes from 0 to " + std::to_string(kLightLevelMax));
    return {};
}

// `row` with the change applied, or why the effect does not take it.
Error Apply(const LightingChange& change, LightSetting& row) {
    if (Error e = CheckLevel("brightness", kLightUsesBrightness, row, change.brightness))
        return e;
    if (Error e = CheckLevel("speed", kLightUsesSpeed, row, change.speed))
        return e;
    // Each slot is checked in turn, and colours are written into the row as they pass. A later
    // refusal leaves the copy partly changed, but SetLighting then drops it unused. With a palette
    // row (1 slot), slot 3 is refused with "this effect takes 1 colour".
    const int slots = ColourSlotsOf(row);
    for (const auto& [slot, colour] : change.colours) {
        if (slot < 0 || slot >= slots)
            return Invalid("this effect takes " + std::to_string(slots) + " colour" +
                           (slots == 1 ? "" : "s"));
        if (colour < 0 || colour > settings::kHighestRgb)
            return Invalid("a colour goes from 0 to 0xFFFFFF");
        row.color_value[slot] = colour;
    }
    // Levels are written only after every check has passed; an absent level keeps the stored
    // value.
    row.brightness = change.brightness.value_or(row.brightness);
    row.speed = change.speed.value_or(row.speed);
    return {};
}

ActionResult Refused(Error error) {
    ActionResult result;
    result.failure = std::move(error);
    return result;
}

}  // namespace

int ColourSlotsOf(const LightSetting& row) {
    // The slot flag wins over the palette flag: a row with both flags gets kLightColourCount
    // slots.
    if ((row.config_func & kLightUsesColourSlots) != 0)
        return kLightColourCount;
    return (row.config_func & kLightUsesPalette) != 0 ? 1 : 0;
}

ActionResult SetLighting(const ActionContext& ctx, const LightingChange& change) {
    if (!ctx.description.lightingPageShown)
        return Refused(Error(ErrorCode::kNotFound, "this mouse has no lighting"));
    LightSetting row;
    {
        // The lock covers the seeding and the read, so the row read is the one just seeded. This
        // happens before, and outside, the transaction StoreAndSend opens.
        StoreLock lock(ctx.store);
        SeedProfileLights(ctx.store, ctx.profile, ctx.description);
        if (!ctx.store.GetLight(ctx.profile, change.mode, row))
            return Refused(Error(ErrorCode::kNotFound, "no lighting effect " + std::to_string(change.mode)));
    }
    // Checked on the copy after the lock is released, so a refusal leaves the store as it was.
    if (Error refused = Apply(change, row))
        return Refused(std::move(refused));
    // The effect's values and the active mode are one change: both are stored or neither.
    return StoreAndSend(ctx, session::JobRequest::WriteLighting(change.mode), [&] {
        ctx.store.UpdateLight(change.mode, row);
        ctx.store.SetActiveLightMode(ctx.profile, change.mode);
    });
}

ActionResult ResetLighting(const ActionContext& ctx) {
    if (!ctx.description.lightingPageShown)
        return Refused(Error(ErrorCode::kNotFound, "this mouse has no lighting"));
    ActionResult result;
    result.failure = StoreForMouse(ctx, session::kJobWriteLighting, [&] {
        // All profiles lose their lighting together or not at all.
        std::set<ProfileId> profiles(std::begin(kResetProfiles), std::end(kResetProfiles));
        std::vector<ProfileRecord> listed;
        ctx.store.ListProfiles(listed);
        // The fixed ids and the listed profiles go into one set, so a profile that is both is
        // cleared once.
        for (const ProfileRecord& p : listed)
            profiles.insert(p.profile);
        for (const ProfileId p : profiles)
            ctx.store.DeleteLights(p);
        // Reseeding inside the same transaction means a failed seed also rolls back the deletions.
        SeedProfileLights(ctx.store, ctx.profile, ctx.description);
    });
    if (result.failure)
        return result;
    result.stored = true;
    // The mode is read after the commit, so the job carries the active mode of the freshly seeded
    // rows.
    SendJob(ctx, session::JobRequest::WriteLighting(ctx.store.GetActiveLightMode(ctx.profile)), result);
    return result;
}

}  // namespace whisker::actions
