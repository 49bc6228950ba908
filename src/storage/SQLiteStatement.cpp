/*
 * Wraps one sqlite3_stmt. SQLiteDB::Prepare finalises the old handle and attaches the new one;
 * callers then bind, step and read columns, and the destructor finalises the handle. reset_ is 1
 * after attach, after finalise and when a step returns SQLITE_DONE. Any other step result,
 * including SQLITE_ROW and errors, sets it to 0.
 */
#include "storage/SQLiteStatement.h"

#include <sqlite3.h>

namespace whisker {

SQLiteStatement::~SQLiteStatement() {
    Finalize();
}

void SQLiteStatement::Finalize() {
    if (handle_ != nullptr) {
        sqlite3_finalize(handle_);
        handle_ = nullptr;
    }
    reset_ = 1;
}

void SQLiteStatement::Attach(sqlite3_stmt* handle) {
    handle_ = handle;
    reset_ = 1;
}

int SQLiteStatement::BindInt(int index, int value) {
    return handle_ == nullptr ? SQLITE_MISUSE : sqlite3_bind_int(handle_, index, value);
}

int SQLiteStatement::BindText(int index, const std::string& utf8) {
    if (handle_ == nullptr) {
        return SQLITE_MISUSE;
    }
    // The explicit byte length keeps embedded zero bytes, and SQLITE_TRANSIENT makes SQLite copy
    // the text before returning.
    return sqlite3_bind_text(handle_, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
}

int SQLiteStatement::Step() {
    if (handle_ == nullptr) {
        return SQLITE_MISUSE;
    }
    const int code = sqlite3_step(handle_);
    if (code == SQLITE_DONE) {
        reset_ = 1;
    } else {
        reset_ = 0;
    }
    return code;
}

int SQLiteStatement::ColumnInt(int index) const {
    return handle_ == nullptr ? 0 : sqlite3_column_int(handle_, index);
}

std::string SQLiteStatement::ColumnText(int index) const {
    if (handle_ == nullptr) {
        return {};
    }
    const unsigned char* text = sqlite3_column_text(handle_, index);
    // A NULL column and an empty text column both come back as an empty string.
    if (text == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(text),
                       static_cast<std::size_t>(sqlite3_column_bytes(handle_, index)));
}

}  // namespace whisker
