#include "device_link/WakeSignal.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <utility>

namespace whisker::link {

WakeSignal::WakeSignal() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

WakeSignal::~WakeSignal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void WakeSignal::Signal() {
    {
        std::lock_guard<std::mutex> lock(state_);
        if (!signalled_) {
            signalled_ = true;
            // The counter only ever goes from 0 to 1 here and back in Consume, so the
            // write cannot overflow it and never blocks.
            if (fd_ >= 0) {
                const uint64_t one = 1;
                (void)!::write(fd_, &one, sizeof one);
            }
        }
    }
    // Outside the state lock: a callback may wait for a mutex under which its waiter is
    // asking IsSignalled().
    std::lock_guard<std::mutex> lock(callbacksMutex_);
    for (const Callback& c : callbacks_) {
        c.call();
    }
}

bool WakeSignal::Consume() {
    std::lock_guard<std::mutex> lock(state_);
    if (!signalled_) {
        return false;
    }
    signalled_ = false;
    if (fd_ >= 0) {
        uint64_t count = 0;
        (void)!::read(fd_, &count, sizeof count);
    }
    return true;
}

bool WakeSignal::IsSignalled() const {
    std::lock_guard<std::mutex> lock(state_);
    return signalled_;
}

WakeSignal::Subscription WakeSignal::Attach(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(callbacksMutex_);
    callbacks_.push_back(Callback{std::move(callback)});
    return Subscription(this, std::prev(callbacks_.end()));
}

WakeSignal::Subscription::~Subscription() {
    Detach();
}

WakeSignal::Subscription::Subscription(Subscription&& other) noexcept
    : owner_(std::exchange(other.owner_, nullptr)), position_(other.position_) {}

WakeSignal::Subscription& WakeSignal::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Detach();
        owner_ = std::exchange(other.owner_, nullptr);
        position_ = other.position_;
    }
    return *this;
}

void WakeSignal::Subscription::Detach() {
    if (owner_ == nullptr) {
        return;
    }
    // Waits for a Signal() that is running the callbacks right now.
    std::lock_guard<std::mutex> lock(owner_->callbacksMutex_);
    owner_->callbacks_.erase(position_);
    owner_ = nullptr;
}

}  // namespace whisker::link
