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

// The name `name` takes in the library without macro `macroId` (0: a new macro), made
// unique as an import makes it; `adjusted` says so when it changed.
std::string UniqueName(SettingsDatabase& store, int macroId, const std::string& name,
                       std::vector<std::string>& adjusted) {
    std::vector<Macro> library;
    store.ListMacros(library);
    std::set<std::string> taken;
    for (const Macro& m : library) {
        if (m.macro_id != macroId)
            taken.insert(m.name);
    }
    std::string unique = exchange::TakeMacroName(taken, name);
    if (unique != name)
        adjusted.push_back("there is a macro named '" + name + "' already; this one is named '" + unique +
                           "'");
    return unique;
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
    result.failure = StoreInOneTransaction(ctx, std::nullopt, [&] {
        result.adjusted.clear();  // of a try the store refused
        result.name = UniqueName(ctx.store, 0, name, result.adjusted);
        id = ctx.store.AddMacro(result.name);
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
    if (!result.stored) {
        result.name = name;
        result.adjusted.clear();
    }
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
        result.adjusted.clear();
        result.name = UniqueName(ctx.store, macroId, name, result.adjusted);
        ctx.store.RenameMacro(macroId, result.name);
        // The key list shows a bound macro by its name.
        ForEachBinding(ctx.store, macroId, [&](ProfileId profile, const KeyAssignment& binding) {
            ctx.store.SetKeyDescription(profile, binding.key_code, result.name);
        });
        return Error();
    });
    result.failure.Prefix("Macro '" + macro->name + "'");
    result.stored = !result.failure;
    if (!result.stored) {
        result.name = macro->name;
        result.adjusted.clear();
    }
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
