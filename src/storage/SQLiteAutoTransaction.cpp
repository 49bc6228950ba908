#include "storage/SQLiteAutoTransaction.h"

#include <sqlite3.h>

#include "storage/SQLiteDB.h"

namespace whisker {

SQLiteAutoTransaction::SQLiteAutoTransaction(SQLiteDB* database) : database_(database) {
    Begin();
}

SQLiteAutoTransaction::~SQLiteAutoTransaction() {
    if (active_) {
        End();
    }
}

bool SQLiteAutoTransaction::Begin() {
    if (active_ || database_ == nullptr || !database_->IsOpen()) {
        return false;
    }
    if (database_->InTransaction()) {
        joined_ = true;
        return false;
    }
    if (database_->Execute("BEGIN") != SQLITE_OK) {
        return false;
    }
    active_ = true;
    return true;
}

bool SQLiteAutoTransaction::End() {
    if (joined_) {
        joined_ = false;
        return true;
    }
    if (!active_) {
        return false;
    }
    active_ = false;
    // A statement that failed inside the transaction may have made SQLite roll it back
    // already; then there is nothing left to end.
    if (!database_->InTransaction()) {
        return false;
    }
    if (database_->Execute("END") == SQLITE_OK) {
        return true;
    }
    // A commit that fails (disk full, I/O error) must not leave the connection inside an
    // open transaction that every later write would silently join.
    database_->Execute("ROLLBACK");
    return false;
}

}  // namespace whisker
