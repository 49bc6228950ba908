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
    const int code = database_->Execute("BEGIN IMMEDIATE");
    if (code != SQLITE_OK) {
        database_->NoteFailure(code);
        return false;
    }
    database_->ClearTransactionFailure();
    active_ = true;
    return true;
}

void SQLiteAutoTransaction::Rollback() {
    if (joined_) {
        database_->NoteFailure(SQLITE_ABORT);
        return;
    }
    if (!active_) {
        return;
    }
    active_ = false;
    if (database_->InTransaction()) {
        database_->Execute("ROLLBACK");
    }
    database_->ClearTransactionFailure();
}

bool SQLiteAutoTransaction::End() {
    if (joined_) {
        joined_ = false;
        return !database_->FailedInTransaction();
    }
    if (!active_) {
        return false;
    }
    active_ = false;
    // A statement that failed inside the transaction may have made SQLite roll it back
    // already; then there is nothing left to end.
    if (!database_->InTransaction()) {
        database_->ClearTransactionFailure();
        return false;
    }
    if (database_->FailedInTransaction()) {
        database_->Execute("ROLLBACK");
        database_->ClearTransactionFailure();
        return false;
    }
    const int code = database_->Execute("END");
    if (code == SQLITE_OK) {
        return true;
    }
    database_->NoteFailure(code);
    // A commit that fails (disk full, I/O error) must not leave the connection inside an
    // open transaction that every later write would silently join.
    database_->Execute("ROLLBACK");
    database_->ClearTransactionFailure();
    return false;
}

}  // namespace whisker
