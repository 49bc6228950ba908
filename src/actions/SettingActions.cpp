/*
 * Turns a setting write from a page or a key write by name into a settings::Change by the settings
 * model's rules, then stores and sends it. WriteSetting and WriteConfigKey both read the profile's
 * stored values through a lookup into ctx.store and fold the stored stage count and current stage
 * into the device facts before the rule runs. They then hand the result to Apply, which fills the
 * optional details and either refuses or passes on to StoreChange, the shared end of every path.
 */
#include "actions/SettingActions.h"

#include "settings/ConfigKeyRules.h"
#include "storage/SettingsDatabase.h"

namespace whisker::actions {

namespace {

// The lookup captures ctx by reference, so it must not outlive ctx. GetConfigValue's success is
// not checked: the answer is whatever it left in a value that starts empty.
settings::StoredLookup LookupIn(const ActionContext& ctx) {
    return [&ctx](const std::string& key) {
        std::string value;
        ctx.store.GetConfigValue(ctx.profile, key, value);
        return value;
    };
}

ActionResult Refused(ErrorCode code, const std::string& message) {
    ActionResult result;
    result.failure = Error(code, message);
    return result;
}

// Stores and sends `change`, or answers the refusal the rule gave.
ActionResult Apply(const ActionContext& ctx, const std::optional<settings::Change>& change,
                   const settings::Error& refusal, SettingWrite* details) {
    // Details are filled before the refusal check, so a refused write leaves a default Change
    // beside the refusal, and an accepted one leaves the built change.
    if (details != nullptr) {
        details->refusal = refusal;
        details->change = change.value_or(settings::Change{});
    }
    if (!change) {
        return Refused(ErrorCode::kInvalidValue, refusal.Message());
    }
    return StoreChange(ctx, *change);
}

}  // namespace

ActionResult StoreChange(const ActionContext& ctx, const settings::Change& change) {
    // The change's job number is cast straight to a session::DeviceJob, so the settings model's
    // job values must match the session's.
    const session::JobRequest request = session::JobRequest::Of(static_cast<session::DeviceJob>(change.job));
    // All keys of the change (stages with their count and current stage) are stored
    // together or not at all.
    ActionResult result =
        StoreAndSend(ctx, request, [&] { ctx.store.SetConfigValues(ctx.profile, change.writes); });
    // Notes become `adjusted` only when the keys were stored; a store failure reports no snapped
    // values.
    if (result.stored) {
        result.adjusted = change.notes;
    }
    return result;
}

ActionResult WriteSetting(const ActionContext& ctx, const settings::DeviceFacts& device,
                          settings::SettingId id, const std::vector<int64_t>& values, SettingWrite* details) {
    const settings::StoredLookup stored = LookupIn(ctx);
    // Stage rules are checked against the stored stage count and current stage, not only against
    // what `device` gives.
    const settings::DeviceFacts facts = settings::WithStoredStages(device, stored);
    settings::Error refusal;
    const std::optional<settings::Change> change =
        settings::ToStoredValues(settings::SettingOf(id), values, facts, stored, refusal);
    return Apply(ctx, change, refusal, details);
}

ActionResult WriteConfigKey(const ActionContext& ctx, const settings::DeviceFacts& device,
                            const std::string& key, int64_t value, SettingWrite* details) {
    std::string now;
    // An unknown key is refused before any rule runs; the current value read here is not used
    // further.
    if (!ctx.store.GetConfigValue(ctx.profile, key, now)) {
        return Refused(ErrorCode::kNotFound, "'" + key + "' is not a setting of this profile");
    }
    const settings::DeviceFacts facts = settings::WithStoredStages(device, LookupIn(ctx));
    settings::Error refusal;
    const std::optional<settings::Change> change = settings::KeyToStoredValue(key, value, facts, refusal);
    return Apply(ctx, change, refusal, details);
}

}  // namespace whisker::actions
