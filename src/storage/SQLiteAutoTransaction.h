#pragma once

namespace whisker {

class SQLiteDB;

// A transaction that ends itself. Construct it while holding the store lock, so that no
// statement of another thread lands inside it.
//
// When the connection is already inside a transaction (a store operation called from a
// caller that opened one), the object joins it: it issues neither BEGIN nor END and the
// outer transaction decides. A nested BEGIN would fail, and its END would commit the outer
// transaction half-way.
class SQLiteAutoTransaction {
public:
    explicit SQLiteAutoTransaction(SQLiteDB* database);
    virtual ~SQLiteAutoTransaction();
    SQLiteAutoTransaction(const SQLiteAutoTransaction&) = delete;
    SQLiteAutoTransaction& operator=(const SQLiteAutoTransaction&) = delete;

    // Only when not active: issues BEGIN IMMEDIATE (the write lock is taken at once, so a
    // second process waits at the start instead of failing half-way); true when it
    // succeeded. A BEGIN that fails is reported to the connection's NoteFailure.
    bool Begin();
    // Commits when this object began the transaction; true when the commit succeeded,
    // and true when the object joined an outer transaction (which then decides). When a
    // statement inside failed (SQLiteDB::NoteFailure), rolls everything back instead and
    // returns false: a multi-row write is kept whole or not at all.
    bool End();
    // Throws away what the transaction wrote (an outer one it joined is marked failed).
    void Rollback();
    bool IsActive() const { return active_; }

private:
    SQLiteDB* database_ = nullptr;
    bool active_ = false;
    bool joined_ = false;
};

}  // namespace whisker
