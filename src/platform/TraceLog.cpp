#include "platform/TraceLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

namespace whisker {

namespace {

// One lock serialises configuration and output, so lines from different threads never
// interleave and sinks need no locking of their own.
struct TraceState {
    std::mutex mutex;
    TraceSink sink;
    bool configured = false;
};

TraceState& State() {
    static TraceState state;
    return state;
}

// "YYYY-MM-DD HH:MM:SS.mmm" in local time.
std::string Timestamp() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03ld", now.tv_nsec / 1000000L);
    return text;
}

TraceSink StreamSink(std::shared_ptr<FILE> stream) {
    return [stream = std::move(stream)](int, const std::string& line) {
        std::fprintf(stream.get(), "%s %s\n", Timestamp().c_str(), line.c_str());
        std::fflush(stream.get());
    };
}

TraceSink SinkFromEnvironment() {
    const char* target = std::getenv("WHISKER_TRACE");
    if (target == nullptr || target[0] == '\0') {
        return {};
    }
    if (std::strcmp(target, "stderr") == 0) {
        return StreamSink(std::shared_ptr<FILE>(stderr, [](FILE*) {}));
    }
    // "e": the trace file is not inherited by programs we start.
    FILE* file = std::fopen(target, "ae");
    if (file == nullptr) {
        return {};
    }
    return StreamSink(std::shared_ptr<FILE>(file, [](FILE* f) { std::fclose(f); }));
}

__attribute__((format(printf, 1, 0))) std::string FormatLine(const char* format, va_list arguments) {
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, arguments);
    line.resize(static_cast<std::size_t>(length));
    return line;
}

}  // namespace

void TraceLog(int level, const char* format, ...) {
    TraceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.configured) {
        state.sink = SinkFromEnvironment();
        state.configured = true;
    }
    if (!state.sink || format == nullptr) {
        return;  // discarding is the common case: do not even format
    }
    va_list arguments;
    va_start(arguments, format);
    try {
        state.sink(level, FormatLine(format, arguments));
    } catch (...) {
        // A trace line is never worth failing the caller for.
    }
    va_end(arguments);
}

void ConfigureTraceFromEnvironment() {
    TraceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = SinkFromEnvironment();
    state.configured = true;
}

void SetTraceSink(TraceSink sink) {
    TraceState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.sink = std::move(sink);
    state.configured = true;
}

}  // namespace whisker
