// Button assignments (t_key_macro_data). Readers and writers use key layer 0 only.
#include <mutex>

#include "storage/SQLiteAutoTransaction.h"
#include "storage/SQLiteStatement.h"
#include "storage/SettingsDatabase.h"

namespace whisker {

namespace {

// Reads by column position, so the indexes must match the table's column order as SELECT * returns
// it.
KeyAssignment ReadAssignment(const SQLiteStatement& row) {
    KeyAssignment a;
    a.key_id = row.ColumnInt(0);
    a.profile = row.ColumnInt(1);
    a.fn_layer = row.ColumnInt(2);
    a.key_code = row.ColumnInt(3);
    a.layout_value = row.ColumnInt(4);
    a.layout_desc = row.ColumnText(5);
    a.macro_type = row.ColumnInt(6);
    a.macro_value = row.ColumnInt(7);
    a.macro_value2 = row.ColumnInt(8);
    a.macro_value3 = row.ColumnInt(9);
    a.macro_desc = row.ColumnText(10);
    return a;
}

}  // namespace

// The delete and the insert share one transaction, so a key never ends up with two rows. The
// delete matches the given fn_layer, while the readers below see layer 0 only.
int SettingsDatabase::SetKeyAssignment(const KeyAssignment& a) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    RunCommand("DELETE FROM t_key_macro_data WHERE profile = ? AND fn_layer = ? AND key_code = ?",
               {a.profile, a.fn_layer, a.key_code});
    int keyId = 0;
    // Both parameters 0 means the factory function, which is never stored.
    if (a.macro_value != 0 || a.macro_value2 != 0) {
        keyId = RunInsert(
            "INSERT INTO t_key_macro_data (profile, fn_layer, key_code, layout_value, layout_desc, "
            "macro_type, "
            "macro_value, macro_value2, macro_value3, macro_desc) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            {a.profile, a.fn_layer, a.key_code, a.layout_value, a.layout_desc, a.macro_type, a.macro_value,
             a.macro_value2, a.macro_value3, a.macro_desc});
    }
    // Returns the new row id. It returns 0 for a factory assignment, whose delete is still
    // committed and so clears any earlier custom row, and 0 when End fails.
    return transaction.End() ? keyId : 0;
}

// Only the first layer-0 row is read. `assignment` is left untouched when there is none.
bool SettingsDatabase::GetKeyAssignment(ProfileId profile, int keyCode, KeyAssignment& assignment) {
    bool found = false;
    RunQuery("SELECT * FROM t_key_macro_data WHERE profile = ? AND fn_layer = 0 AND key_code = ? LIMIT 1",
             {profile, keyCode}, [&](const SQLiteStatement& row) {
                 assignment = ReadAssignment(row);
                 found = true;
             });
    return found;
}

// A key that has only its factory function has no row, so no row changes.
Status SettingsDatabase::SetKeyDescription(ProfileId profile, int keyCode, const std::string& text) {
    return RunCommand(
        "UPDATE t_key_macro_data SET macro_desc = ? WHERE profile = ? AND fn_layer = 0 AND key_code = ?",
        {text, profile, keyCode});
}

int SettingsDatabase::ListKeyAssignments(ProfileId profile, std::vector<KeyAssignment>& list) {
    list.clear();
    RunQuery("SELECT * FROM t_key_macro_data WHERE profile = ? AND fn_layer = 0", {profile},
             [&list](const SQLiteStatement& row) { list.push_back(ReadAssignment(row)); });
    return static_cast<int>(list.size());
}

// Removes the profile's rows on every fn_layer, not only layer 0.
Status SettingsDatabase::DeleteKeyAssignments(ProfileId profile) {
    return RunCommand("DELETE FROM t_key_macro_data WHERE profile = ?", {profile});
}

}  // namespace whisker
