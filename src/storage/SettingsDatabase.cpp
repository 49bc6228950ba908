#include "storage/SettingsDatabase.h"

#include <sqlite3.h>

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

Health CheckHealth(SQLiteDB& database) {
    SQLiteStatement check;
    const int prepared = database.Prepare(check, "PRAGMA quick_check");
    if (IsDamage(prepared)) {
        return Health::Damaged;
    }
    if (prepared != SQLITE_OK) {
        return Health::Unknown;
    }
    const int code = check.Step();
    if (code == SQLITE_ROW) {
        return check.ColumnText(0) == "ok" ? Health::Good : Health::Damaged;
    }
    return IsDamage(code) ? Health::Damaged : Health::Unknown;
}

}  // namespace

SettingsDatabase& GetSettingsDatabase() {
    // Function-local statics are initialised once, thread-safely, and destroyed at exit,
    // which interrupts and closes the connection (~SQLiteDB).
    static SettingsDatabase database;
    return database;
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
        } else {
            result = CreateNewFile(path_);
            local.created = result;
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
    if (CheckHealth(*this) != Health::Damaged) {
        // A file that cannot be read just now (another process holds it) is kept open:
        // later operations wait for it or fail quietly.
        if (CountTables() != 0) {
            return true;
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
    for (std::size_t i = 0; i < count; ++i) {
        ok = Execute(statements[i]) == SQLITE_OK && ok;
    }
    return transaction.End() && ok;
}

int SettingsDatabase::CountTables() {
    int tables = -1;
    const bool read = RunQuery("SELECT count(*) FROM sqlite_master WHERE type = 'table'", {},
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

bool SettingsDatabase::RunCommand(const char* sql, Params params) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteStatement statement;
    Prepare(statement, sql);
    BindAll(statement, params);
    return Succeeded(statement.Step());
}

int SettingsDatabase::RunInsert(const char* sql, Params params) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!RunCommand(sql, params)) {
        return 0;
    }
    // Row ids of these tables stay far below 2^31; callers keep the low 32 bits.
    return static_cast<int>(LastInsertId());
}

bool SettingsDatabase::RunQuery(const char* sql, Params params, const RowReader& reader) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteStatement statement;
    Prepare(statement, sql);
    BindAll(statement, params);
    int code = statement.Step();
    while (code == SQLITE_ROW) {
        reader(statement);
        code = statement.Step();
    }
    return code == SQLITE_DONE;
}

}  // namespace whisker
