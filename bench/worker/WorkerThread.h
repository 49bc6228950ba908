#pragma once

#include <sys/types.h>

#include <chrono>
#include <set>

// What the kernel counts for one thread of this process, read by its thread id (the
// session does not hand out its std::thread, and does not need to for this).
namespace whisker::bench {

// The ids of this process's threads now.
std::set<pid_t> ProcessThreads();
// The one thread in `after` that is not in `before`; throws unless there is exactly one.
pid_t NewThread(const std::set<pid_t>& before, const std::set<pid_t>& after);

struct ThreadUsage {
    std::chrono::nanoseconds cpu{0};
    long voluntary_switches = 0;    // the thread went to sleep: one per wake-up it served
    long involuntary_switches = 0;  // it was preempted
};

class ThreadProbe {
public:
    explicit ThreadProbe(pid_t tid) : tid_(tid) {}
    // Throws when the thread has gone or its counters cannot be read.
    ThreadUsage Usage() const;
    // The scheduler's state letter: 'S' asleep, 'R' running or runnable, ...
    char State() const;

private:
    pid_t tid_;
};

// User plus system time of the whole process.
std::chrono::nanoseconds ProcessCpuTime();

}  // namespace whisker::bench
