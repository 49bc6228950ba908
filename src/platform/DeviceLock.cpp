/*
 * Serializes access to one mouse across processes. PathFor turns a key into a fixed file name
 * under a folder. Acquire opens that file, creating it if needed, and polls a non-blocking flock
 * until it gets the lock or the timeout passes. The descriptor kept in fd_ then holds the lock
 * until Release or the destructor closes it; the lock file itself is never deleted.
 */
#include "platform/DeviceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace whisker::platform {

namespace {

// FNV-1a: a short, stable name for any key (a path may be longer than a file name may be).
uint64_t Hash(const std::string& text) {
    // The same key gives the same value in every process and run, which is what lets two processes
    // meet on one file.
    uint64_t hash = 1469598103934665603ULL;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    return hash;
}

// Polling interval while another process holds the lock.
constexpr int kRetryMs = 20;

}  // namespace

DeviceLock::~DeviceLock() {
    Release();
}

std::string DeviceLock::PathFor(const std::string& folder, const std::string& applicationName,
                                const std::string& key) {
    // 16 hex digits plus the terminating NUL; the zero padding keeps every name the same length.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(Hash(key)));
    std::string base = folder;
    if (!base.empty() && base.back() != '/') {
        base += '/';
    }
    return base + applicationName + "-mouse-" + hex + ".lock";
}

Status DeviceLock::Acquire(const std::string& path, int timeoutMs, const std::function<void()>& onWait) {
    // Any lock this object already held is let go before the new one is tried.
    Release();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Error(ErrorCode::kFile, "cannot open the lock file " + path + ": " + std::strerror(errno));
    }
    // The deadline is checked only after a failed try, so a timeoutMs of 0 still makes one
    // attempt.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool announced = false;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            const Error failed(ErrorCode::kFile, "cannot lock " + path + ": " + std::strerror(errno));
            ::close(fd);
            return failed;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            // Whole seconds, rounded down: a timeout of 1500 ms reads "1 s".
            return Error(ErrorCode::kBusy, "another Whisker process kept the mouse for longer than " +
                                               std::to_string(timeoutMs / 1000) + " s");
        }
        if (!announced && onWait) {
            onWait();
        }
        // Set even when onWait is empty, so onWait runs at most once per Acquire.
        announced = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kRetryMs));
    }
    fd_ = fd;
    return {};
}

void DeviceLock::Release() {
    if (fd_ >= 0) {
        ::close(fd_);  // closing the last descriptor releases the flock
        fd_ = -1;
    }
}

}  // namespace whisker::platform
