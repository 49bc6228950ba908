#pragma once

#include <functional>
#include <string>

// Diagnostic trace lines. By default they are discarded; WHISKER_TRACE=stderr sends them
// to the standard error stream and WHISKER_TRACE=<file> appends them to that file, each
// line starting with a local timestamp "YYYY-MM-DD HH:MM:SS.mmm". Safe to call from any
// thread; lines never interleave.
namespace whisker {

void TraceLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Reads WHISKER_TRACE and sets the sink accordingly (also done on the first trace line).
void ConfigureTraceFromEnvironment();

// Replaces the sink (WHISKER_TRACE is then no longer read on the first line); the sink
// receives each formatted line without timestamp or newline, one call at a time, and
// must not trace itself. An empty function discards the lines again.
using TraceSink = std::function<void(int level, const std::string& line)>;
void SetTraceSink(TraceSink sink);

}  // namespace whisker
