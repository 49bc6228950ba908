// Macros (t_macro_data) and their events (t_macrorecord). Macros belong to no profile.
#include <mutex>

#include "storage/SQLiteAutoTransaction.h"
#include "storage/SQLiteStatement.h"
#include "storage/SettingsDatabase.h"

namespace whisker {

namespace {

// Columns by position: macro_id, name, play_type, play_times, delay_type, delay_time.
Macro ReadMacro(const SQLiteStatement& row) {
    Macro m;
    m.macro_id = row.ColumnInt(0);
    m.name = row.ColumnText(1);
    m.play_type = row.ColumnInt(2);
    m.play_times = row.ColumnInt(3);
    m.delay_type = row.ColumnInt(4);
    m.delay_time = row.ColumnInt(5);
    return m;
}

// Columns of t_macrorecord: record_id, macro_id, type, record_index, desc, value, delay_time.
MacroEvent ReadEvent(const SQLiteStatement& row) {
    MacroEvent e;
    e.record_id = row.ColumnInt(0);
    e.macro_id = row.ColumnInt(1);
    e.type = row.ColumnInt(2);
    e.record_index = row.ColumnInt(3);
    e.desc = row.ColumnText(4);
    e.value = row.ColumnInt(5);
    e.delay_time = row.ColumnInt(6);
    return e;
}

}  // namespace

// Only the name is set; the other fields keep Macro's defaults.
int SettingsDatabase::AddMacro(const std::string& name) {
    Macro macro;
    macro.name = name;
    return AddMacroWithSettings(macro);
}

// Returns the new macro_id from RunInsert. AddMacroEvents treats 0 from RunInsert as a failure.
int SettingsDatabase::AddMacroWithSettings(const Macro& m) {
    return RunInsert(
        "INSERT INTO t_macro_data (name, play_type, play_times, delay_type, delay_time) VALUES (?, ?, ?, ?, "
        "?)",
        {m.name, m.play_type, m.play_times, m.delay_type, m.delay_time});
}

Status SettingsDatabase::RenameMacro(int macroId, const std::string& name) {
    return RunCommand("UPDATE t_macro_data SET name = ? WHERE macro_id = ?", {name, macroId});
}

bool SettingsDatabase::GetMacro(int macroId, Macro& macro) {
    bool found = false;
    RunQuery("SELECT * FROM t_macro_data WHERE macro_id = ?", {macroId}, [&](const SQLiteStatement& row) {
        macro = ReadMacro(row);
        found = true;
    });
    return found;
}

Status SettingsDatabase::UpdateMacro(int macroId, const std::string& name, int playType, int playTimes,
                                     int delayType, int delayTime) {
    return RunCommand(
        "UPDATE t_macro_data SET name = ?, play_type = ?, play_times = ?, delay_type = ?, delay_time = ? "
        "WHERE macro_id = ?",
        {name, playType, playTimes, delayType, delayTime, macroId});
}

// Ordered by id, so macros are listed in the order they were created.
int SettingsDatabase::ListMacros(std::vector<Macro>& list) {
    list.clear();
    RunQuery("SELECT * FROM t_macro_data ORDER BY macro_id", {},
             [&list](const SQLiteStatement& row) { list.push_back(ReadMacro(row)); });
    return static_cast<int>(list.size());
}

int SettingsDatabase::AddMacroEvent(const MacroEvent& e) {
    return RunInsert(
        "INSERT INTO t_macrorecord (macro_id, type, record_index, desc, value, delay_time) VALUES (?, ?, ?, "
        "?, ?, ?)",
        {e.macro_id, e.type, e.record_index, e.desc, e.value, e.delay_time});
}

// Stops at the first failed insert and passes its error to Finish. Each event keeps its own
// macro_id, so one call can add events for several macros.
Status SettingsDatabase::AddMacroEvents(const std::vector<MacroEvent>& events) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    Status first;
    for (const MacroEvent& event : events) {
        if (AddMacroEvent(event) == 0) {
            first = LastCountedError();
            break;
        }
    }
    return Finish(transaction, first);
}

int SettingsDatabase::ListMacroEvents(int macroId, std::vector<MacroEvent>& list) {
    list.clear();
    // record_id breaks ties, so equal indexes keep their insertion order.
    RunQuery("SELECT * FROM t_macrorecord WHERE macro_id = ? ORDER BY record_index, record_id", {macroId},
             [&list](const SQLiteStatement& row) { list.push_back(ReadEvent(row)); });
    // An unknown macroId gives an empty list and 0.
    return static_cast<int>(list.size());
}

// The events are deleted only if the macro's delete succeeded, and both deletes share one
// transaction. Key assignments are not touched.
Status SettingsDatabase::DeleteMacro(int macroId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    Status first = RunCommand("DELETE FROM t_macro_data WHERE macro_id = ?", {macroId});
    if (first) {
        first = DeleteMacroEvents(macroId);
    }
    return Finish(transaction, first);
}

Status SettingsDatabase::DeleteMacroEvents(int macroId) {
    return RunCommand("DELETE FROM t_macrorecord WHERE macro_id = ?", {macroId});
}

// An empty `events` only clears the macro's events. Each event is a copy whose macro_id is
// overwritten, so the caller's vector does not change. After a failed insert, the next pass of the
// loop stops on `first`.
Status SettingsDatabase::ReplaceMacroEvents(int macroId, const std::vector<MacroEvent>& events) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    SQLiteAutoTransaction transaction(this);
    Status first = DeleteMacroEvents(macroId);
    for (MacroEvent event : events) {
        if (!first) {
            break;
        }
        event.macro_id = macroId;
        if (AddMacroEvent(event) == 0) {
            first = LastCountedError();
        }
    }
    return Finish(transaction, first);
}

}  // namespace whisker
