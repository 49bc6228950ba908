#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "storage/SQLiteDB.h"
#include "storage/StoreRecords.h"

namespace whisker {

class SQLiteAutoTransaction;

// What happened while a product's database was opened, for whoever tells the user.
struct DatabaseOpenReport {
    bool created = false;  // the file did not exist (or held no tables) and got the schema
    bool damaged = false;  // the existing file was not a readable database
    // Where the damaged file was moved to; empty when it could not be moved (the open
    // then fails and the file stays as it was).
    std::string brokenFileKeptAs;
    // Tables the existing file lacked and received again (empty, or with the default rows
    // of every profile for t_configdata).
    std::vector<std::string> restoredTables;
    // Why the open failed, for the user (file, cause, what to do); empty when it did not.
    std::string failure;

    // One line for the user about a recovery ("" when there was none to tell of).
    std::string Notice() const;
};

// The process-wide settings store: the open product database, its lock and every store
// operation. Both the UI thread and the device worker use it; each operation holds the
// recursive lock for its whole duration, so statements of the two never interleave.
//
// Texts are UTF-8. A write (and ListPendingWrites) returns a Status: on failure a kStore
// error whose message names the file, the cause and what to do. The other reads and the
// inserts return false, 0 or an empty result on failure. Every failure is also counted
// for the calling thread with the same text (StoreCheck), for callers that run several
// operations and ask once afterwards. A write that fails changes nothing: multi-row
// writes run in one transaction that is rolled back on the first failure.
class SettingsDatabase : public SQLiteDB {
public:
    SettingsDatabase() = default;
    ~SettingsDatabase() override = default;

    // Opens <dataFolder>db/<stem>_data1.db. A missing file is created with the schema. An
    // existing file that is not a database, or fails SQLite's quick check, is renamed to
    // <name>.broken-<yyyymmdd-hhmmss> and replaced by a fresh one. A missing or
    // unwritable folder makes the open fail. A connection already open on the same file is
    // kept; one on another file is closed first.
    bool OpenProductDatabase(const std::string& dataFolder, const std::string& stem,
                             DatabaseOpenReport* report = nullptr);
    // Closes the connection and clears the opened flag (product switch).
    void CloseProductDatabase();
    bool IsOpened() const;
    std::string Path() const;

    int CurrentDeviceType() const;
    void SetCurrentDeviceType(int deviceType);

    // Failed store operations of the calling thread so far (any database object), and
    // the text of the last one. Compare two readings to learn whether what ran between
    // them failed (StoreCheck does).
    static uint64_t FailuresOnThisThread();
    static std::string LastFailureOnThisThread();
    // The text of the first failure counted after FailuresOnThisThread() was `count`.
    static std::string FirstFailureOnThisThreadAfter(uint64_t count);

    // For callers that run several operations as one unit. Recursive.
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

    // --- Profiles and configuration keys ---------------------------------------------
    // Inserts the profile and its default configuration rows in one transaction; 0 on
    // failure, then nothing is written.
    ProfileId AddProfile(const std::string& name, const std::string& app);
    Status RenameProfile(ProfileId profile, const std::string& name);
    int ListProfiles(std::vector<ProfileRecord>& list);
    // Clears every status, then marks `profile`; true also when no row matched.
    Status SetActiveProfile(ProfileId profile);
    ProfileId GetActiveProfile();
    // Updates an existing row only. A key this program does not know (schema::
    // IsConfigurationKey) is refused: a kNotFound error that names it, also counted as a
    // failure, so a misspelt key never looks stored. A known key the profile has no row for
    // (a file of another version may lack one) stays absent, and the result is still a success.
    Status SetConfigValue(ProfileId profile, const std::string& key, const std::string& value);
    // Several keys of one profile in one transaction: all are stored or none.
    Status SetConfigValues(ProfileId profile, const std::vector<std::pair<std::string, std::string>>& values);
    bool GetConfigValue(ProfileId profile, const std::string& key, std::string& value);
    std::string ReadProfileName(ProfileId profile);

    // --- Key assignments ---------------------------------------------------------------
    // Replaces the button's row. Stores a row only when macro_value or macro_value2 is
    // set and returns its key_id; otherwise the button is back to its factory function
    // and the result is 0.
    int SetKeyAssignment(const KeyAssignment& assignment);
    bool GetKeyAssignment(ProfileId profile, int keyCode, KeyAssignment& assignment);
    Status SetKeyDescription(ProfileId profile, int keyCode, const std::string& text);
    int ListKeyAssignments(ProfileId profile, std::vector<KeyAssignment>& list);
    Status DeleteKeyAssignments(ProfileId profile);

    // --- Lighting ----------------------------------------------------------------------
    int AddLight(const LightSetting& setting);
    // Updates the effect fields of (setting.profile, mode); name and status stay.
    Status UpdateLight(int mode, const LightSetting& setting);
    Status SetActiveLightMode(ProfileId profile, int mode);
    // Mode of the profile's active row, 0 when none (0 is also a valid mode).
    int GetActiveLightMode(ProfileId profile);
    bool GetLight(ProfileId profile, int mode, LightSetting& setting);
    int ListLights(ProfileId profile, std::vector<LightSetting>& list);
    Status DeleteLights(ProfileId profile);
    // How many lighting rows the profile has (the lighting page creates them when none).
    int CountLights(ProfileId profile);

    // --- Macros ------------------------------------------------------------------------
    // A new macro plays once with the fixed-delay mode and no delay.
    int AddMacro(const std::string& name);
    int AddMacroWithSettings(const Macro& macro);
    Status RenameMacro(int macroId, const std::string& name);
    bool GetMacro(int macroId, Macro& macro);
    Status UpdateMacro(int macroId, const std::string& name, int playType, int playTimes, int delayType,
                       int delayTime);
    int ListMacros(std::vector<Macro>& list);
    int AddMacroEvent(const MacroEvent& event);
    // Inserts the events in list order in one transaction: all of them or none.
    Status AddMacroEvents(const std::vector<MacroEvent>& events);
    // Sorted by record_index.
    int ListMacroEvents(int macroId, std::vector<MacroEvent>& list);
    // Removes the macro and its events together. Key assignments that point at it stay.
    Status DeleteMacro(int macroId);
    Status DeleteMacroEvents(int macroId);
    // Saves an edited event list: the old events go and the new ones come in one
    // transaction, so no reader ever sees the macro without events.
    Status ReplaceMacroEvents(int macroId, const std::vector<MacroEvent>& events);

    // --- Writes the mouse still owes ------------------------------------------------------
    // A change of the active profile is stored together with the part of it that still has
    // to reach the mouse (in the caller's transaction, so both stay or neither); the part is
    // forgotten once the mouse acknowledged it. What a killed run left here goes to the mouse
    // when it is next opened.
    Status MarkPendingWrite(int part);
    // The parts owed (each once, ascending); `last` receives the newest row's number, 0 when
    // none. False when the table could not be read.
    Status ListPendingWrites(std::vector<int>& parts, int* last = nullptr);
    // Forgets the rows of `parts` up to row `last`: a change stored after `last` (while the
    // write ran) stays owed. An empty `parts` forgets every part.
    Status ClearPendingWrites(const std::vector<int>& parts, int last);

    // A value bound to a statement parameter: a number or a text.
    struct Bound {
        Bound(int number) : value(number) {}  // NOLINT: implicit by design
        Bound(std::string textValue) : isText(true), text(std::move(textValue)) {}  // NOLINT
        bool isText = false;
        int value = 0;
        std::string text;
    };
    using Params = std::initializer_list<Bound>;
    using RowReader = std::function<void(const class SQLiteStatement&)>;

private:
    bool OpenExistingFile(const std::string& path, DatabaseOpenReport* report);
    bool CreateNewFile(const std::string& path);
    bool ApplySchema();
    // Tables in the file; -1 when that cannot be read.
    int CountTables();
    // Gives an existing file the tables it lacks (and t_configdata the default rows of
    // every profile); their names go into `restored`. False when that failed.
    bool RestoreMissingTables(std::vector<std::string>& restored);
    // Adds the tables that newer versions use and older files lack (nothing in them was
    // the user's, so nothing is told).
    bool AddNewerTables();
    void OnFailure(int code) override;
    // Counts a refused operation like a failed statement: `text` is the user's.
    void NoteRefusal(std::string text);
    void NoteOpenFailure(const std::string& path, const std::string& cause);

    // The statement pattern of every operation: lock, prepare, bind in order, step.
    // A command succeeds on SQLITE_OK, SQLITE_ROW or SQLITE_DONE.
    Status RunCommand(const char* sql, Params params);
    // The new row id, or 0 when the insert failed.
    int RunInsert(const char* sql, Params params);
    // Calls `reader` for each row; the failure when the statement failed.
    Status RunQuery(const char* sql, Params params, const RowReader& reader);
    // The store error of a statement that failed with `code`: the file, the cause and
    // what to do.
    Error StatementError(int code) const;
    // Ends a unit of several statements: `first` when one of them failed (the transaction
    // is rolled back), else the outcome of the commit.
    static Status Finish(SQLiteAutoTransaction& transaction, Status first);
    // The last failure counted on this thread, for a step that reports failures only to
    // the connection (BEGIN, COMMIT).
    static Error LastCountedError();
    Status InsertDefaultConfiguration(ProfileId profile);

    mutable std::recursive_mutex mutex_;
    std::string path_;
    int currentDeviceType_ = 0;
    bool opened_ = false;
};

// Whether the store operations of the calling thread failed since the check was made.
class StoreCheck {
public:
    StoreCheck() : start_(SettingsDatabase::FailuresOnThisThread()) {}
    bool Failed() const { return SettingsDatabase::FailuresOnThisThread() != start_; }
    // The user's text of the first failure since the check began (file, cause, what to do).
    std::string What() const { return SettingsDatabase::FirstFailureOnThisThreadAfter(start_); }

private:
    uint64_t start_;
};

// Holds the store lock for a scope.
class StoreLock {
public:
    explicit StoreLock(SettingsDatabase& database) : database_(database) { database_.Lock(); }
    ~StoreLock() { database_.Unlock(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

private:
    SettingsDatabase& database_;
};

}  // namespace whisker
