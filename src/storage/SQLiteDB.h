#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace whisker {

// Row callback of Execute, as sqlite3_exec calls it.
using SQLiteRowCallback = int (*)(void* argument, int columns, char** values, char** names);

class SQLiteStatement;

// One SQLite connection. Every method returns SQLite's own result codes (SQLITE_OK,
// SQLITE_ROW, SQLITE_DONE, ...) or a plain flag; nothing throws.
class SQLiteDB {
public:
    SQLiteDB() = default;
    virtual ~SQLiteDB();
    SQLiteDB(const SQLiteDB&) = delete;
    SQLiteDB& operator=(const SQLiteDB&) = delete;

    // Opens `path` (UTF-8) with sqlite3_open_v2 flags, closing any open connection first.
    // A successful open also sets the connection's durability and busy rules (see the .cpp).
    bool Open(const std::string& path, int flags);
    // False (and the connection stays) when SQLite refuses to close it.
    bool Close();
    bool IsOpen() const { return handle_ != nullptr; }

    // SQLITE_MISUSE without a connection or without text.
    int Execute(const char* sql, SQLiteRowCallback callback = nullptr, void* argument = nullptr);
    // Finalises whatever `statement` held, then prepares `sql` into it. A negative length
    // means the whole zero-terminated text.
    int Prepare(SQLiteStatement& statement, const char* sql, int length = -1);
    // Row id of the last insert on this connection; -1 without a connection.
    std::int64_t LastInsertId() const;
    // True while a BEGIN has not been ended on this connection.
    bool InTransaction() const;
    // Asks a running statement of another thread to stop (used at process exit).
    void Interrupt();

    // Told of every statement of the owner that failed, with SQLite's code. A failure
    // inside a transaction makes that transaction end in a rollback
    // (SQLiteAutoTransaction), so a multi-row write is never half kept.
    void NoteFailure(int code);
    bool FailedInTransaction() const { return failed_in_transaction_; }
    // Makes the open transaction end in a rollback, as a failed statement does.
    void MarkTransactionFailed();
    void ClearTransactionFailure() { failed_in_transaction_ = false; }
    // SQLite's text for the last failure on this connection ("" without one).
    std::string LastErrorText() const;

protected:
    sqlite3* Handle() const { return handle_; }
    // For owners that tell the user: called by NoteFailure.
    virtual void OnFailure(int code) { (void)code; }

private:
    sqlite3* handle_ = nullptr;
    bool failed_in_transaction_ = false;
};

}  // namespace whisker
