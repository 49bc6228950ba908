#pragma once

#include <string>

struct sqlite3_stmt;

namespace whisker {

// One prepared statement. Every operation on a statement that holds nothing returns
// SQLITE_MISUSE; column reads then give 0 or empty text. Texts are bound by copy, so
// the caller's string may go away before the step.
class SQLiteStatement {
public:
    SQLiteStatement() = default;
    virtual ~SQLiteStatement();
    SQLiteStatement(const SQLiteStatement&) = delete;
    SQLiteStatement& operator=(const SQLiteStatement&) = delete;

    // Indexes are 1-based for binds and 0-based for columns, as in SQLite.
    int BindInt(int index, int value);
    int BindText(int index, const std::string& utf8);
    int Step();
    int ColumnInt(int index) const;
    std::string ColumnText(int index) const;

    bool HoldsStatement() const { return handle_ != nullptr; }
    // 1 after construction, after finalising and whenever a step reports SQLITE_DONE.
    int ResetFlag() const { return reset_; }

private:
    friend class SQLiteDB;
    void Finalize();
    void Attach(sqlite3_stmt* handle);

    int reset_ = 1;
    sqlite3_stmt* handle_ = nullptr;
};

}  // namespace whisker
