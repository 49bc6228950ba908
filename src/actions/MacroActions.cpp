#include "actions/MacroActions.h"

#include <set>
#include <utility>

#include "exchange/MacroExchange.h"
#include "settings/ExchangeRules.h"
#include "storage/SettingsDatabase.h"

namespace whisker::actions {

namespace {

std::optional<Macro> MacroOfId(SettingsDatabase& store, int macroId) {
    Macro macro;
    if (macroId <= 0 || !store.GetMacro(macroId, macro))
        return std::nullopt;
    return macro;
}

// Why `name` cannot be a macro's name (the name rule), or nothing.
Error NameRefusal(const std::string& name) {
    if (const std::string problem = settings::NameProblem("macro", name); !problem.empty())
        return Error(ErrorCode::kInvalidValue, problem);
    return {};
}

Error NoMacro(int macroId) {
    return Error(ErrorCode::kNotFound, "there is no macro " + std::to_string(macroId));
}

// Calls `visit(profile, binding)` for every button of every profile that plays `macroId`.
template <typename Visit>
void ForEachBinding(SettingsDatabase& store, int macroId, Visit visit) {
    std::vector<ProfileRecord> profiles;
    store.ListProfiles(profiles);
    for (const ProfileRecord& p : profiles) {
        std::vector<KeyAssignment> rows;
        store.ListKeyAssignments(p.profile, rows);
        for (const KeyAssignment& a : rows) {
            if (a.macro_type == kMacroFunction && a.macro_value == macroId)
                visit(p.profile, a);
        }
    }
}

}  // namespace

MacroResult CreateMacro(const ActionContext& ctx, const std::string& name, std::vector<MacroEvent> events) {
    MacroResult result;
    result.failure = NameRefusal(name);
    if (result.failure)
        return result;
    int id = 0;
    std::string unique;
    result.failure = StoreInOneTransaction(ctx, std::nullopt, [&] {
        std::set<std::string> taken = exchange::MacroNames(ctx.store);
        unique = exchange::TakeMacroName(taken, name);
        id = ctx.store.AddMacro(unique);
        for (MacroEvent& e : events)
            e.macro_id = id;
        if (id != 0 && !events.empty())
            ctx.store.AddMacroEvents(events);
        return Error();
    });
    if (!result.failure && id == 0)
        result.failure = Error(ErrorCode::kStore, "the macro could not be added");
    result.failure.Prefix("Macro '" + name + "'");
    result.stored = !result.failure;
    result.id = result.stored ? id : 0;
    result.name = result.stored ? unique : name;
    if (result.stored && unique != name)
        result.adjusted.push_back("there is a macro named '" + name + "' already; this one is named '" +
                                  unique + "'");
    return result;
}

MacroResult RenameMacro(const ActionContext& ctx, int macroId, const std::string& name) {
    MacroResult result;
    result.id = macroId;
    const std::optional<Macro> macro = MacroOfId(ctx.store, macroId);
    result.failure = macro ? NameRefusal(name) : NoMacro(macroId);
    if (result.failure)
        return result;
    result.failure = StoreInOneTransaction(ctx, std::nullopt, [&] {
        ctx.store.RenameMacro(macroId, name);
        // The key list shows a bound macro by its name.
        ForEachBinding(ctx.store, macroId, [&](ProfileId profile, const KeyAssignment& binding) {
            ctx.store.SetKeyDescription(profile, binding.key_code, name);
        });
        return Error();
    });
    result.failure.Prefix("Macro '" + macro->name + "'");
    result.stored = !result.failure;
    return result;
}

MacroResult DeleteMacro(const ActionContext& ctx, int macroId) {
    MacroResult result;
    result.id = macroId;
    const std::optional<Macro> macro = MacroOfId(ctx.store, macroId);
    if (!macro) {
        result.failure = NoMacro(macroId);
        return result;
    }
    bool activeBound = false;
    result.failure = StoreInOneTransaction(ctx, std::nullopt, [&] {
        ctx.store.DeleteMacro(macroId);
        // A button left naming a macro that is gone would show its name while the mouse
        // plays its factory function: it gets that function back.
        ForEachBinding(ctx.store, macroId, [&](ProfileId profile, const KeyAssignment& binding) {
            KeyAssignment factory;
            factory.profile = profile;
            factory.key_code = binding.key_code;
            ctx.store.SetKeyAssignment(factory);  // no values: the row goes
            activeBound = activeBound || profile == ctx.profile;
        });
        if (activeBound) {
            for (const int part : session::PendingPartsOf(session::kJobWriteKeys))
                ctx.store.MarkPendingWrite(part);
        }
        return Error();
    });
    result.failure.Prefix("Macro '" + macro->name + "'");
    result.stored = !result.failure;
    if (result.stored && activeBound) {
        // A kill here leaves the key table owed: the next open of the mouse sends it.
        session::KillPoint("stored");
        SendJob(ctx, session::JobRequest::WriteKeys(-1), result);
    }
    return result;
}

}  // namespace whisker::actions
