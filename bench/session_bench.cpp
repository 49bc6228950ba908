// The device worker against the simulator, wired as the window wires it for --simulate
// (default link timing, no faults, no latency unless a row says so):
//
//  - hand-over: with the worker asleep in its idle wait on a connected mouse, the time
//    from PostDeviceJob (report rate, job 11) to the moment the mouse has the frame, over
//    many rounds with a pause before each, so that every post finds the worker asleep;
//    for reference, the same job run on the calling thread, which needs no hand-over;
//  - idle cost: the CPU time of the process and of the worker thread, and the worker's
//    context switches, while nothing happens, with a mouse connected and with none;
//  - whole-profile write: job 5 on the calling thread, with every report costing 1 ms (one
//    USB frame interval of a real mouse) and with no latency.
//
//   session_bench [--rounds N] [--idle-seconds N] [--profile-writes N] [--receiver] [--sliced-wait]
//
// --receiver adds the hand-over and idle figures for the mouse reached over its receiver,
// --sliced-wait for a device that cannot wait on the wake signal and falls back to the
// interface's short timed reads. Prints one table with the goals beside the figures, for
// people to read: a missed goal is not a failure. Exits with 1 only when the set-up fails
// (no device, a job that does not end), with 2 on bad arguments.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "commands/SettingsFrames.h"
#include "worker/BenchWorld.h"
#include "worker/WorkerThread.h"

namespace {

using namespace whisker::bench;
using std::chrono::milliseconds;

struct Options {
    int rounds = 500;
    int idle_seconds = 10;
    int profile_writes = 50;
    bool receiver = false;
    bool sliced_wait = false;
};

// Milliseconds, nearest-rank percentiles.
struct Spread {
    double median = 0;
    double p90 = 0;
    double p99 = 0;
    double max = 0;
    double mean = 0;
};

Spread Summarise(std::vector<double> ms) {
    if (ms.empty()) {
        throw std::runtime_error("no samples to summarise");
    }
    std::sort(ms.begin(), ms.end());
    const auto rank = [&](double percent) {
        const auto index = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(ms.size())));
        return ms[std::max<size_t>(index, 1) - 1];
    };
    Spread s;
    s.median = rank(50);
    s.p90 = rank(90);
    s.p99 = rank(99);
    s.max = ms.back();
    double sum = 0;
    for (double v : ms) {
        sum += v;
    }
    s.mean = sum / static_cast<double>(ms.size());
    return s;
}

double Ms(std::chrono::nanoseconds d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct HandOver {
    Spread ms;
    int rounds = 0;
    int posted_while_asleep = 0;  // rounds whose post found the worker thread sleeping
};

// Each round pauses first, 10 to 30 ms so that the post lands at no fixed phase, then
// posts the report-rate job and waits for its frame to be written and the job to end.
HandOver MeasureHandOver(BenchWorld& world, pid_t worker, int rounds) {
    const ThreadProbe probe(worker);
    const uint8_t command = whisker::commands::kCmdReportRate;
    std::vector<double> samples;
    HandOver result;
    result.rounds = rounds;
    for (int round = 0; round < rounds; ++round) {
        std::this_thread::sleep_for(milliseconds(10 + (round * 7) % 21));
        if (probe.State() == 'S') {
            ++result.posted_while_asleep;
        }
        const int before = world.Writes().Count(command);
        const Clock::time_point posted = Clock::now();
        world.Session().PostDeviceJob(whisker::session::kJobWriteReportRate);
        const std::optional<Clock::time_point> written =
            world.Writes().WaitForWrite(command, before, milliseconds(5000));
        if (!written) {
            throw std::runtime_error("round " + std::to_string(round + 1) +
                                     ": the report-rate frame was not written within 5 s");
        }
        if (!world.Session().WaitIdle(5000)) {
            throw std::runtime_error("round " + std::to_string(round + 1) +
                                     ": the report-rate job did not end within 5 s");
        }
        samples.push_back(Ms(*written - posted));
    }
    result.ms = Summarise(samples);
    return result;
}

struct IdleCost {
    double process_cpu_ms_per_10s = 0;
    double worker_cpu_ms_per_10s = 0;
    double voluntary_per_s = 0;
    double involuntary_per_s = 0;
};

// The main thread sleeps through the window, so the process's CPU time is the worker's
// plus the main thread's one wake-up and its reading of the counters.
IdleCost MeasureIdle(pid_t worker, int seconds) {
    const ThreadProbe probe(worker);
    std::this_thread::sleep_for(milliseconds(1000));  // lets whatever the set-up left end
    const ThreadUsage before = probe.Usage();
    const std::chrono::nanoseconds processBefore = ProcessCpuTime();
    const Clock::time_point start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const ThreadUsage after = probe.Usage();
    const std::chrono::nanoseconds processAfter = ProcessCpuTime();
    IdleCost cost;
    cost.process_cpu_ms_per_10s = Ms(processAfter - processBefore) * 10.0 / elapsed;
    cost.worker_cpu_ms_per_10s = Ms(after.cpu - before.cpu) * 10.0 / elapsed;
    cost.voluntary_per_s =
        static_cast<double>(after.voluntary_switches - before.voluntary_switches) / elapsed;
    cost.involuntary_per_s =
        static_cast<double>(after.involuntary_switches - before.involuntary_switches) / elapsed;
    return cost;
}

// The program's first job on the calling thread, the worker not started, as the command
// line runs its jobs.
void ReadWithoutWorker(BenchWorld& world) {
    world.Session().RunJob(whisker::session::kJobInitialRead);
    if (!world.Session().State().device_present) {
        throw std::runtime_error("the initial read without the worker found no simulated mouse");
    }
}

// For reference: the report-rate job run on the calling thread, from its start to its
// frame being written. The hand-over adds to this only the worker's wake-up.
Spread MeasureJobWithoutHandOver(int rounds) {
    BenchWorld world(WorldOptions{});
    ReadWithoutWorker(world);
    const uint8_t command = whisker::commands::kCmdReportRate;
    std::vector<double> samples;
    for (int round = 0; round < rounds; ++round) {
        const int before = world.Writes().Count(command);
        const Clock::time_point start = Clock::now();
        world.Session().RunJob(whisker::session::kJobWriteReportRate);
        const std::optional<Clock::time_point> written =
            world.Writes().WaitForWrite(command, before, milliseconds(0));
        if (!written) {
            throw std::runtime_error("the report-rate job on the calling thread wrote no frame (round " +
                                     std::to_string(round + 1) + ")");
        }
        samples.push_back(Ms(*written - start));
    }
    return Summarise(samples);
}

// Job 5 on the calling thread.
Spread MeasureProfileWrite(int latencyMs, int runs) {
    BenchWorld world(WorldOptions{});
    ReadWithoutWorker(world);
    world.SetLatency(latencyMs);
    std::vector<double> samples;
    for (int run = 0; run <= runs; ++run) {
        const Clock::time_point start = Clock::now();
        const whisker::session::JobResult result = world.Session().RunJob(whisker::session::kJobWriteProfile);
        const Clock::time_point end = Clock::now();
        if (!result.Succeeded()) {
            throw std::runtime_error("whole-profile write with " + std::to_string(latencyMs) +
                                     " ms per report failed at run " + std::to_string(run));
        }
        if (run > 0) {  // run 0 warms the store's caches up
            samples.push_back(Ms(end - start));
        }
    }
    return Summarise(samples);
}

// A connected mouse: its idle cost first, while nothing has been posted since the first
// job, then the hand-over rounds.
struct ConnectedFigures {
    std::string label;
    IdleCost idle;
    HandOver hand_over;
};

ConnectedFigures MeasureConnected(const WorldOptions& setup, const Options& options) {
    BenchWorld world(setup);
    const pid_t worker = world.StartWorker();
    if (!world.Session().State().device_present) {
        throw std::runtime_error("the initial read found no simulated mouse");
    }
    ConnectedFigures figures;
    figures.label = world.ConnectedDevice();
    if (setup.idle_wait == IdleWait::kInSlices) {
        figures.label += ", reads in slices";
    }
    figures.idle = MeasureIdle(worker, options.idle_seconds);
    figures.hand_over = MeasureHandOver(world, worker, options.rounds);
    return figures;
}

IdleCost MeasureWithoutDevice(const Options& options) {
    BenchWorld world(WorldOptions{IdleWait::kOnSignal, Plugged::kNone});
    const pid_t worker = world.StartWorker();
    if (world.Session().State().device_present) {
        throw std::runtime_error("every simulated device was unplugged, yet the session found a mouse");
    }
    return MeasureIdle(worker, options.idle_seconds);
}

void PrintHandOverRow(const ConnectedFigures& f) {
    const HandOver& h = f.hand_over;
    std::printf("  %-42s %7.3f %7.3f %7.3f %7.3f %7.3f   %d/%d\n", f.label.c_str(), h.ms.median, h.ms.p90,
                h.ms.p99, h.ms.max, h.ms.mean, h.posted_while_asleep, h.rounds);
}

void PrintIdleRow(const std::string& label, const IdleCost& c) {
    std::printf("  %-42s %11.2f %11.2f %11.2f %11.2f\n", label.c_str(), c.process_cpu_ms_per_10s,
                c.worker_cpu_ms_per_10s, c.voluntary_per_s, c.involuntary_per_s);
}

void PrintWriteRow(const char* label, const Spread& s) {
    std::printf("  %-42s %7.3f %7.3f %7.3f %7.3f\n", label, s.median, s.p90, s.max, s.mean);
}

int Run(const Options& options) {
#ifdef NDEBUG
    const char* build = "optimised build";
#else
    const char* build = "debug build: figures not comparable with a release build";
#endif
    std::printf("session_bench: the device worker over the simulator; %u CPUs, %s\n\n",
                std::thread::hardware_concurrency(), build);
    std::fflush(stdout);

    std::vector<WorldOptions> setups = {{IdleWait::kOnSignal, Plugged::kAll}};
    if (options.receiver) {
        setups.push_back({IdleWait::kOnSignal, Plugged::kReceiversOnly});
    }
    if (options.sliced_wait) {
        setups.push_back({IdleWait::kInSlices, Plugged::kAll});
    }
    std::vector<ConnectedFigures> connected;
    for (const WorldOptions& setup : setups) {
        connected.push_back(MeasureConnected(setup, options));
    }
    const IdleCost unplugged = MeasureWithoutDevice(options);
    const Spread direct = MeasureJobWithoutHandOver(options.rounds);
    const Spread profileSlow = MeasureProfileWrite(1, options.profile_writes);
    const Spread profileFast = MeasureProfileWrite(0, options.profile_writes * 4);

    std::printf(
        "post a job -> report written, ms               median     p90     p99     max    mean   "
        "posts finding the worker asleep\n");
    for (const ConnectedFigures& f : connected) {
        PrintHandOverRow(f);
    }
    std::printf("  %-42s %7.3f %7.3f %7.3f %7.3f %7.3f\n", "for reference: the job without a hand-over",
                direct.median, direct.p90, direct.p99, direct.max, direct.mean);
    std::printf("  goal: median <= 5 ms, p99 <= 10 ms\n\n");

    std::printf(
        "idle, %2d s window                            process CPU  worker CPU   voluntary involuntary\n",
        options.idle_seconds);
    std::printf(
        "                                             ms per 10 s ms per 10 s  switches/s  switches/s\n");
    for (const ConnectedFigures& f : connected) {
        PrintIdleRow(f.label, f.idle);
    }
    PrintIdleRow("no device", unplugged);
    std::printf("  goal: <= 20 ms CPU per 10 s with a mouse connected; no wake-ups while idle\n\n");

    std::printf("whole-profile write (job 5), %-3d runs, ms       median     p90     max    mean\n",
                options.profile_writes);
    PrintWriteRow("1 ms per report", profileSlow);
    PrintWriteRow("no latency (4 times the runs)", profileFast);
    return 0;
}

bool ParseCount(const char* text, int& value) {
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 100000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

bool ParseArguments(int argc, char** argv, Options& options) {
    const std::pair<const char*, int*> counts[] = {{"--rounds", &options.rounds},
                                                   {"--idle-seconds", &options.idle_seconds},
                                                   {"--profile-writes", &options.profile_writes}};
    const std::pair<const char*, bool*> flags[] = {{"--receiver", &options.receiver},
                                                   {"--sliced-wait", &options.sliced_wait}};
    for (int i = 1; i < argc; ++i) {
        const auto named = [&](const auto& option) { return std::strcmp(argv[i], option.first) == 0; };
        const auto* count = std::find_if(std::begin(counts), std::end(counts), named);
        const auto* flag = std::find_if(std::begin(flags), std::end(flags), named);
        if (count != std::end(counts)) {
            if (i + 1 >= argc || !ParseCount(argv[++i], *count->second)) {
                return false;
            }
        } else if (flag != std::end(flags)) {
            *flag->second = true;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseArguments(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: session_bench [--rounds N] [--idle-seconds N] [--profile-writes N] "
                     "[--receiver] [--sliced-wait]\n");
        return 2;
    }
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "session_bench: %s\n", error.what());
        return 1;
    }
}
