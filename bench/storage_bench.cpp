// Cost of the store's writes now that every commit waits for the disk. Multi-row writes
// run in one transaction; the "OneCommitEach" case shows what that saves.
//
// Run it on the file system the data folder lives on: set WHISKER_BENCH_DIR (default
// the system's temporary folder, which may be a RAM disk where syncs cost nothing).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "storage/SettingsDatabase.h"

namespace {

namespace fs = std::filesystem;

// A fresh database in its own folder, removed afterwards.
class BenchStore {
public:
    BenchStore() {
        const char* base = std::getenv("WHISKER_BENCH_DIR");
        folder_ = fs::path(base != nullptr ? base : fs::temp_directory_path().string()) /
                  ("whisker-bench-" + std::to_string(::getpid()));
        fs::create_directories(folder_ / "db");
        ok_ = store_.OpenProductDatabase(folder_.string() + "/", "bench");
    }
    ~BenchStore() {
        store_.CloseProductDatabase();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    whisker::SettingsDatabase& Store() { return store_; }
    bool Ok() const { return ok_; }

private:
    fs::path folder_;
    whisker::SettingsDatabase store_;
    bool ok_ = false;
};

std::vector<whisker::MacroEvent> Events(int macroId, int count) {
    std::vector<whisker::MacroEvent> events(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        events[static_cast<std::size_t>(i)].macro_id = macroId;
        events[static_cast<std::size_t>(i)].record_index = i;
        events[static_cast<std::size_t>(i)].desc = "Key A";
    }
    return events;
}

// A new profile: one row plus its 39 configuration rows, one commit.
void BM_AddProfile(benchmark::State& state) {
    BenchStore bench;
    if (!bench.Ok()) {
        state.SkipWithError("cannot open the database");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.Store().AddProfile("Profile", ""));
    }
}
BENCHMARK(BM_AddProfile)->Unit(benchmark::kMillisecond);

// One setting changed by the user: one row, one commit.
void BM_SetConfigValue(benchmark::State& state) {
    BenchStore bench;
    const whisker::ProfileId profile = bench.Store().AddProfile("Profile", "");
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            bench.Store().SetConfigValue(profile, "report_rate", std::to_string(++value % 8)));
    }
}
BENCHMARK(BM_SetConfigValue)->Unit(benchmark::kMillisecond);

// Saving an edited macro: its events replaced in one transaction.
void BM_ReplaceMacroEvents(benchmark::State& state) {
    BenchStore bench;
    const int macro = bench.Store().AddMacro("Macro");
    const std::vector<whisker::MacroEvent> events = Events(macro, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.Store().ReplaceMacroEvents(macro, events));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReplaceMacroEvents)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The same events with a commit per row, as the store would write them without the
// transaction.
void BM_MacroEventsOneCommitEach(benchmark::State& state) {
    BenchStore bench;
    const int macro = bench.Store().AddMacro("Macro");
    const std::vector<whisker::MacroEvent> events = Events(macro, static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (const whisker::MacroEvent& event : events) {
            benchmark::DoNotOptimize(bench.Store().AddMacroEvent(event));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MacroEventsOneCommitEach)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
