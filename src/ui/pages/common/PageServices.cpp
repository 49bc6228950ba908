/*
 * Routes an action's outcome through the window: unsent store failures go to the user, and jobs go
 * out as writes.
 */
#include "ui/pages/common/PageServices.h"

namespace whisker::ui {

PageServices::~PageServices() = default;

actions::ActionResult TellUnsentFailure(PageServices& services, actions::ActionResult result) {
    if (result.failure && result.failure.Code() == ErrorCode::kStore && result.sent.empty())
        services.ShowUnsentFailure(result.failure);
    return result;
}

std::optional<session::JobResult> PostingJobSender::Send(const session::JobRequest& request,
                                                         uint64_t& ticket) {
    ticket = services_.PostWrite(request);
    // There is no result yet; the caller follows the job by its ticket.
    return std::nullopt;
}

}  // namespace whisker::ui
