// Whole-process start-up measurement of graphical programs on an X display: the time from
// exec to the first top-level window being mapped, the peak resident memory of the process,
// and what the process costs while it sits idle afterwards.
//
//   startup_probe [--runs N] [--warmup N] [--idle-seconds S] [--settle-ms MS]
//                 --program NAME:END COMMAND [ARGS...] [--program NAME:END COMMAND [ARGS...]]...
//
// END says how a run ends: `quit` runs "COMMAND --quit" (the program's own way to end a
// running instance), `term` sends SIGTERM. `startup_probe COMMAND [ARGS...]` is one program
// ended with `quit`.
//
// The programs take turns: round 1 runs each program once, in the order given, then round 2,
// and so on, so that a change of machine load falls on all of them alike. The first `--warmup`
// rounds are discarded. Each run starts COMMAND, waits for its first MapNotify on the root
// window, then (unless --idle-seconds is 0) lets it settle for --settle-ms and samples its
// idle cost over --idle-seconds: the utime+stime of the process (/proc/PID/stat, in clock
// ticks), the run time the scheduler gives its threads (/proc/PID/task/*/schedstat, in
// nanoseconds) and the voluntary and involuntary context switches of its threads
// (/proc/PID/task/*/status), which count its wake-ups. Then the run ends and the peak RSS
// comes from the kernel (wait4). Prints every run, then the medians and a table of the first
// program's figures against Whisker's goals, beside the second program's and their ratios when
// there is a second program. The display must not run anything else that maps windows.
#include <X11/Xlib.h>
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

enum class EndBy { Quit, Term };

struct Program {
    std::string name;
    EndBy end = EndBy::Quit;
    std::vector<std::string> command;
};

struct Run {
    double msToMap = -1;
    long peakRssKb = -1;
    bool idleMeasured = false;
    double idleCpuMs = -1;      // utime+stime, clock-tick resolution
    double idleRunTimeMs = -1;  // scheduler run time of the threads, nanosecond resolution
    long idleWakeUps = -1;      // voluntary + involuntary context switches of the threads
    int threads = 0;
    std::string wokenThreads;  // "name xN, ..." for the threads that woke while idle
};

struct Options {
    int runs = 7;
    int warmup = 1;
    int idleSeconds = 10;
    int settleMs = 1000;
};

pid_t Spawn(const std::vector<std::string>& command) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the first top-level window mapped after `start`; -1 on timeout.
double WaitForMap(Display* display, Clock::time_point start, int timeoutMs) {
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    while (true) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && !event.xmap.override_redirect) {
                return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            }
        }
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if (waited > timeoutMs)
            return -1;
        poll(&fd, 1, 20);
    }
}

std::string ReadText(const std::string& path) {
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the process has used so far; per thread where the kernel keeps it per thread.
struct Sample {
    bool valid = false;
    long long cpuTicks = 0;                       // utime + stime of the whole process
    std::map<long, long long> runTimeNsByThread;  // schedstat, first field
    std::map<long, long long> switchesByThread;   // voluntary + involuntary
    std::map<long, std::string> nameByThread;
};

// utime and stime are fields 14 and 15 of /proc/PID/stat; the command name (field 2) may hold
// spaces and parentheses, so counting starts after its closing parenthesis.
bool ReadProcessTicks(pid_t pid, long long& ticks) {
    const std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    long long utime = 0;
    long long stime = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number == 14)
            utime = std::atoll(field.c_str());
        if (number == 15)
            stime = std::atoll(field.c_str());
    }
    if (!fields)
        return false;
    ticks = utime + stime;
    return true;
}

long long StatusValue(const std::string& status, const char* key) {
    const std::size_t at = status.find(key);
    return at == std::string::npos ? 0 : std::atoll(status.c_str() + at + std::strlen(key));
}

Sample TakeSample(pid_t pid) {
    Sample sample;
    if (!ReadProcessTicks(pid, sample.cpuTicks))
        return sample;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (!directory)
        return sample;
    while (const dirent* entry = readdir(directory)) {
        const long tid = std::atol(entry->d_name);
        if (tid <= 0)
            continue;
        const std::string base = tasks + "/" + entry->d_name;
        const std::string status = ReadText(base + "/status");
        if (status.empty())
            continue;  // the thread ended meanwhile
        sample.switchesByThread[tid] = StatusValue(status, "voluntary_ctxt_switches:") +
                                       StatusValue(status, "nonvoluntary_ctxt_switches:");
        sample.runTimeNsByThread[tid] = std::atoll(ReadText(base + "/schedstat").c_str());
        const std::size_t name = status.find("Name:\t");
        if (name != std::string::npos)
            sample.nameByThread[tid] = status.substr(name + 6, status.find('\n', name) - name - 6);
    }
    closedir(directory);
    sample.valid = true;
    return sample;
}

// Growth per thread between two samples: a thread that started in between counts from zero,
// one that ended in between drops out (the kernel keeps no per-thread figure for it).
long long Growth(const std::map<long, long long>& before, const std::map<long, long long>& after) {
    long long total = 0;
    for (const auto& [tid, value] : after) {
        const auto earlier = before.find(tid);
        total += value - (earlier == before.end() ? 0 : earlier->second);
    }
    return total;
}

void MeasureIdle(pid_t pid, const Options& options, Run& run) {
    std::this_thread::sleep_for(std::chrono::milliseconds(options.settleMs));
    const Sample before = TakeSample(pid);
    std::this_thread::sleep_for(std::chrono::seconds(options.idleSeconds));
    const Sample after = TakeSample(pid);
    if (!before.valid || !after.valid)
        return;
    run.idleMeasured = true;
    run.idleCpuMs = static_cast<double>(after.cpuTicks - before.cpuTicks) * 1000.0 /
                    static_cast<double>(sysconf(_SC_CLK_TCK));
    run.idleRunTimeMs = static_cast<double>(Growth(before.runTimeNsByThread, after.runTimeNsByThread)) / 1e6;
    run.idleWakeUps = Growth(before.switchesByThread, after.switchesByThread);
    run.threads = static_cast<int>(after.switchesByThread.size());
    for (const auto& [tid, switches] : after.switchesByThread) {
        const auto earlier = before.switchesByThread.find(tid);
        const long long woke = switches - (earlier == before.switchesByThread.end() ? 0 : earlier->second);
        if (woke > 0) {
            const auto named = after.nameByThread.find(tid);
            const std::string name = named == after.nameByThread.end() ? std::to_string(tid) : named->second;
            run.wokenThreads += (run.wokenThreads.empty() ? "" : ", ") + name + " x" + std::to_string(woke);
        }
    }
}

// Collects the child; SIGKILL when it has not ended within `graceMs`. -1 when it could not be
// collected at all.
long Collect(pid_t pid, int graceMs) {
    int status = 0;
    rusage usage{};
    for (int waited = 0; waited < graceMs; waited += 50) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            return usage.ru_maxrss;
        usleep(50 * 1000);
    }
    std::fprintf(stderr, "startup_probe: pid %d did not end, killed\n", static_cast<int>(pid));
    kill(pid, SIGKILL);
    return wait4(pid, &status, 0, &usage) == pid ? usage.ru_maxrss : -1;
}

Run MeasureOnce(Display* display, const Program& program, const Options& options) {
    Run run;
    XSync(display, True);  // drop anything left over
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(program.command);
    if (pid < 0)
        return run;
    run.msToMap = WaitForMap(display, start, 20000);
    if (run.msToMap >= 0 && options.idleSeconds > 0)
        MeasureIdle(pid, options, run);

    if (program.end == EndBy::Quit) {
        const pid_t quitter = Spawn({program.command.front(), "--quit"});
        int status = 0;
        if (quitter > 0)
            waitpid(quitter, &status, 0);
    } else {
        kill(pid, SIGTERM);
    }
    run.peakRssKb = Collect(pid, 5000);
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Medians {
    double msToMap = -1;
    double peakRssMb = -1;
    double idleCpuMs = -1;
    double idleRunTimeMs = -1;
    double idleWakeUps = -1;
};

Medians MediansOf(const std::vector<Run>& runs) {
    std::vector<double> times, memory, cpu, runTime, wakeUps;
    for (const Run& run : runs) {
        times.push_back(run.msToMap);
        memory.push_back(static_cast<double>(run.peakRssKb) / 1024.0);
        if (run.idleMeasured) {
            cpu.push_back(run.idleCpuMs);
            runTime.push_back(run.idleRunTimeMs);
            wakeUps.push_back(static_cast<double>(run.idleWakeUps));
        }
    }
    return {Median(times), Median(memory), Median(cpu), Median(runTime), Median(wakeUps)};
}

void PrintRun(const Program& program, int number, const Run& run, int idleSeconds) {
    std::printf("%-8s run %d: %7.1f ms to the first window, peak RSS %6.1f MB", program.name.c_str(), number,
                run.msToMap, static_cast<double>(run.peakRssKb) / 1024.0);
    if (run.idleMeasured) {
        std::printf("; idle %d s: CPU %.0f ms (run time %.1f ms), %ld wake-ups, %d threads", idleSeconds,
                    run.idleCpuMs, run.idleRunTimeMs, run.idleWakeUps, run.threads);
        if (!run.wokenThreads.empty())
            std::printf(" (%s)", run.wokenThreads.c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
}

std::string Figure(double value, int decimals) {
    if (value < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string Ratio(double mine, double theirs) {
    return mine < 0 || theirs <= 0 ? "-" : Figure(mine / theirs, 2);
}

std::string Verdict(const std::string& goal, bool known, bool met) {
    return known ? goal + (met ? " (met)" : " (MISSED)") : goal;
}

void PrintRow(const std::string& label, const std::string& mine, const std::string& theirs,
              const std::string& ratio, const std::string& goal) {
    std::printf("%-36s %10s %10s %13s  %s\n", label.c_str(), mine.c_str(), theirs.c_str(), ratio.c_str(),
                goal.c_str());
}

// The medians of the first program beside those of the second (when there is one), with
// Whisker's goals: at most a fifth of the time to the first window, at most half the peak
// memory, at most 20 ms of CPU per 10 s while idle.
void PrintTable(const std::vector<Program>& programs, const std::vector<Medians>& medians, int idleSeconds) {
    const Medians& a = medians[0];
    const Medians none;
    const bool compared = medians.size() >= 2;
    const Medians& b = compared ? medians[1] : none;
    std::printf("\n");
    PrintRow("median", programs[0].name, compared ? programs[1].name : "",
             compared ? programs[0].name + "/" + programs[1].name : "", "goal");
    const bool timesKnown = a.msToMap >= 0 && b.msToMap > 0;
    PrintRow("exec to first window (ms)", Figure(a.msToMap, 1), Figure(b.msToMap, 1),
             Ratio(a.msToMap, b.msToMap),
             Verdict("ratio <= 0.20", timesKnown, timesKnown && a.msToMap <= b.msToMap / 5));
    const bool memoryKnown = a.peakRssMb >= 0 && b.peakRssMb > 0;
    PrintRow("peak RSS (MB)", Figure(a.peakRssMb, 1), Figure(b.peakRssMb, 1), Ratio(a.peakRssMb, b.peakRssMb),
             Verdict("ratio <= 0.50", memoryKnown, memoryKnown && a.peakRssMb <= b.peakRssMb / 2));
    if (idleSeconds <= 0)
        return;
    const auto per10s = [&](double value) { return value < 0 ? value : value * 10.0 / idleSeconds; };
    const double cpu = per10s(a.idleCpuMs);
    PrintRow("idle CPU per 10 s, utime+stime (ms)", Figure(cpu, 0), Figure(per10s(b.idleCpuMs), 0),
             Ratio(a.idleCpuMs, b.idleCpuMs), Verdict("<= 20 ms", cpu >= 0, cpu >= 0 && cpu <= 20));
    const double runTime = per10s(a.idleRunTimeMs);
    PrintRow("idle CPU per 10 s, run time (ms)", Figure(runTime, 1), Figure(per10s(b.idleRunTimeMs), 1),
             Ratio(a.idleRunTimeMs, b.idleRunTimeMs),
             Verdict("<= 20 ms", runTime >= 0, runTime >= 0 && runTime <= 20));
    PrintRow("idle wake-ups per 10 s", Figure(per10s(a.idleWakeUps), 0), Figure(per10s(b.idleWakeUps), 0),
             Ratio(a.idleWakeUps, b.idleWakeUps), "");
}

bool ParseProgram(const char* argument, Program& program) {
    const char* colon = std::strrchr(argument, ':');
    if (!colon || colon == argument)
        return false;
    program.name.assign(argument, colon);
    if (std::strcmp(colon + 1, "quit") == 0) {
        program.end = EndBy::Quit;
    } else if (std::strcmp(colon + 1, "term") == 0) {
        program.end = EndBy::Term;
    } else {
        return false;
    }
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: startup_probe [--runs N] [--warmup N] [--idle-seconds S] [--settle-ms MS]\n"
                 "         --program NAME:quit|term COMMAND [ARGS...] [--program ...]...\n"
                 "   or: startup_probe [OPTIONS] COMMAND [ARGS...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int first = 1;
    for (; first < argc; ++first) {
        const bool hasValue = first + 1 < argc;
        if (std::strcmp(argv[first], "--runs") == 0 && hasValue) {
            options.runs = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--warmup") == 0 && hasValue) {
            options.warmup = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--idle-seconds") == 0 && hasValue) {
            options.idleSeconds = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--settle-ms") == 0 && hasValue) {
            options.settleMs = std::atoi(argv[++first]);
        } else {
            break;
        }
    }
    std::vector<Program> programs;
    if (first < argc && std::strcmp(argv[first], "--program") != 0) {
        Program program;
        program.name = "program";
        program.command.assign(argv + first, argv + argc);
        programs.push_back(program);
        first = argc;
    }
    while (first < argc) {
        Program program;
        if (first + 2 >= argc || std::strcmp(argv[first], "--program") != 0 ||
            !ParseProgram(argv[first + 1], program))
            return Usage();
        for (first += 2; first < argc && std::strcmp(argv[first], "--program") != 0; ++first)
            program.command.push_back(argv[first]);
        programs.push_back(program);
    }
    if (programs.empty() || options.runs < 1 || options.warmup < 0 || options.idleSeconds < 0 ||
        options.settleMs < 0)
        return Usage();

    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    for (int round = 0; round < options.warmup; ++round) {
        for (const Program& program : programs)
            MeasureOnce(display, program, options);
    }
    std::vector<std::vector<Run>> results(programs.size());
    for (int round = 0; round < options.runs; ++round) {
        for (std::size_t index = 0; index < programs.size(); ++index) {
            const Run run = MeasureOnce(display, programs[index], options);
            PrintRun(programs[index], round + 1, run, options.idleSeconds);
            if (run.msToMap < 0 || run.peakRssKb < 0) {
                std::fprintf(stderr, "startup_probe: %s run %d failed\n", programs[index].name.c_str(),
                             round + 1);
                return 1;
            }
            results[index].push_back(run);
        }
    }
    XCloseDisplay(display);

    std::vector<Medians> medians;
    for (std::size_t index = 0; index < programs.size(); ++index) {
        medians.push_back(MediansOf(results[index]));
        const Medians& m = medians.back();
        std::printf("%-8s median of %d runs: %.1f ms to the first window, peak RSS %.1f MB",
                    programs[index].name.c_str(), options.runs, m.msToMap, m.peakRssMb);
        if (options.idleSeconds > 0) {
            std::printf("; idle %d s: CPU %.0f ms (run time %.1f ms), %.0f wake-ups", options.idleSeconds,
                        m.idleCpuMs, m.idleRunTimeMs, m.idleWakeUps);
        }
        std::printf("\n");
    }
    PrintTable(programs, medians, options.idleSeconds);
    return 0;
}
