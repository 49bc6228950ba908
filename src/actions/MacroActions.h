#pragma once

#include <string>
#include <vector>

#include "actions/Action.h"
#include "storage/StoreRecords.h"

// The macro library's actions. Macros belong to no profile; a macro reaches the mouse only
// through a button of the active profile that plays it, so only a change that touches such
// a button sends anything.
namespace whisker::actions {

// An action on one macro, with the macro's id and the name it has.
struct MacroResult : ActionResult {
    int id = 0;
    std::string name;
};

// Adds a macro called `name` with `events` (played in the order given; their macro_id is
// set here) and the default play and delay options, in one transaction. Names stay unique
// as an import keeps them (exchange::TakeMacroName): a name another macro has gets " (2)",
// " (3)", ..., said in result.adjusted, and result.name is the name stored. Refused with
// kInvalidValue, storing nothing, when the name breaks the name rule (settings::NameProblem);
// a store failure keeps nothing (kStore). Nothing is sent.
MacroResult CreateMacro(const ActionContext& ctx, const std::string& name, std::vector<MacroEvent> events);

// Renames macro `macroId`, and every button that plays it (in every profile) shows the new
// name, in one transaction. A name another macro has is made unique as CreateMacro makes
// it (result.name, result.adjusted). kNotFound when there is no such macro; kInvalidValue when the
// name breaks the name rule; kStore when a write failed, and then the old name stays
// everywhere. Nothing is sent: the key table carries no names.
MacroResult RenameMacro(const ActionContext& ctx, int macroId, const std::string& name);

// Deletes macro `macroId` with its events, and every button that played it gets its
// factory function back, in every profile: all in one transaction, so no button is left
// naming a macro that is gone. When a button of the active profile played it, the record
// that the mouse owes the key table is part of that transaction and the key table is sent
// (result.sent); else nothing is sent. kNotFound when there is no such macro; kStore when a
// write failed, and then the macro and its buttons stay as they were.
MacroResult DeleteMacro(const ActionContext& ctx, int macroId);

}  // namespace whisker::actions
