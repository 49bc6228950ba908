// Test helper: one application start as far as single instance goes.
//
//   single_instance_probe <runtime folder> <application name> [show|quit]
//
// Prints its role on the first line. The primary listens, prints "show" for every show
// request and exits with 0 on a quit request. A secondary sends its request (show by
// default) and exits with 0 once it was acknowledged, 2 otherwise.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/SingleInstance.h"

using whisker::platform::InstanceRequest;
using whisker::platform::SingleInstance;

namespace {

void PrintLine(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// Declared before the SingleInstance in main, so it outlives the listener thread.
struct QuitSignal {
    std::mutex mutex;
    std::condition_variable raised;
    bool quit = false;
};

int RunPrimary(SingleInstance& instance, QuitSignal& signal) {
    const bool listening = instance.Listen([&signal](InstanceRequest request) {
        if (request == InstanceRequest::Show) {
            PrintLine("show");
            return;
        }
        std::lock_guard<std::mutex> lock(signal.mutex);
        signal.quit = true;
        signal.raised.notify_one();
    });
    if (!listening) {
        PrintLine("listen failed");
        return 1;
    }
    PrintLine("primary");
    // A test that lost track of us must not leave us running forever.
    std::unique_lock<std::mutex> lock(signal.mutex);
    return signal.raised.wait_for(lock, std::chrono::seconds(60), [&signal] { return signal.quit; }) ? 0 : 3;
}

int RunSecondary(SingleInstance& instance, const char* requestWord) {
    PrintLine("secondary");
    const InstanceRequest request =
        std::strcmp(requestWord, "quit") == 0 ? InstanceRequest::Quit : InstanceRequest::Show;
    return instance.Send(request) ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <runtime folder> <application name> [show|quit]\n", argv[0]);
        return 64;
    }
    QuitSignal quitSignal;
    SingleInstance instance(argv[2], argv[1]);
    switch (instance.Acquire()) {
        case SingleInstance::Role::Primary:
            return RunPrimary(instance, quitSignal);
        case SingleInstance::Role::Secondary:
            return RunSecondary(instance, argc > 3 ? argv[3] : "show");
        case SingleInstance::Role::Failed:
            break;
    }
    PrintLine("failed");
    return 1;
}
