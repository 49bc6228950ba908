/*
 * Holds the steps every action shares. StoreInOneTransaction runs a change under the store lock in
 * one transaction, together with the marks for the parts the mouse is owed. StoreForMouse wraps a
 * change that cannot refuse. SendJob hands a request to the front end's JobSender and folds a
 * failed result into the ActionResult. StoreAndSend chains the two, so a job is sent only after
 * its change has committed.
 */
#include "actions/Action.h"

#include "storage/SQLiteAutoTransaction.h"
#include "storage/SettingsDatabase.h"

namespace whisker::actions {

// Only results the sender returned are looked at: a posted job has no result yet, so nullptr can
// also mean results still to come.
const session::JobResult* ActionResult::FailedJob() const {
    for (const SentJob& job : sent) {
        if (job.result && !job.result->Succeeded())
            return &*job.result;
    }
    return nullptr;
}

Error StoreInOneTransaction(const ActionContext& ctx, std::optional<session::DeviceJob> owed,
                            const std::function<Error()>& change) {
    // Built before the lock and the transaction; it is asked after the transaction opens and after
    // the change, and its reason is reused when the commit fails.
    const StoreCheck check;
    {
        StoreLock lock(ctx.store);
        SQLiteAutoTransaction transaction(&ctx.store);
        if (check.Failed())
            return Error(ErrorCode::kStore, check.What());
        if (Error refused = change()) {
            transaction.Rollback();
            return refused;
        }
        // Without an owed job the loop runs over an empty vector; otherwise each part of the job
        // is marked pending in the same transaction as the change.
        for (const int part : owed ? session::PendingPartsOf(*owed) : std::vector<int>{})
            ctx.store.MarkPendingWrite(part);
        // A store error raised during the change or the marking rolls back, even though change()
        // refused nothing.
        if (check.Failed()) {
            transaction.Rollback();
            return Error(ErrorCode::kStore, check.What());
        }
        if (!transaction.End())
            return Error(ErrorCode::kStore, check.What());
    }
    // A kill here leaves the change stored and owed: the next open of the mouse sends it.
    if (owed)
        session::KillPoint("stored");
    return {};
}

Error StoreForMouse(const ActionContext& ctx, session::DeviceJob job, const std::function<void()>& change) {
    return StoreInOneTransaction(ctx, job, [&] {
        change();
        return Error();
    });
}

void SendJob(const ActionContext& ctx, const session::JobRequest& request, ActionResult& result) {
    SentJob sent;
    sent.job = request.job;
    sent.result = ctx.sender.Send(request, sent.ticket);
    // Only the first failure is kept: a later failed job is still appended to sent. JobFailure
    // kStore maps to kStore and any other failure to kDevice.
    if (sent.result && !sent.result->Succeeded() && !result.failure) {
        const ErrorCode code =
            sent.result->failure == session::JobFailure::kStore ? ErrorCode::kStore : ErrorCode::kDevice;
        result.failure = Error(code, sent.result->Describe());
    }
    result.sent.push_back(std::move(sent));
}

ActionResult StoreAndSend(const ActionContext& ctx, const session::JobRequest& request,
                          const std::function<void()>& change) {
    ActionResult result;
    // On failure nothing was stored, so stored stays false and sent stays empty.
    result.failure = StoreForMouse(ctx, request.job, change);
    if (result.failure)
        return result;
    result.stored = true;
    SendJob(ctx, request, result);
    return result;
}

}  // namespace whisker::actions
