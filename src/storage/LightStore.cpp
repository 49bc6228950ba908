// Lighting effects (t_light_data): one row per mode the product offers, per profile.
#include <mutex>

#include "storage/SQLiteAutoTransaction.h"
#include "storage/SQLiteStatement.h"
#include "storage/SettingsDatabase.h"

namespace whisker {

namespace {

// Colours are read from column 9 onward and config_func from column 16, so this relies on exactly
// seven colour columns between them.
LightSetting ReadLight(const SQLiteStatement& row) {
    LightSetting s;
    s.light_id = row.ColumnInt(0);
    s.profile = row.ColumnInt(1);
    s.name = row.ColumnText(2);
    s.mode = row.ColumnInt(3);
    s.brightness = row.ColumnInt(4);
    s.speed = row.ColumnInt(5);
    s.direction = row.ColumnInt(6);
    s.colorful = row.ColumnInt(7);
    s.colorindex = row.ColumnInt(8);
    for (int i = 0; i < kLightColourCount; ++i) {
        s.color_value[i] = row.ColumnInt(9 + i);
    }
    s.config_func = row.ColumnInt(16);
    s.reserved = row.ColumnInt(17);
    s.status = row.ColumnInt(18);
    return s;
}

}  // namespace

// The status column is stored as given; SetActiveLightMode is what marks a mode active.
int SettingsDatabase::AddLight(const LightSetting& s) {
    const int* c = s.color_value;
    return RunInsert(
        "INSERT INTO t_light_data (profile, name, mode, brightness, speed, direction, colorful, colorindex, "
        "color_value1, color_value2, color_value3, color_value4, color_value5, color_value6, color_value7, "
        "config_func, reserved, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {s.profile, s.name, s.mode, s.brightness, s.speed, s.direction, s.colorful, s.colorindex, c[0], c[1],
         c[2], c[3], c[4], c[5], c[6], s.config_func, s.reserved, s.status});
}

// The row is found by s.profile and the `mode` argument. Name, mode and status are not written, so
// the active flag survives an update.
Status SettingsDatabase::UpdateLight(int mode, const LightSetting& s) {
    const int* c = s.color_value;
    return RunCommand(
        "UPDATE t_light_data SET brightness = ?, speed = ?, direction = ?, colorful = ?, colorindex = ?, "
        "color_value1 = ?, color_value2 = ?, color_value3 = ?, color_value4 = ?, color_value5 = ?, "
        "color_value6 = ?, color_value7 = ?, config_func = ?, reserved = ? WHERE profile = ? AND mode = ?",
        {s.brightness, s.speed, s.direction, s.colorful, s.colorindex, c[0], c[1], c[2], c[3], c[4], c[5],
         c[6], s.config_func, s.reserved, s.profile, mode});
}

// Clears every flag, then sets one, under a single transaction. If the mode has no row, no mode is
// active afterwards. Finish receives the first failure.
Status SettingsDatabase::SetActiveLightMode(ProfileId profile, int mode) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    Status first = RunCommand("UPDATE t_light_data SET status = 0 WHERE profile = ?", {profile});
    if (first) {
        first =
            RunCommand("UPDATE t_light_data SET status = 1 WHERE profile = ? AND mode = ?", {profile, mode});
    }
    return Finish(transaction, first);
}

// Returns 0 when no row is active. 0 is also the number of a stored mode, so callers cannot tell
// the two apart.
int SettingsDatabase::GetActiveLightMode(ProfileId profile) {
    int mode = 0;
    RunQuery("SELECT mode FROM t_light_data WHERE profile = ? AND status = 1 LIMIT 1", {profile},
             [&mode](const SQLiteStatement& row) { mode = row.ColumnInt(0); });
    return mode;
}

// `setting` is left untouched when the profile has no row for that mode.
bool SettingsDatabase::GetLight(ProfileId profile, int mode, LightSetting& setting) {
    bool found = false;
    RunQuery("SELECT * FROM t_light_data WHERE profile = ? AND mode = ? LIMIT 1", {profile, mode},
             [&](const SQLiteStatement& row) {
                 setting = ReadLight(row);
                 found = true;
             });
    return found;
}

int SettingsDatabase::ListLights(ProfileId profile, std::vector<LightSetting>& list) {
    list.clear();
    RunQuery("SELECT * FROM t_light_data WHERE profile = ?", {profile},
             [&list](const SQLiteStatement& row) { list.push_back(ReadLight(row)); });
    return static_cast<int>(list.size());
}

Status SettingsDatabase::DeleteLights(ProfileId profile) {
    return RunCommand("DELETE FROM t_light_data WHERE profile = ?", {profile});
}

// The count row always exists, so 0 means the profile has no lighting rows.
int SettingsDatabase::CountLights(ProfileId profile) {
    int count = 0;
    RunQuery("SELECT count(*) FROM t_light_data WHERE profile = ?", {profile},
             [&count](const SQLiteStatement& row) { count = row.ColumnInt(0); });
    return count;
}

}  // namespace whisker
