// Whole-process start-up measurement of the GUI on an X display: the time from exec to
// the first top-level window being mapped, and the peak resident memory of the process.
//
//   startup_probe [--runs N] [--warmup N] PROGRAM [ARGS...]
//
// Each run starts PROGRAM, waits for its first MapNotify on the root window, then asks it
// to end with "PROGRAM --quit" and collects its peak RSS from the kernel (wait4). Prints
// every run and the medians. The display must not run anything else that maps windows.
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    double msToMap = -1;
    long peakRssKb = -1;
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

Run MeasureOnce(Display* display, const std::vector<std::string>& command) {
    Run run;
    XSync(display, True);  // drop anything left over
    const Clock::time_point start = Clock::now();
    const pid_t pid = Spawn(command);
    if (pid < 0)
        return run;
    run.msToMap = WaitForMap(display, start, 20000);

    std::vector<std::string> quit = {command.front(), "--quit"};
    const pid_t quitter = Spawn(quit);
    int status = 0;
    waitpid(quitter, &status, 0);

    rusage usage{};
    for (int i = 0; i < 100; ++i) {
        if (wait4(pid, &status, WNOHANG, &usage) == pid) {
            run.peakRssKb = usage.ru_maxrss;
            return run;
        }
        usleep(50 * 1000);
    }
    kill(pid, SIGKILL);
    wait4(pid, &status, 0, &usage);
    run.peakRssKb = usage.ru_maxrss;
    return run;
}

double Median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    int warmup = 1;
    int first = 1;
    for (; first < argc; ++first) {
        if (std::strcmp(argv[first], "--runs") == 0 && first + 1 < argc) {
            runs = std::atoi(argv[++first]);
        } else if (std::strcmp(argv[first], "--warmup") == 0 && first + 1 < argc) {
            warmup = std::atoi(argv[++first]);
        } else {
            break;
        }
    }
    if (first >= argc || runs < 1) {
        std::fprintf(stderr, "usage: startup_probe [--runs N] [--warmup N] PROGRAM [ARGS...]\n");
        return 2;
    }
    const std::vector<std::string> command(argv + first, argv + argc);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "startup_probe: no X display\n");
        return 1;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    for (int i = 0; i < warmup; ++i)
        MeasureOnce(display, command);
    std::vector<double> times;
    std::vector<double> memory;
    for (int i = 0; i < runs; ++i) {
        const Run run = MeasureOnce(display, command);
        std::printf("run %d: %.1f ms to the first window, peak RSS %.1f MB\n", i + 1, run.msToMap,
                    run.peakRssKb / 1024.0);
        if (run.msToMap < 0 || run.peakRssKb < 0) {
            std::fprintf(stderr, "startup_probe: run %d failed\n", i + 1);
            return 1;
        }
        times.push_back(run.msToMap);
        memory.push_back(run.peakRssKb / 1024.0);
    }
    std::printf("median of %d runs: %.1f ms to the first window, peak RSS %.1f MB\n", runs, Median(times),
                Median(memory));
    XCloseDisplay(display);
    return 0;
}
