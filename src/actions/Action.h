#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/MouseDescription.h"
#include "platform/Error.h"
#include "session/DeviceJob.h"
#include "storage/StoreRecords.h"

namespace whisker {
class SettingsDatabase;
}

// The user's actions below both front ends. Every action that changes the store and the
// mouse (a setting, a button, a macro, a profile, the lighting) is one function here: it
// checks the input by the settings model's rules, stores the change together with the
// record of what the mouse still owes (one transaction: both or neither), sends the
// device job through the front end's JobSender and answers with an ActionResult. The
// window's page models and whiskerctl's commands only gather input and show the result,
// so the same action leaves the same store and the same mouse behind from either.
namespace whisker::actions {

// How an action's device job reaches the mouse.
class JobSender {
public:
    virtual ~JobSender() = default;
    // Sends `request`. whiskerctl runs the job and waits: the result comes back. The window
    // posts it and the saving notice follows it: nothing comes back (the ticket is kept in
    // SentJob), the result arrives later as the session's JobFinished.
    virtual std::optional<session::JobResult> Send(const session::JobRequest& request, uint64_t& ticket) = 0;
};

// What an action works on.
struct ActionContext {
    SettingsDatabase& store;
    ProfileId profile = 0;                // the active profile, the one the mouse holds
    const MouseDescription& description;  // the open product's facts
    JobSender& sender;
};

// One device job an action sent.
struct SentJob {
    session::DeviceJob job = session::kJobInitialRead;
    uint64_t ticket = 0;                       // when the front end posted it
    std::optional<session::JobResult> result;  // when the front end waited for it
};

// What became of an action.
struct ActionResult {
    bool stored = false;                // the change is in the store
    std::vector<SentJob> sent;          // the jobs that carry it to the mouse, in order
    std::vector<std::string> adjusted;  // what was changed on the way (a DPI snapped, a name made unique)
    Error failure;                      // the first thing that failed; nothing after it ran

    bool Ok() const { return !failure; }
    // The first sent job whose result is known and failed, nullptr when none.
    const session::JobResult* FailedJob() const;
};

// Runs `change` in one transaction, with the record that the mouse owes the parts of the
// profile `owed` sends when given. A refusal `change` returns, or a store failure (at the
// start, in the change or at the commit), rolls all of it back and comes back as the error:
// the refusal, or kStore naming the file and the cause.
Error StoreInOneTransaction(const ActionContext& ctx, std::optional<session::DeviceJob> owed,
                            const std::function<Error()>& change);

// StoreInOneTransaction for a change of ctx.profile that `job` sends and that refuses nothing.
Error StoreForMouse(const ActionContext& ctx, session::DeviceJob job, const std::function<void()>& change);

// Sends `request` through ctx.sender and appends it to result.sent; a job that ran and
// failed sets result.failure (kDevice, with the command and the reason).
void SendJob(const ActionContext& ctx, const session::JobRequest& request, ActionResult& result);

// Stores `change` for `job` and, when that worked, sends `request`: the common shape of
// a write. result.stored tells whether the store took it.
ActionResult StoreAndSend(const ActionContext& ctx, const session::JobRequest& request,
                          const std::function<void()>& change);

}  // namespace whisker::actions
