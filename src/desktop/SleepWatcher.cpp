/*
 * Watches logind's PrepareForSleep signal on the system bus and calls a handler when the computer
 * resumes. Start opens a private bus and installs a match that calls SleepSignal::Handle with the
 * watcher as userdata. It then creates an eventfd for stopping and starts Run on its own thread.
 * Stop writes that eventfd, joins the thread and releases the slot, the bus and the descriptor.
 * Run alternates between draining the bus with sd_bus_process and polling both descriptors, so the
 * handler always runs on the watcher's thread.
 */
#include "desktop/SleepWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

#include "platform/TraceLog.h"

namespace whisker::desktop {

namespace {

constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

// The poll timeout (ms, -1 for none) until the bus's next deadline (a pending call).
int PollTimeoutMs(sd_bus* bus) {
    // sd_bus_get_timeout gives an absolute CLOCK_MONOTONIC time in microseconds; UINT64_MAX means
    // no deadline, and poll then waits without a timeout.
    uint64_t until = UINT64_MAX;
    if (sd_bus_get_timeout(bus, &until) < 0 || until == UINT64_MAX) {
        return -1;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t nowUs =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    // Rounded up so poll does not wake just before the deadline: 1500 µs left gives 2 ms.
    return until <= nowUs ? 0 : static_cast<int>((until - nowUs + 999) / 1000);
}

}  // namespace

// logind's PrepareForSleep(bool going_to_sleep), on the watcher's thread.
struct SleepSignal {
    static int Handle(sd_bus_message* message, void* self, sd_bus_error* /*error*/) {
        int sleeping = 0;
        // A signal whose argument cannot be read is ignored.
        if (sd_bus_message_read(message, "b", &sleeping) < 0) {
            return 0;
        }
        TraceLog(2, "logind: %s", sleeping ? "going to sleep" : "resumed");
        auto* watcher = static_cast<SleepWatcher*>(self);
        // Only the resume edge (false) calls back; going to sleep is only traced.
        if (!sleeping && watcher->onResumed_) {
            watcher->onResumed_();
        }
        return 0;
    }
};

SleepWatcher::~SleepWatcher() {
    Stop();
}

Status SleepWatcher::Start(ResumedHandler onResumed) {
    // Stopping first means a second Start tears down the previous watch and thread before opening
    // a new one.
    Stop();
    Result<BusPtr> bus = OpenBus(BusKind::kSystem);
    if (!bus) {
        TraceLog(1, "resume watch off: %s", bus.Message().c_str());
        return bus.Failure();
    }
    const int r = sd_bus_add_match(bus->get(), &match_, kSleepMatch, &SleepSignal::Handle, this);
    if (r < 0) {
        Error error = BusError("subscribing to logind's PrepareForSleep on the system bus", r);
        TraceLog(1, "resume watch off: %s", error.Message().c_str());
        return error;
    }
    stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stopFd_ < 0) {
        // Only the slot needs releasing here; the bus closes when the local BusPtr goes out of
        // scope.
        match_ = sd_bus_slot_unref(match_);
        return BusError("resume watch", -errno);
    }
    // Members are set only after every step has succeeded, and before the thread starts, because
    // Run reads bus_ and the handler reads onResumed_.
    bus_ = std::move(*bus);
    onResumed_ = std::move(onResumed);
    thread_ = std::thread([this] { Run(); });
    return {};
}

void SleepWatcher::Stop() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!write(stopFd_, &one, sizeof one);
        thread_.join();
    }
    // sd_bus_slot_unref returns null, which clears match_ before a later Start.
    match_ = sd_bus_slot_unref(match_);
    bus_.reset();
    if (stopFd_ >= 0) {
        close(stopFd_);
        stopFd_ = -1;
    }
}

void SleepWatcher::Run() {
    sd_bus* bus = bus_.get();
    for (;;) {
        int r = 0;
        // Drains every queued message before sleeping; a positive result means more work may be
        // pending.
        while ((r = sd_bus_process(bus, nullptr)) > 0) {
        }
        if (r < 0) {
            TraceLog(1, "resume watch ended: %s", BusError("the system bus", r).Message().c_str());
            return;
        }
        pollfd fds[2] = {{sd_bus_get_fd(bus), static_cast<short>(sd_bus_get_events(bus)), 0},
                         {stopFd_, POLLIN, 0}};
        // EINTR loops back to processing; any other poll failure ends the watch without a trace.
        if (poll(fds, 2, PollTimeoutMs(bus)) < 0 && errno != EINTR) {
            return;
        }
        // Any event on the stop descriptor ends the loop. The eventfd is not read, since Stop
        // closes it after the join.
        if (fds[1].revents != 0) {
            return;
        }
    }
}

}  // namespace whisker::desktop
