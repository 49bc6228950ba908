#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "storage/SettingsDatabase.h"
#include "support/TestSupport.h"

namespace whisker::test {

// A data folder with its db/ folder and a store object of the test's own.
class StoreFixture : public ::testing::Test {
protected:
    StoreFixture();

    std::string DataFolder() const { return folder_.Path() + "/"; }
    std::string DatabaseFile(const std::string& stem = "mouse") const {
        return DataFolder() + "db/" + stem + "_data1.db";
    }
    // Opens the test product's database and fails the test when that does not work.
    void OpenStore(const std::string& stem = "mouse");

    ScopedTempDir folder_;
    SettingsDatabase store_;
};

// Direct access to a database file, independent of the store, for checking what it holds.
class RawDatabase {
public:
    explicit RawDatabase(const std::string& path);
    ~RawDatabase();
    RawDatabase(const RawDatabase&) = delete;
    RawDatabase& operator=(const RawDatabase&) = delete;

    // Every row of a query, each column as text ("NULL" for null), joined by '|'.
    std::vector<std::string> Rows(const std::string& sql);
    std::string Single(const std::string& sql);
    void Exec(const std::string& sql);

private:
    struct sqlite3* handle_ = nullptr;
};

}  // namespace whisker::test
