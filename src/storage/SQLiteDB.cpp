#include "storage/SQLiteDB.h"

#include <sqlite3.h>

#include "storage/SQLiteStatement.h"

namespace whisker {

namespace {

// How long a statement waits for another process (a second front end on the same
// file) to release its lock before giving up with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 2000;

}  // namespace

SQLiteDB::~SQLiteDB() {
    if (handle_ != nullptr) {
        sqlite3_interrupt(handle_);
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

bool SQLiteDB::Open(const std::string& path, int flags) {
    if (handle_ != nullptr) {
        sqlite3_interrupt(handle_);
        // close_v2 never leaves the handle half-alive: should a statement still be
        // pending, SQLite finishes the close when it is finalised.
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
    sqlite3* opened = nullptr;
    if (sqlite3_open_v2(path.c_str(), &opened, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(opened);
        return false;
    }
    handle_ = opened;
    sqlite3_busy_timeout(handle_, kBusyTimeoutMs);
    // The default rollback journal keeps the file readable by every SQLite version;
    // FULL makes a committed transaction survive a power loss or system crash. Writes
    // that touch many rows run in one transaction so that this stays fast.
    Execute("PRAGMA synchronous = FULL; ");
    return true;
}

bool SQLiteDB::Close() {
    if (handle_ == nullptr) {
        return true;
    }
    if (sqlite3_close(handle_) != SQLITE_OK) {
        return false;
    }
    handle_ = nullptr;
    return true;
}

int SQLiteDB::Execute(const char* sql, SQLiteRowCallback callback, void* argument) {
    if (handle_ == nullptr || sql == nullptr) {
        return SQLITE_MISUSE;
    }
    return sqlite3_exec(handle_, sql, callback, argument, nullptr);
}

int SQLiteDB::Prepare(SQLiteStatement& statement, const char* sql, int length) {
    statement.Finalize();
    if (handle_ == nullptr || sql == nullptr) {
        return SQLITE_MISUSE;
    }
    sqlite3_stmt* prepared = nullptr;
    const int code = sqlite3_prepare_v2(handle_, sql, length, &prepared, nullptr);
    statement.Attach(prepared);
    return code;
}

std::int64_t SQLiteDB::LastInsertId() const {
    return handle_ == nullptr ? -1 : sqlite3_last_insert_rowid(handle_);
}

bool SQLiteDB::InTransaction() const {
    return handle_ != nullptr && sqlite3_get_autocommit(handle_) == 0;
}

void SQLiteDB::NoteFailure(int code) {
    MarkTransactionFailed();
    OnFailure(code);
}

void SQLiteDB::MarkTransactionFailed() {
    if (InTransaction()) {
        failed_in_transaction_ = true;
    }
}

std::string SQLiteDB::LastErrorText() const {
    return handle_ == nullptr ? std::string() : std::string(sqlite3_errmsg(handle_));
}

void SQLiteDB::Interrupt() {
    if (handle_ != nullptr) {
        sqlite3_interrupt(handle_);
    }
}

}  // namespace whisker
