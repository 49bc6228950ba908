// Profiles (t_profile_data) and their configuration keys (t_configdata).
#include <sqlite3.h>

#include <mutex>

#include "storage/SQLiteAutoTransaction.h"
#include "storage/SQLiteStatement.h"
#include "storage/Schema.h"
#include "storage/SettingsDatabase.h"

namespace whisker {

// The profile is inserted with status 0, so it never becomes active here; only SetActiveProfile
// changes that.
ProfileId SettingsDatabase::AddProfile(const std::string& name, const std::string& app) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The profile and its forty rows commit together: a crash never leaves a profile
    // without its keys, and one commit is far cheaper than forty.
    SQLiteAutoTransaction transaction(this);
    const ProfileId profile =
        RunInsert("INSERT INTO t_profile_data (name, status, app, type) VALUES (?, 0, ?, 0)", {name, app});
    // Default rows are inserted only for a real row id. A profile id of 0 means the insert gave
    // nothing.
    const bool rows = profile != 0 && InsertDefaultConfiguration(profile).Ok();
    // A commit that failed, or a row that failed, takes the profile with it.
    return transaction.End() && rows ? profile : 0;
}

// Inserts one row per schema default, in schema order. It stops at the first failing insert and
// returns that status. Rows inserted before the failure stay until the enclosing transaction rolls
// back.
Status SettingsDatabase::InsertDefaultConfiguration(ProfileId profile) {
    std::size_t count = 0;
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    for (std::size_t i = 0; i < count; ++i) {
        Status inserted = RunCommand("INSERT INTO t_configdata (profile, key, value) VALUES (?, ?, ?)",
                                     {profile, std::string(defaults[i].key), std::string(defaults[i].value)});
        if (!inserted) {
            return inserted;
        }
    }
    return {};
}

// An unknown profile id updates no row, and the call still returns RunCommand's status.
Status SettingsDatabase::RenameProfile(ProfileId profile, const std::string& name) {
    return RunCommand("UPDATE t_profile_data SET name = ? WHERE profile = ?", {name, profile});
}

// SELECT * is read by position, so this depends on the column order in the t_profile_data CREATE
// statement: profile, name, status, app, type. The list is cleared first, so a failed query yields
// 0.
int SettingsDatabase::ListProfiles(std::vector<ProfileRecord>& list) {
    list.clear();
    RunQuery("SELECT * FROM t_profile_data", {}, [&list](const SQLiteStatement& row) {
        ProfileRecord record;
        record.profile = row.ColumnInt(0);
        record.name = row.ColumnText(1);
        record.status = row.ColumnInt(2);
        record.app = row.ColumnText(3);
        record.type = row.ColumnInt(4);
        list.push_back(std::move(record));
    });
    return static_cast<int>(list.size());
}

Status SettingsDatabase::SetActiveProfile(ProfileId profile) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    // Every profile is cleared before one is set. An id that matches no row leaves no profile
    // active, and EnsureProfiles later repairs that by activating the first one.
    Status first = RunCommand("UPDATE t_profile_data SET status = 0", {});
    if (first) {
        first = RunCommand("UPDATE t_profile_data SET status = 1 WHERE profile = ?", {profile});
    }
    return Finish(transaction, first);
}

// Gives 0 when no row has status 1. If several rows have it, LIMIT 1 returns just one of them.
ProfileId SettingsDatabase::GetActiveProfile() {
    ProfileId active = 0;
    RunQuery("SELECT profile FROM t_profile_data WHERE status = 1 LIMIT 1", {},
             [&active](const SQLiteStatement& row) { active = row.ColumnInt(0); });
    return active;
}

// Keys are checked against the schema's default list, the same list AddProfile inserts.
Status SettingsDatabase::SetConfigValue(ProfileId profile, const std::string& key, const std::string& value) {
    // The update would match no row and report success: a misspelt key must fail instead.
    if (!schema::IsConfigurationKey(key)) {
        std::string text = "'" + key + "' is not a setting of a profile in the settings database " + path_ +
                           "; nothing was stored";
        NoteRefusal(text);
        return Error(ErrorCode::kNotFound, std::move(text));
    }
    return RunCommand("UPDATE t_configdata SET value = ? WHERE profile = ? AND key = ?",
                      {value, profile, key});
}

Status SettingsDatabase::SetConfigValues(ProfileId profile,
                                         const std::vector<std::pair<std::string, std::string>>& values) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    // When no transaction was begun and there is none to join, nothing is written. When an outer
    // transaction is open, IsActive is false but the writes proceed inside it.
    if (!transaction.IsActive() && !InTransaction()) {
        // BEGIN failed (and was counted): nothing is written one by one.
        if (!IsOpen()) {
            NoteFailure(SQLITE_MISUSE);  // counted like any other statement without a file
        }
        return LastCountedError();
    }
    Status first;
    // Stops at the first key that fails. Keys after it are not attempted, and Finish receives that
    // failure.
    for (const auto& [key, value] : values) {
        first = SetConfigValue(profile, key, value);
        if (!first) {
            break;
        }
    }
    return Finish(transaction, first);
}

// Returns false both when the row is missing and when the query fails; in either case `value` is
// left empty.
bool SettingsDatabase::GetConfigValue(ProfileId profile, const std::string& key, std::string& value) {
    value.clear();
    bool found = false;
    RunQuery("SELECT value FROM t_configdata WHERE profile = ? AND key = ? LIMIT 1", {profile, key},
             [&](const SQLiteStatement& row) {
                 value = row.ColumnText(0);
                 found = true;
             });
    return found;
}

// An unknown profile id gives an empty name.
std::string SettingsDatabase::ReadProfileName(ProfileId profile) {
    std::string name;
    RunQuery("SELECT name FROM t_profile_data WHERE profile = ?", {profile},
             [&name](const SQLiteStatement& row) { name = row.ColumnText(0); });
    return name;
}

}  // namespace whisker
