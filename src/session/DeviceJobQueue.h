#pragma once

#include <deque>
#include <mutex>
#include <optional>

// The hand-over from the interface to the device worker: job ids, first in, first out.
// Any thread may post; the worker takes them one at a time.
namespace whisker::session {

class DeviceJobQueue {
public:
    void Post(int job);
    std::optional<int> Take();
    bool Empty() const;
    size_t Size() const;

private:
    mutable std::mutex mutex_;
    std::deque<int> jobs_;
};

}  // namespace whisker::session
