#include "storage/SettingsDatabase.h"

#include <sqlite3.h>

#include <algorithm>

#include "platform/Folders.h"
#include "platform/TraceLog.h"
#include "storage/BrokenFile.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/SQLiteStatement.h"
#include "storage/Schema.h"

namespace whisker {

namespace {

constexpr int kOpenExisting = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
constexpr int kOpenNew = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;

bool Succeeded(int code) {
    return code == SQLITE_OK || code == SQLITE_ROW || code == SQLITE_DONE;
}

bool IsDamage(int code) {
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

std::string DatabasePath(const std::string& dataFolder, const std::string& stem) {
    // An empty stem (no product selected) still names a file, "_data1.db", as it always
    // has; any other stem is made safe as one file-name component.
    const std::string name = stem.empty() ? stem : platform::SafeFileName(stem);
    return dataFolder + "db/" + name + "_data1.db";
}

void BindAll(SQLiteStatement& statement, SettingsDatabase::Params params) {
    int index = 1;
    for (const SettingsDatabase::Bound& bound : params) {
        if (bound.isText) {
            statement.BindText(index, bound.text);
        } else {
            statement.BindInt(index, bound.value);
        }
        ++index;
    }
}

// The file's health as SQLite's quick check sees it. Only a positive finding of damage
// counts: a busy or unreadable file is left alone.
enum class Health { Good, Damaged, Unknown };

// Failed store operations of this thread: the device worker and the UI thread each learn
// of their own.
thread_local uint64_t tFailures = 0;
thread_local std::string tLastFailure;
// The recent failures with their numbers: what a check reports is the first failure since
// it began (the cause), not the last (often only "not open" after it).
constexpr std::size_t kKeptFailures = 16;
thread_local std::vector<std::pair<uint64_t, std::string>> tRecentFailures;

void CountFailure(std::string text) {
    ++tFailures;
    TraceLog(2, "%s", text.c_str());
    // A repeat of the same failure is one entry: the many statements of a job that all
    // fail alike do not push the cause out.
    if (tRecentFailures.empty() || tRecentFailures.back().second != text) {
        if (tRecentFailures.size() == kKeptFailures) {
            tRecentFailures.erase(tRecentFailures.begin());
        }
        tRecentFailures.emplace_back(tFailures, text);
    }
    tLastFailure = std::move(text);
}

// The user's text for a failed statement: the file, the cause and what to do about it.
std::string FailureText(const std::string& path, int code, const std::string& detail) {
    const std::string file = "the settings database " + path;
    const std::string why = detail.empty() ? std::string() : " (" + detail + ")";
    switch (code & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return file + " is held by another program" + why +
                   "; close the other program or try again in a moment";
        case SQLITE_READONLY:
            return file + " cannot be written" + why + "; check the permissions of the file and its folder";
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return file + " cannot be opened" + why +
                   "; check that the file and its folder exist and are readable and writable";
        case SQLITE_FULL:
            return file + " could not be written: the disk is full; free some space and try again";
        case SQLITE_IOERR:
            return file + " could not be read or written" + why + "; check the disk";
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return file + " is damaged" + why + "; start Whisker again to keep it aside and begin a new one";
        case SQLITE_MISUSE:
            return path.empty() ? std::string("no settings database is open") : file + " is not open";
        default:
            return file + " failed" + why;
    }
}

// Tables an existing file must hold; a missing one is created again.
constexpr const char* kTables[] = {"t_configdata", "t_profile_data", "t_key_macro_data", "t_key_otherdata",
                                   "t_macro_data", "t_macrorecord",  "t_light_data",     "t_key_light_data"};

// `code` receives SQLite's code when the health is unknown.
Health CheckHealth(SQLiteDB& database, int* code) {
    SQLiteStatement check;
    const int prepared = database.Prepare(check, "PRAGMA quick_check");
    if (IsDamage(prepared)) {
        return Health::Damaged;
    }
    if (prepared != SQLITE_OK) {
        *code = prepared;
        return Health::Unknown;
    }
    const int stepped = check.Step();
    if (stepped == SQLITE_ROW) {
        return check.ColumnText(0) == "ok" ? Health::Good : Health::Damaged;
    }
    *code = stepped;
    return IsDamage(stepped) ? Health::Damaged : Health::Unknown;
}

}  // namespace

std::string DatabaseOpenReport::Notice() const {
    std::string notice;
    if (damaged && !brokenFileKeptAs.empty()) {
        notice =
            "the settings database was damaged and has been replaced by a new one; the damaged file "
            "is kept as " +
            brokenFileKeptAs;
    }
    if (!restoredTables.empty()) {
        std::string names;
        for (const std::string& t : restoredTables) {
            names += (names.empty() ? "" : ", ") + t;
        }
        notice += std::string(notice.empty() ? "" : "; ") + "the settings database lacked " + names +
                  ", which now holds the default values again";
    }
    return notice;
}

uint64_t SettingsDatabase::FailuresOnThisThread() {
    return tFailures;
}

std::string SettingsDatabase::LastFailureOnThisThread() {
    return tLastFailure;
}

std::string SettingsDatabase::FirstFailureOnThisThreadAfter(uint64_t count) {
    for (const auto& [number, text] : tRecentFailures) {
        if (number > count) {
            return text;
        }
    }
    return tLastFailure;
}

void SettingsDatabase::OnFailure(int code) {
    CountFailure(StatementError(code).Message());
}

Error SettingsDatabase::StatementError(int code) const {
    return Error(ErrorCode::kStore, FailureText(path_, code, LastErrorText()));
}

Status SettingsDatabase::Finish(SQLiteAutoTransaction& transaction, Status first) {
    if (!first) {
        transaction.Rollback();
        return first;
    }
    // A commit that failed was counted like any statement (SQLiteDB::NoteFailure).
    return transaction.End() ? Status() : Status(LastCountedError());
}

Error SettingsDatabase::LastCountedError() {
    return Error(ErrorCode::kStore, tLastFailure);
}

void SettingsDatabase::NoteRefusal(std::string text) {
    MarkTransactionFailed();
    CountFailure(std::move(text));
}

void SettingsDatabase::NoteOpenFailure(const std::string& path, const std::string& cause) {
    CountFailure("the settings database " + path + " cannot be opened (" + cause +
                 "); check that the file and its folder exist and are readable and writable");
}

bool SettingsDatabase::OpenProductDatabase(const std::string& dataFolder, const std::string& stem,
                                           DatabaseOpenReport* report) {
    DatabaseOpenReport local;
    const std::string path = DatabasePath(dataFolder, stem);
    bool result = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        // A connection to this very file is kept as it is; one to another product's
        // file is replaced.
        const bool sameFile = IsOpen() && path_ == path;
        path_ = path;
        if (platform::IsRegularFile(path_)) {
            result = sameFile || OpenExistingFile(path_, &local);
        } else if (platform::IsDirectory(path_)) {
            // Never replaced: it may hold something of the user's.
            local.failure = "the settings database " + path_ + " is a folder, not a file; move it away";
            CountFailure(local.failure);
        } else {
            result = CreateNewFile(path_);
            local.created = result;
        }
        if (!result && local.failure.empty()) {
            const std::string cause = IsOpen() ? LastErrorText() : std::string("no access");
            NoteOpenFailure(path_, cause.empty() ? std::string("no access") : cause);
            local.failure = tLastFailure;
        }
        if (!result && IsOpen()) {
            Close();
        }
        opened_ = result;
    }
    // Traced outside the store lock: the trace has a lock of its own.
    if (local.damaged && local.brokenFileKeptAs.empty()) {
        TraceLog(2, "settings database %s is damaged and could not be moved aside", path.c_str());
    } else if (local.damaged) {
        TraceLog(2, "settings database %s was damaged; kept as %s, starting a new one", path.c_str(),
                 local.brokenFileKeptAs.c_str());
    }
    if (report != nullptr) {
        *report = local;
    }
    return result;
}

bool SettingsDatabase::OpenExistingFile(const std::string& path, DatabaseOpenReport* report) {
    if (!Open(path, kOpenExisting)) {
        return false;
    }
    int code = SQLITE_OK;
    const Health health = CheckHealth(*this, &code);
    if (health == Health::Unknown) {
        // A file that cannot be read just now (another process holds it, or no read
        // access) is left as it is, and the open fails saying why.
        NoteFailure(code);
        report->failure = LastFailureOnThisThread();
        return false;
    }
    if (health == Health::Good) {
        const int tables = CountTables();
        if (tables < 0) {
            report->failure = LastFailureOnThisThread();
            return false;
        }
        if (tables != 0) {
            return RestoreMissingTables(report->restoredTables) && AddNewerTables();
        }
        // An empty file (a creation that never finished) gets the schema it lacks.
        report->created = true;
        return ApplySchema();
    }
    Close();
    report->damaged = true;
    report->brokenFileKeptAs = storage::MoveBrokenFileAside(path);
    if (report->brokenFileKeptAs.empty()) {
        return false;
    }
    report->created = CreateNewFile(path);
    return report->created;
}

bool SettingsDatabase::CreateNewFile(const std::string& path) {
    return Open(path, kOpenNew) && ApplySchema();
}

bool SettingsDatabase::ApplySchema() {
    // One transaction: a crash during creation leaves either no tables or all of them.
    SQLiteAutoTransaction transaction(this);
    std::size_t count = 0;
    const char* const* statements = schema::CreateStatements(&count);
    bool ok = true;
    for (std::size_t i = 0; i < count && ok; ++i) {
        const int code = Execute(statements[i]);
        if (code != SQLITE_OK) {
            NoteFailure(code);
            ok = false;
        }
    }
    return transaction.End() && ok;
}

bool SettingsDatabase::RestoreMissingTables(std::vector<std::string>& restored) {
    std::vector<std::string> missing;
    for (const char* table : kTables) {
        bool found = false;
        if (!RunQuery("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {std::string(table)},
                      [&found](const SQLiteStatement&) { found = true; })) {
            return true;  // unreadable just now: later operations say so
        }
        if (!found) {
            missing.emplace_back(table);
        }
    }
    if (missing.empty()) {
        return true;
    }
    SQLiteAutoTransaction transaction(this);
    bool ok = ApplySchema();
    if (std::find(missing.begin(), missing.end(), "t_configdata") != missing.end()) {
        std::vector<ProfileId> profiles;
        ok = RunQuery("SELECT profile FROM t_profile_data", {},
                      [&profiles](const SQLiteStatement& row) { profiles.push_back(row.ColumnInt(0)); }) &&
             ok;
        for (ProfileId p : profiles) {
            ok = InsertDefaultConfiguration(p) && ok;
        }
    }
    if (!transaction.End() || !ok) {
        return false;
    }
    TraceLog(2, "settings database %s lacked %d tables; created them again", path_.c_str(),
             static_cast<int>(missing.size()));
    restored = missing;
    return true;
}

bool SettingsDatabase::AddNewerTables() {
    bool found = false;
    if (!RunQuery("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 't_pending_write'", {},
                  [&found](const SQLiteStatement&) { found = true; })) {
        return true;  // unreadable just now: later operations say so
    }
    return found || RunCommand(schema::kCreatePendingWrites, {});
}

int SettingsDatabase::CountTables() {
    int tables = -1;
    const Status read = RunQuery("SELECT count(*) FROM sqlite_master WHERE type = 'table'", {},
                                 [&tables](const SQLiteStatement& row) { tables = row.ColumnInt(0); });
    return read ? tables : -1;
}

void SettingsDatabase::CloseProductDatabase() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsOpen()) {
        Close();
    }
    opened_ = false;
}

bool SettingsDatabase::IsOpened() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return opened_;
}

std::string SettingsDatabase::Path() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return path_;
}

int SettingsDatabase::CurrentDeviceType() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return currentDeviceType_;
}

void SettingsDatabase::SetCurrentDeviceType(int deviceType) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    currentDeviceType_ = deviceType;
}

Status SettingsDatabase::RunCommand(const char* sql, Params params) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteStatement statement;
    const int prepared = Prepare(statement, sql);
    if (prepared != SQLITE_OK) {
        NoteFailure(prepared);
        return StatementError(prepared);
    }
    BindAll(statement, params);
    const int code = statement.Step();
    if (!Succeeded(code)) {
        NoteFailure(code);
        return StatementError(code);
    }
    return {};
}

int SettingsDatabase::RunInsert(const char* sql, Params params) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!RunCommand(sql, params)) {
        return 0;
    }
    // Row ids of these tables stay far below 2^31; callers keep the low 32 bits.
    return static_cast<int>(LastInsertId());
}

Status SettingsDatabase::RunQuery(const char* sql, Params params, const RowReader& reader) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteStatement statement;
    const int prepared = Prepare(statement, sql);
    if (prepared != SQLITE_OK) {
        NoteFailure(prepared);
        return StatementError(prepared);
    }
    BindAll(statement, params);
    int code = statement.Step();
    while (code == SQLITE_ROW) {
        reader(statement);
        code = statement.Step();
    }
    if (code != SQLITE_DONE) {
        NoteFailure(code);
        return StatementError(code);
    }
    return {};
}

Status SettingsDatabase::MarkPendingWrite(int part) {
    return RunCommand("INSERT INTO t_pending_write (part) VALUES (?)", {part});
}

Status SettingsDatabase::ListPendingWrites(std::vector<int>& parts, int* last) {
    parts.clear();
    int newest = 0;
    Status read = RunQuery("SELECT part, max(pending_id) FROM t_pending_write GROUP BY part ORDER BY part",
                           {}, [&](const SQLiteStatement& row) {
                               parts.push_back(row.ColumnInt(0));
                               newest = std::max(newest, row.ColumnInt(1));
                           });
    if (last != nullptr) {
        *last = newest;
    }
    return read;
}

Status SettingsDatabase::ClearPendingWrites(const std::vector<int>& parts, int last) {
    StoreLock lock(*this);
    SQLiteAutoTransaction transaction(this);
    Status first;
    if (parts.empty()) {
        first = RunCommand("DELETE FROM t_pending_write WHERE pending_id <= ?", {last});
    }
    for (const int part : parts) {
        if (first) {
            first =
                RunCommand("DELETE FROM t_pending_write WHERE part = ? AND pending_id <= ?", {part, last});
        }
    }
    return Finish(transaction, first);
}

}  // namespace whisker
