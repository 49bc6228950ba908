#pragma once

#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "session/DeviceJob.h"

// The hand-over from the front ends to the device worker: requests, first in, first out.
// Any thread may post; the worker takes them one at a time.
namespace whisker::session {

struct PendingJob {
    uint64_t ticket = 0;
    JobRequest request;
    // Set when someone waits for the result (DeviceSession::Execute); may be empty.
    std::shared_ptr<std::promise<JobResult>> result;
};

class DeviceJobQueue {
public:
    // Queues `job` (moving it out); false, and `job` is left as it was, once the queue is
    // closed.
    bool Post(PendingJob& job);
    // A closed queue takes no more jobs (the worker is stopping); Open takes them again.
    void Close();
    void Open();
    std::optional<PendingJob> Take();
    // Everything still queued, in order; the queue is empty afterwards.
    std::vector<PendingJob> TakeAll();
    bool Empty() const;
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::deque<PendingJob> jobs_;
    bool closed_ = false;
};

}  // namespace whisker::session
