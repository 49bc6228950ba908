/*
 * Builds and compares the two worlds of ActionParityFixture. Each world is a temporary home plus a
 * simulator state file. It is set up by running whiskerctl in process, then changed either by one
 * more whiskerctl call or by a page model over a SessionHost. Capture dumps every .db file under
 * the data home to JSON and the simulated mice through "sim dump". ExpectSameWorld strips the
 * ignored columns, compares table by table and diffs the mice. HostPageServices runs each posted
 * job at once on the host's session.
 */
#include "ActionParityFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <sstream>

#include "commandline/Whiskerctl.h"
#include "platform/Folders.h"

namespace whisker::test {

namespace {

// Every table of the database at `path`: {table: [[column values as text], ...]}, rows
// sorted, columns in the table's order, each row prefixed by nothing but its values.
nlohmann::json DumpDatabase(const std::string& path) {
    // Returned empty when the open fails, so the comparison still has an object to work with.
    nlohmann::json tables = nlohmann::json::object();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
        // sqlite3_open_v2 can hand back a handle even when it fails, so it is closed here. Closing
        // a null handle does nothing.
        sqlite3_close(db);
        return tables;
    }
    std::vector<std::string> names;
    sqlite3_stmt* list = nullptr;
    // sqlite_master also lists SQLite's own sqlite_sequence table. ExpectSameWorld skips that
    // table later.
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name", -1, &list,
                       nullptr);
    while (sqlite3_step(list) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)));
    sqlite3_finalize(list);
    for (const std::string& name : names) {
        sqlite3_stmt* rows = nullptr;
        // The table name is double-quoted, so names that are SQL keywords or contain spaces still
        // work.
        const std::string sql = "SELECT * FROM \"" + name + "\"";
        sqlite3_prepare_v2(db, sql.c_str(), -1, &rows, nullptr);
        nlohmann::json table = nlohmann::json::object();
        std::vector<nlohmann::json> sorted;
        while (sqlite3_step(rows) == SQLITE_ROW) {
            nlohmann::json row = nlohmann::json::object();
            for (int c = 0; c < sqlite3_column_count(rows); ++c) {
                const unsigned char* text = sqlite3_column_text(rows, c);
                // Each value is read as text, keyed by column name. SQL NULL is stored as the
                // string NULL.
                row[sqlite3_column_name(rows, c)] = text ? reinterpret_cast<const char*>(text) : "NULL";
            }
            sorted.push_back(std::move(row));
        }
        sqlite3_finalize(rows);
        // Sorted, so rows inserted in a different order by the two front ends compare equal.
        std::sort(sorted.begin(), sorted.end());
        tables[name] = sorted;
    }
    sqlite3_close(db);
    return tables;
}

// The rows of `world` without the ignored columns.
nlohmann::json WithoutColumns(nlohmann::json store, const std::vector<std::string>& ignored) {
    // The store is {file: {table: [rows]}}, and each row is an object keyed by column name.
    for (auto& [file, tables] : store.items()) {
        for (auto& [table, rows] : tables.items()) {
            for (nlohmann::json& row : rows) {
                for (const std::string& column : ignored) {
                    // An ignored column is split at its first dot. For example,
                    // "t_macrorecord.record_id" removes record_id from every row of t_macrorecord
                    // only.
                    const auto dot = column.find('.');
                    if (column.substr(0, dot) == table)
                        row.erase(column.substr(dot + 1));
                }
            }
            // Sorted again, because removing a column can change the order of the rows.
            std::sort(rows.begin(), rows.end());
        }
    }
    return store;
}

}  // namespace

int HostPageServices::Ask(int /*titleText*/, int /*messageText*/, ui::AskButtons /*buttons*/) {
    // With the queue empty, every question is answered as accepted.
    if (answers.empty())
        return ui::kAnswerAccepted;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
}

uint64_t HostPageServices::Run(session::JobRequest request) {
    // The job runs to completion here. The returned id is the count of results so far: 1 for the
    // first job, 2 for the second, and so on.
    results.push_back(host_.Session().Execute(std::move(request)));
    return results.size();
}

struct ActionParityFixture::World {
    ScopedXdgHome home;
    ScopedTempDir dir;
    // Kept inside the world's temporary folder, so each world has its own simulated mice.
    std::string state = dir / "sim.json";
};

ActionParityFixture::ActionParityFixture() {
    // Set for the fixture's lifetime and cleared in the destructor, so every whiskerctl run and
    // host inside the test sees the same folder.
    platform::SetModuleFolderOverride(ShareDir());
}

ActionParityFixture::~ActionParityFixture() {
    platform::SetModuleFolderOverride(std::nullopt);
}

int ActionParityFixture::RunCli(World& world, Args args, std::string* err) {
    // Prepended, so every call in a world uses that world's state file.
    args.insert(args.begin(), "--simulate=" + world.state);
    std::ostringstream out;
    std::ostringstream errors;
    const int code = commandline::RunWhiskerctl(args, out, errors, false);
    if (err)
        *err = errors.str();
    return code;
}

void ActionParityFixture::RunSetup(World& world, const std::vector<Args>& setup) {
    for (const Args& step : setup) {
        std::string err;
        EXPECT_EQ(RunCli(world, step, &err), 0)
            << "set-up step " << ::testing::PrintToString(step) << ": " << err;
    }
}

ActionParityFixture::Snapshot ActionParityFixture::Capture(World& world) {
    Snapshot snapshot;
    snapshot.store = nlohmann::json::object();
    // Walks the whole data home, so every product database is dumped, whatever folder it lives in.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.home.DataHome())) {
        if (entry.is_regular_file() && entry.path().extension() == ".db") {
            // Keyed by the path relative to the home, so the two worlds' keys match although their
            // homes differ.
            const std::string relative =
                std::filesystem::relative(entry.path(), world.home.DataHome()).string();
            snapshot.store[relative] = DumpDatabase(entry.path().string());
        }
    }
    // Taken after the store: the dump reads the simulator's state only.
    std::ostringstream out;
    std::ostringstream err;
    const int code =
        commandline::RunWhiskerctl({"--simulate=" + world.state, "sim", "dump"}, out, err, false);
    EXPECT_EQ(code, 0) << err.str();
    // Parsed without exceptions: output that is not JSON becomes a discarded value, which then
    // shows up in the mouse comparison.
    snapshot.mouse = nlohmann::json::parse(out.str(), nullptr, false);
    return snapshot;
}

ActionParityFixture::Snapshot ActionParityFixture::ThroughCli(const std::vector<Args>& setup,
                                                              const Args& action) {
    World world;
    RunSetup(world, setup);
    std::string err;
    const int code = RunCli(world, action, &err);
    Snapshot snapshot = Capture(world);
    // Set after Capture, whose Snapshot starts with exit code 0 and no error text.
    snapshot.exit_code = code;
    snapshot.err = err;
    return snapshot;
}

ActionParityFixture::Snapshot ActionParityFixture::ThroughPage(
    const std::vector<Args>& setup, const std::function<void(HostPageServices&)>& action) {
    World world;
    RunSetup(world, setup);
    {
        // Called before the host is built, in every page-model world.
        host::SessionHost::PrepareProcess();
        host::HostOptions options;
        options.simulate = true;
        options.state_file = world.state;
        host::SessionHost host(options);
        // An initial read, done as the window does it before any page is shown.
        const session::JobResult read =
            host.Session().Execute(session::JobRequest::Of(session::kJobInitialRead));
        EXPECT_TRUE(read.Succeeded()) << read.Describe();
        HostPageServices services(host);
        action(services);
        for (const session::JobResult& result : services.results)
            EXPECT_TRUE(result.Succeeded()) << "job " << result.job << ": " << result.Describe();
    }  // the host writes the simulator's state as it goes
    // The host is destroyed at the closing brace, before Capture runs.
    return Capture(world);
}

namespace {

// The rows of `a` that `b` lacks (both sorted), at most a few, as text.
std::string MissingRows(const nlohmann::json& a, const nlohmann::json& b) {
    std::vector<nlohmann::json> missing;
    // set_difference requires both inputs sorted, which WithoutColumns ensures.
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(missing));
    std::string text;
    // At most 5 rows are printed. With 7 missing rows, for example, 5 are listed, then "... and 2
    // more".
    for (std::size_t i = 0; i < missing.size() && i < 5; ++i)
        text += "\n    " + missing[i].dump();
    if (missing.size() > 5)
        text += "\n    ... and " + std::to_string(missing.size() - 5) + " more";
    return text;
}

}  // namespace

void ActionParityFixture::ExpectSameWorld(const Snapshot& cli, const Snapshot& page,
                                          const std::vector<std::string>& ignoredColumns) {
    EXPECT_EQ(cli.exit_code, 0) << cli.err;
    const nlohmann::json cliStore = WithoutColumns(cli.store, ignoredColumns);
    const nlohmann::json pageStore = WithoutColumns(page.store, ignoredColumns);
    // Compares the number of database files. The loop below then names a file that only the
    // whiskerctl world has.
    EXPECT_EQ(cliStore.size(), pageStore.size()) << "the product databases differ";
    for (const auto& [file, tables] : cliStore.items()) {
        // This ASSERT returns from ExpectSameWorld only, skipping the remaining tables and the
        // mouse comparison.
        ASSERT_TRUE(pageStore.contains(file)) << file << " only through whiskerctl";
        for (const auto& [table, rows] : tables.items()) {
            // SQLite's counters of row ids say how many rows were ever inserted, not what is kept.
            if (table == "sqlite_sequence")
                continue;
            const nlohmann::json& other = pageStore[file][table];
            // Identical tables are skipped. Otherwise each direction's extra rows are listed in
            // one failure.
            if (rows == other)
                continue;
            ADD_FAILURE() << file << ", table " << table
                          << ": the worlds differ\n  only through whiskerctl:" << MissingRows(rows, other)
                          << "\n  only through the page model:" << MissingRows(other, rows);
        }
    }
    // The patch turning the whiskerctl mouse into the page-model mouse. It is empty exactly when
    // the two are equal.
    const nlohmann::json diff = nlohmann::json::diff(cli.mouse, page.mouse);
    EXPECT_TRUE(diff.empty()) << "the mice differ (whiskerctl -> page model): " << diff.dump();
}

}  // namespace whisker::test
