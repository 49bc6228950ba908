/*
 * Implements the storage test fixture and RawDatabase, a second SQLite connection that inspects or
 * alters a database file apart from the store.
 */
#include "StoreFixture.h"

#include <sqlite3.h>

#include "platform/Folders.h"

namespace whisker::test {

StoreFixture::StoreFixture() {
    // The store's files live under DataFolder()/db/, which must exist before OpenStore is called.
    platform::CreateFolderTree(DataFolder() + "db");
}

void StoreFixture::OpenStore(const std::string& stem) {
    // A failing ASSERT_TRUE here returns only from this helper.
    ASSERT_TRUE(store_.OpenProductDatabase(DataFolder(), stem));
}

RawDatabase::RawDatabase(const std::string& path) {
    // There is no create flag, so a missing file fails instead of producing an empty database.
    if (sqlite3_open_v2(path.c_str(), &handle_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << path;
    }
    // Waits up to 2000 ms whenever the store's own connection holds a lock.
    sqlite3_busy_timeout(handle_, 2000);
}

RawDatabase::~RawDatabase() {
    sqlite3_close_v2(handle_);
}

std::vector<std::string> RawDatabase::Rows(const std::string& sql) {
    std::vector<std::string> rows;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(handle_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(handle_);
        return rows;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            // A NULL column yields "NULL" and an empty text yields nothing between the bars, as in
            // "1|Gaming|0||0".
            row += (i > 0 ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

std::string RawDatabase::Single(const std::string& sql) {
    const std::vector<std::string> rows = Rows(sql);
    // Returns an empty string when the query gives no row.
    return rows.empty() ? std::string() : rows.front();
}

void RawDatabase::Exec(const std::string& sql) {
    char* error = nullptr;
    // sqlite3_exec runs every statement in the text; the error text it allocates is released
    // below.
    if (sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << (error ? error : "");
    }
    sqlite3_free(error);
}

}  // namespace whisker::test
