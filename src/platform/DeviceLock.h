#pragma once

#include <functional>
#include <string>

#include "platform/Error.h"

// One owner per mouse across processes: an exclusive lock (flock) on a file in the runtime
// folder, named after the mouse it stands for. The lock goes with its process, so a
// process that was killed never blocks the next one.
namespace whisker::platform {

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    // <folder>/<application name>-mouse-<hash of key>.lock. `key` names the mouse ("real",
    // or a simulator's state file by its real path).
    static std::string PathFor(const std::string& folder, const std::string& applicationName,
                               const std::string& key);

    // Takes the lock on `path`, waiting at most `timeoutMs` for another holder to let go;
    // `onWait` is called once when the lock is not free at once (to say that the wait
    // has begun). Fails with kBusy when the time ran out, with kFile when the file cannot
    // be opened or locked.
    Status Acquire(const std::string& path, int timeoutMs, const std::function<void()>& onWait);
    bool Held() const { return fd_ >= 0; }
    void Release();

private:
    int fd_ = -1;
};

}  // namespace whisker::platform
