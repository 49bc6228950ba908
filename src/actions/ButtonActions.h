#pragma once

#include <string>

#include "actions/Action.h"
#include "storage/StoreRecords.h"

// The buttons' actions: what a button of the active profile does. The key table (with the
// macro a button plays) carries it to the mouse.
namespace whisker::actions {

// A function for a button as the store keeps it (see KeyAssignment): its type, its values
// and the text the key list shows for it.
struct ButtonFunction {
    KeyFunctionType type = kMouseFunction;
    int value = 0;
    int value2 = 0;
    std::string text;
};

// Binds `function` to button `key` of ctx.profile: stored with the record that the mouse
// owes the key table (one transaction), then the key table is sent, a bound macro's events
// before it. Refused with kInvalidValue, storing nothing, for the primary button (it keeps
// its click), for no function (both values 0) and for a function the key table has no
// place for (settings::BindingProblem); kNotFound for a macro that does not exist. A macro
// binding's text is always the macro's stored name, whatever `function.text` says.
ActionResult BindButton(const ActionContext& ctx, int key, const ButtonFunction& function);

// Gives button `key` of ctx.profile its factory function again (its row goes), stored with
// the record that the mouse owes the key table, then sends the key table.
ActionResult ResetButton(const ActionContext& ctx, int key);

// Gives every button of ctx.profile its factory function again, as ResetButton does.
ActionResult ResetAllButtons(const ActionContext& ctx);

}  // namespace whisker::actions
