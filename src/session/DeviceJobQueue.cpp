#include "session/DeviceJobQueue.h"

namespace whisker::session {

void DeviceJobQueue::Post(int job) {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(job);
}

std::optional<int> DeviceJobQueue::Take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (jobs_.empty()) {
        return std::nullopt;
    }
    const int job = jobs_.front();
    jobs_.pop_front();
    return job;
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
