#include "ui/pages/common/PageServices.h"

namespace whisker::ui {

PageServices::~PageServices() = default;

std::optional<session::JobResult> PostingJobSender::Send(const session::JobRequest& request,
                                                         uint64_t& ticket) {
    ticket = services_.PostWrite(request);
    return std::nullopt;
}

}  // namespace whisker::ui
