#include "worker/WorkerThread.h"

#include <sys/resource.h>
#include <time.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace whisker::bench {

namespace {

std::string TaskFile(pid_t tid, const char* name) {
    return "/proc/self/task/" + std::to_string(tid) + "/" + name;
}

// The kernel's CPU-time clock of one thread, made from its id as pthread_getcpuclockid
// makes it from a pthread_t: the inverted id shifted left by 3, then the per-thread flag
// (4) and the scheduler's clock (2). It measures in nanoseconds, where the tick counts of
// /proc/.../stat only see whole 10 ms ticks.
clockid_t ThreadCpuClock(pid_t tid) {
    return static_cast<clockid_t>((~static_cast<unsigned>(tid) << 3) | 6u);
}

long StatusField(const std::string& status, const std::string& field, pid_t tid) {
    const std::string key = "\n" + field + ":";
    const size_t at = status.find(key);
    if (at == std::string::npos) {
        throw std::runtime_error(TaskFile(tid, "status") + " has no " + field);
    }
    return std::stol(status.substr(at + key.size()));
}

std::chrono::nanoseconds FromTimeval(const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
}

}  // namespace

std::set<pid_t> ProcessThreads() {
    std::set<pid_t> threads;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        threads.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return threads;
}

pid_t NewThread(const std::set<pid_t>& before, const std::set<pid_t>& after) {
    std::set<pid_t> added;
    for (pid_t tid : after) {
        if (before.count(tid) == 0) {
            added.insert(tid);
        }
    }
    if (added.size() != 1) {
        throw std::runtime_error("expected one new thread (the worker), found " +
                                 std::to_string(added.size()));
    }
    return *added.begin();
}

ThreadUsage ThreadProbe::Usage() const {
    ThreadUsage usage;
    timespec cpu{};
    if (::clock_gettime(ThreadCpuClock(tid_), &cpu) != 0) {
        throw std::runtime_error("no CPU-time clock for thread " + std::to_string(tid_));
    }
    usage.cpu = std::chrono::seconds(cpu.tv_sec) + std::chrono::nanoseconds(cpu.tv_nsec);
    std::ifstream in(TaskFile(tid_, "status"));
    const std::string status((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    usage.voluntary_switches = StatusField(status, "voluntary_ctxt_switches", tid_);
    usage.involuntary_switches = StatusField(status, "nonvoluntary_ctxt_switches", tid_);
    return usage;
}

char ThreadProbe::State() const {
    std::ifstream in(TaskFile(tid_, "stat"));
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // "tid (name) S ...": the name may hold spaces and parentheses, so look after its end.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos || nameEnd + 2 >= stat.size()) {
        throw std::runtime_error("cannot read the state in " + TaskFile(tid_, "stat"));
    }
    return stat[nameEnd + 2];
}

std::chrono::nanoseconds ProcessCpuTime() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return FromTimeval(usage.ru_utime) + FromTimeval(usage.ru_stime);
}

}  // namespace whisker::bench
