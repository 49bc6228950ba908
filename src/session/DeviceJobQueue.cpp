/*
 * A mutex-guarded first-in, first-out queue of PendingJob with a closed flag. Post appends unless
 * the queue is closed, Take and TakeAll remove jobs from the front, and Empty and Size read under
 * the same lock, so each call sees a whole queue.
 */
#include "session/DeviceJobQueue.h"

namespace whisker::session {

bool DeviceJobQueue::Post(PendingJob& job) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closed_) {
        return false;
    }
    // The job is moved only after the closed check, so a refused job is still whole for the caller
    // to answer.
    jobs_.push_back(std::move(job));
    return true;
}

void DeviceJobQueue::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closing keeps what is already queued; only TakeAll empties it.
    closed_ = true;
}

void DeviceJobQueue::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
}

std::optional<PendingJob> DeviceJobQueue::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (jobs_.empty()) {
        return std::nullopt;
    }
    PendingJob job = std::move(jobs_.front());
    jobs_.pop_front();
    return job;
}

std::vector<PendingJob> DeviceJobQueue::TakeAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Moving leaves moved-from elements in jobs_, which is why it is cleared next.
    std::vector<PendingJob> all(std::make_move_iterator(jobs_.begin()), std::make_move_iterator(jobs_.end()));
    jobs_.clear();
    return all;
}

bool DeviceJobQueue::Empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.empty();
}

size_t DeviceJobQueue::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return jobs_.size();
}

}  // namespace whisker::session
