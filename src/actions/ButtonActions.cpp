/*
 * Turns button edits of the active profile into key-table writes. Each action checks that a
 * profile is active and that its input is allowed, then changes KeyAssignment rows inside
 * StoreAndSend. WriteKeys is therefore sent only after the rows and the owed key table have
 * committed. Refused and NoProfile build results that carry only a failure, with stored false and
 * nothing sent.
 */
#include "actions/ButtonActions.h"

#include <utility>

#include "settings/ExchangeRules.h"
#include "storage/SettingsDatabase.h"

namespace whisker::actions {

namespace {

ActionResult Refused(Error failure) {
    ActionResult result;
    result.failure = std::move(failure);
    return result;
}

Error NoProfile() {
    return Error(ErrorCode::kNotFound, "no profile is active");
}

}  // namespace

ActionResult BindButton(const ActionContext& ctx, int key, const ButtonFunction& function) {
    if (ctx.profile == 0)
        return Refused(NoProfile());
    // Checked before any row is built, so no value of `function` can rebind the primary button.
    if (key == settings::kPrimaryButton)
        return Refused(Error(ErrorCode::kInvalidValue, "the primary button keeps its click"));
    KeyAssignment row;
    row.profile = ctx.profile;
    row.key_code = key;
    row.macro_type = function.type;
    row.macro_value = function.value;
    row.macro_value2 = function.value2;
    row.macro_desc = function.text;
    // Tested on the row after copying: a row with both values 0 is what ResetButton writes to
    // delete a binding, so it would remove the button's function instead of binding one.
    if (row.macro_value == 0 && row.macro_value2 == 0)
        return Refused(Error(ErrorCode::kInvalidValue, "no function was chosen"));
    if (const std::string problem = settings::BindingProblem(row); !problem.empty())
        return Refused(Error(ErrorCode::kInvalidValue, problem));
    // The macro must exist when it is bound; a missing id is refused with kNotFound before
    // anything is stored.
    if (function.type == kMacroFunction) {
        Macro macro;
        if (!ctx.store.GetMacro(function.value, macro))
            return Refused(
                Error(ErrorCode::kNotFound, "there is no macro " + std::to_string(function.value)));
        // The key list shows a bound macro by its name, and a rename keeps it so.
        row.macro_desc = macro.name;
    }
    // A macro goes to the mouse before the key table that makes the button play it.
    const int macroKey = function.type == kMacroFunction ? key : -1;
    return StoreAndSend(ctx, session::JobRequest::WriteKeys(macroKey),
                        [&] { ctx.store.SetKeyAssignment(row); });
}

ActionResult ResetButton(const ActionContext& ctx, int key) {
    if (ctx.profile == 0)
        return Refused(NoProfile());
    KeyAssignment factory;
    factory.profile = ctx.profile;
    factory.key_code = key;
    factory.macro_type = kMouseFunction;  // with both values 0 the row goes
    return StoreAndSend(ctx, session::JobRequest::WriteKeys(-1),
                        [&] { ctx.store.SetKeyAssignment(factory); });
}

ActionResult ResetAllButtons(const ActionContext& ctx) {
    if (ctx.profile == 0)
        return Refused(NoProfile());
    // Deletes every row of the profile in the one transaction StoreAndSend opens, so all buttons
    // reset together or none do.
    return StoreAndSend(ctx, session::JobRequest::WriteKeys(-1),
                        [&] { ctx.store.DeleteKeyAssignments(ctx.profile); });
}

}  // namespace whisker::actions
