#pragma once

#include <functional>
#include <list>
#include <mutex>

// How the device worker is woken while it waits on a device without a time limit: another
// thread posts a job and calls Signal(); the wait ends at once.
//
// The signal is level-triggered. Signal() sets it; it stays set, however often it is
// signalled, until the waiting side calls Consume(). A wait that begins while it is set
// therefore ends at once, so a Signal() between "nothing to do" and the start of the wait
// is never lost. The waiting side consumes the signal before it looks at its queue, never
// after: a job posted meanwhile then leaves the signal set for the next wait.
//
// Waiting on it takes one of two forms:
//  - poll(): Fd() is an eventfd that is readable exactly while the signal is set;
//  - a condition variable (the simulator): Attach() a callback that Signal() calls after
//    setting the signal. The callback must lock the mutex of that condition variable
//    before notifying, and the waiter must check IsSignalled() under that mutex before it
//    waits; then the notification cannot fall between the check and the wait.
//
// Locks: Signal() never holds the signal's state lock while it runs the callbacks, so a
// waiter may call IsSignalled() under its own mutex while a callback waits for that mutex.
// The callbacks run under a second lock that Attach and the subscription's destructor take
// too, so once a subscription is gone its callback never runs again. Hence: a callback
// must not Attach, detach or Signal this same object, and nobody may call Signal() while
// holding a lock that an attached callback takes.
namespace whisker::link {

class WakeSignal {
    struct Callback {
        std::function<void()> call;
    };

public:
    // Detaches its callback when destroyed. Moving it moves the attachment.
    class Subscription {
    public:
        Subscription() = default;
        ~Subscription();
        Subscription(Subscription&& other) noexcept;
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;

    private:
        friend class WakeSignal;
        Subscription(WakeSignal* owner, std::list<Callback>::iterator position)
            : owner_(owner), position_(position) {}
        void Detach();

        WakeSignal* owner_ = nullptr;
        std::list<Callback>::iterator position_;
    };

    WakeSignal();
    ~WakeSignal();
    WakeSignal(const WakeSignal&) = delete;
    WakeSignal& operator=(const WakeSignal&) = delete;

    // Any thread. Sets the signal, then runs the attached callbacks.
    void Signal();
    // Whether the signal was set; clears it (and drains the eventfd).
    bool Consume();
    bool IsSignalled() const;

    // Readable while the signal is set; -1 when no eventfd could be created (the process
    // ran out of descriptors), in which case waits fall back to short timed reads.
    int Fd() const { return fd_; }

    // `callback` runs on the signalling thread at every Signal() until the subscription
    // is destroyed. The subscription must not outlive this object.
    [[nodiscard]] Subscription Attach(std::function<void()> callback);

private:
    const int fd_;
    mutable std::mutex state_;
    bool signalled_ = false;
    std::mutex callbacksMutex_;
    std::list<Callback> callbacks_;
};

}  // namespace whisker::link
