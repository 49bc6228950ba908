#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "commands/MacroEncoding.h"
#include "storage/StoreRecords.h"
#include "ui/pages/common/PageServices.h"

// The rules of the macro page, without a window: the macro library (add, rename, delete,
// import, export), the events of the selected macro (recorded from the keyboard or edited
// one by one), its delay and play options, and the mouse's copy of every macro a button
// plays.
//
// Every change is stored at once; there is no separate save. A macro's events are saved
// whole, old and new in one transaction. When a button of the active profile plays the
// macro, the change then goes to the mouse: its events before the key table when they
// changed, the key table alone when the play options did. While one such write is on its
// way, further changes are only stored and one more write follows when it has finished,
// so a burst of edits ends with the final state on the mouse.
namespace whisker::ui::macro {

using commands::kEventButtonDown;
using commands::kEventButtonUp;
using commands::kEventDelay;
using commands::kEventKeyDown;
using commands::kEventKeyUp;

// How recording measures the time between keys (the macro's delay_type).
enum DelayMode : int { kNoDelay = 0, kRecordedDelay = 1, kFixedDelay = 2 };
// How a button plays the macro (play_type): a number of times, while the button is held,
// or until it is pressed again.
enum PlayType : int { kPlayRepeat = 0, kPlayWhileHeld = 1, kPlayToggle = 2 };

// Limits.
inline constexpr int kRecordingLimit = 60;  // rows a recording may fill the list to
inline constexpr int kMaxRows = 200;        // rows the editor inserts up to
// Key and button events one macro of the mouse holds (delays travel inside them).
inline constexpr int kMaxDeviceEvents = static_cast<int>(commands::kMaxMacroRecords);
inline constexpr int kMinDelay = 1;
inline constexpr int kMaxTypedDelay = 10000;     // a delay entered by hand
inline constexpr int kMaxRecordedDelay = 31000;  // a measured or imported delay
inline constexpr int kDefaultFixedDelay = 10;
inline constexpr int kInsertedDelay = 10;
inline constexpr int kMinRepeat = 1;
inline constexpr int kMaxRepeat = 255;  // the key table carries the count in one byte

// Texts of the page.
enum MacroText : int {
    kTextImport = 26,
    kTextExport = 27,
    kTextMacroFiles = 761,  // the file dialogs' name of macro files
    kTextDelete = 30,
    kTextInsert = 39,
    kTextKey = 103,
    kTextLeftButton = 106,
    kTextPageTitle = 350,
    kTextCustom = 351,
    kTextMacroList = 352,
    kTextNewMacro = 353,
    kTextEvents = 355,
    kTextDeleteEvent = 357,
    kTextRecord = 358,
    kTextStopRecording = 359,
    kTextDelayCaption = 360,
    kTextNoDelay = 361,
    kTextRecordedDelay = 362,
    kTextFixedDelay = 363,
    kTextPlayCaption = 364,
    kTextPlayWhileHeld = 365,
    kTextPlayToggle = 366,
    kTextPlayRepeat = 367,
    kTextListFull = 368,
    kTextPressAKey = 385,
    kTextLimitReached = 386,
    kTextNoMacroSelected = 387,
    kTextColumnNumber = 388,
    kTextColumnEvent = 389,
    kTextColumnOptions = 390,
    kTextEventType = 391,
    kTextEventValue = 392,
    kTextTypeButton = 393,
    kTextTypeKey = 394,
    kTextTypeDelay = 395,
    kTextInsertKey = 397,
    kTextInsertDelay = 398,
    kTextMoveTop = 400,
    kTextMoveUp = 401,
    kTextMoveDown = 402,
    kTextMoveBottom = 403,
    kTextClearAll = 404,
    kTextImportLibrary = 410,
    kTextExportAll = 411,
    kTextInsertLeftClick = 415,
    kTextInsertMiddleClick = 416,
    kTextInsertRightClick = 417,
    // The page's own.
    kTextDeleteTitle = 370,
    kTextDeleteQuestion = 371,
    kTextTooLong = 372,        // "%d": the events one macro of the mouse holds
    kTextImported = 373,       // "%d": how many macros
    kTextNotAMacroFile = 374,  // the file cannot be read as a macro file
    kTextNoMacrosInFile = 375,
    kTextBadEvent = 376,       // "%s": the macro; an event the mouse cannot play
    kTextImportTooLong = 377,  // "%s" the macro, "%d" the events, "%d" the rows a macro holds
    kTextNotImported = 378,
    kTextNotWritten = 379,
    kTextImportExport = 380,
    kTextRecordHint = 381,
    kTextFixedDelayField = 382,
    kTextHeldNotSent = 710,      // "%s" the macro, "%s" the keys: kept, not sent to the mouse
    kTextChangeWouldHold = 711,  // "%s": the key the change would leave held
    kTextKeyHeld = 712,          // the title of both
    kTextImportHeld = 713,       // "%s" the macro, "%s" the keys it leaves held
};

// One row of the event list: what it shows, its event and value, and its time stamp (an
// identifier: the press and release rows the editor inserts together share one).
struct EventRow {
    std::string text;
    int type = 0;
    int value = 0;
    int64_t timeStamp = 0;

    bool operator==(const EventRow& other) const {
        return text == other.text && type == other.type && value == other.value &&
               timeStamp == other.timeStamp;
    }
};

// The mouse buttons an event can press: the value in the event and the name in its row.
struct MouseButton {
    int value;
    const char* rowName;
    int captionText;
};
const std::vector<MouseButton>& MouseButtons();
const MouseButton* ButtonOfValue(int value);

// The texts of the rows: "10 ms", "↓  A", "↑  LB".
std::string DelayText(int ms);
std::string KeyRowText(bool down, const std::string& name);
std::string ButtonRowText(bool down, int buttonValue);
// The key name inside a key row's text (the text after the arrow and its two blanks).
std::string NameInRow(const std::string& text);

// Numbers typed into the page's fields: the digits they start with, read at 64 bits, then
// clamped; text without digits counts as the lowest value.
int ClampDelay(const std::string& text);       // kMinDelay .. kMaxTypedDelay
int ClampRepeat(const std::string& text);      // kMinRepeat .. kMaxRepeat
int ClampFixedDelay(const std::string& text);  // kMinDelay .. kMaxTypedDelay

// A message for the user: a title and the message itself.
struct Notice {
    int title = 0;
    std::string message;
};

// The items of the insert menu, by their ids in the menu.
enum InsertItem : int {
    kInsertKey = 101,
    kInsertDelay = 103,
    kInsertLeftClick = 105,
    kInsertMiddleClick = 106,
    kInsertRightClick = 107,
};
// The items of the move menu.
enum MoveItem : int { kMoveTop = 100, kMoveUp = 101, kMoveDown = 102, kMoveBottom = 103 };
// The items of the library menu.
enum LibraryItem : int {
    kLibraryImport = 101,
    kLibraryExport = 102,
    kLibraryImportAll = 105,
    kLibraryExportAll = 106,
};

class MacroModel {
public:
    // Milliseconds of a clock that never goes back; the recorder measures delays with it.
    using Clock = std::function<int64_t()>;

    explicit MacroModel(PageServices& services);

    void SetClock(Clock clock) { clock_ = std::move(clock); }

    // ---- The library ----------------------------------------------------------------
    struct Item {
        int id = 0;
        std::string name;   // as stored
        std::string shown;  // in the interface language
    };
    // Reads the macros again. The selected macro stays selected when it is still there
    // (its events are read again only when `reloadEvents`); else the first one is.
    void Load(bool reloadEvents = true);
    // Reads the store and reloads when its macros differ from those shown; true then.
    bool ReloadIfChanged();
    const std::vector<Item>& Items() const { return items_; }
    // The selected macro's index, -1 when none.
    int SelectedIndex() const { return selected_; }
    int SelectedId() const;
    // Selects a macro and reads its options and events.
    void Select(int index);
    // The names shown again, for a new interface language.
    void TranslateNames();

    // Adds "Custom N" (N one more than the number of macros; "Custom N (2)" when that name
    // is taken) and selects it.
    bool Add();
    // Deletes the selected macro after the user confirms, in one transaction with the
    // bindings that play it: those buttons get their factory function back in every
    // profile, and the mouse gets the active profile's key table again.
    enum class Deleted { kDeleted, kCancelled, kNothing, kNotStored };
    Deleted DeleteSelected();
    // The in-place edit of an item ended with `text`. A blank name, or the name already
    // shown, stores nothing, nor does one the name rule refuses (too long, control
    // characters); another is stored with the text the bindings of the macro show, in every
    // profile. The item shows the stored name afterwards (true when stored).
    bool Rename(int index, const std::string& text);

    // ---- Options of the selected macro --------------------------------------------------
    const Macro& Options() const { return options_; }
    // A delay option chosen; the fixed one starts at kDefaultFixedDelay.
    void SetDelayMode(int mode);
    // The fixed-delay field was left; the value stored (and to show).
    int CommitFixedDelay(const std::string& text);
    // A play option chosen; repeating starts at one time.
    void SetPlayType(int type);
    // The repeat field was left; the count stored (and to show).
    int CommitRepeat(const std::string& text);

    // ---- The events -------------------------------------------------------------------
    const std::vector<EventRow>& Rows() const { return rows_; }
    // Rows that become events of the mouse (keys and buttons; delays ride along).
    int DeviceEvents() const;

    // Recording: the keys of the page's own field while the window is active. False, with a
    // notice, when no macro is selected or the list cannot take another recorded row.
    bool StartRecording();
    bool Recording() const { return recording_; }
    // A key captured while recording (`code` a virtual-key code). The release of a key
    // pressed before recording started (the key that pressed the record button) is not
    // an event of the macro. When the list reaches the recording limit, recording stops
    // with a notice (Recording() is false afterwards).
    void RecordKey(int code, const std::string& name, bool released);
    // Ends recording: the trailing delay is added and everything is saved.
    void StopRecording();

    // The editor. `row` is the selected row (-1: none). Each returns true when the list
    // changed (and was saved).
    // Whether the insert menu may open; false with a notice when the list is full.
    bool CanInsert();
    // Inserts after `row` (appends when -1). A key needs its code and name; a key with
    // code 0 or no name inserts nothing.
    bool Insert(int item, int row, int keyCode = 0, const std::string& keyName = {});
    // The row index the last insert selected (the first inserted row).
    int LastInsertedRow() const { return lastInserted_; }
    bool DeleteRow(int row);
    bool ClearAll();
    // Moves a row (kMoveTop ...); the row's new index, or -1 when nothing moved.
    int Move(int row, int item);
    // A delay row's value from the editor's field: clamped, and the value shown.
    int SetDelay(int row, const std::string& text);
    // A key row gets another key, and the row paired with it (commands::PairedEvent: the
    // release of its press, the press of its release) the same one. A change that would
    // leave a key held at the end of the macro that was not held before is refused with a
    // notice.
    bool SetKey(int row, int code, const std::string& name);
    // A button row gets another button, with its partner, by the same rule.
    bool SetButton(int row, int buttonValue);

    // ---- Exchange files ------------------------------------------------------------------
    // The file name suggested for exporting the selected macro, and the library.
    std::string ExportName() const;
    static std::string LibraryExportName();
    // Adds the macros of a file (`library`: every macro of a library file, else the one
    // macro of a macro file) in one transaction, after checking every event: types the
    // mouse plays, key codes within its table, its five buttons, at most kMaxRows rows and
    // kMaxDeviceEvents events a macro, no key or button left held at its end. Delays and options are brought
    // into the page's ranges and the events numbered again from 0. On any problem nothing is added. The
    // notice tells what became of it; the first added macro is selected.
    bool Import(const std::string& path, bool library);
    // Writes the selected macro, or every macro; false (with a notice) when the file could
    // not be written.
    bool Export(const std::string& path, bool library);

    // Messages for the user that the last actions left, oldest first (taken once).
    std::vector<Notice> TakeNotices();
    // A job the page's window reports finished; a held-back write may follow.
    void OnJobFinished(uint64_t ticket);

private:
    SettingsDatabase* Store() const { return services_.Store(); }
    // Runs `action` (a function of an actions::ActionContext) on the open store and the
    // active profile, its jobs posted as the window's writes. Only with a store.
    template <typename Action>
    auto Act(Action action) {
        const MouseDescription description = services_.Description();
        PostingJobSender sender(services_);
        auto result =
            action(actions::ActionContext{*Store(), services_.State().profile, description, sender});
        TellUnsentFailure(services_, result);
        return result;
    }
    void ReadItems();
    void LoadSelected();
    void Tell(int title, std::string message);
    bool SaveOptions(bool playChanged);
    // A macro is selected and no recording runs: its options and events may change.
    bool CanEditSelected() const { return SelectedId() > 0 && !recording_; }
    bool SaveRows();
    void AppendRow(EventRow row);
    int64_t NextTimeStamp();
    int RecordedDelay(int64_t now) const;
    bool Valid(int row) const { return row >= 0 && row < static_cast<int>(rows_.size()); }
    // Sets the row at `row` and its partner to `value` with `text` (the text of the row's
    // own direction); refused (false, with a notice) when it would leave a key held.
    bool ChangePair(int row, int value, const std::function<std::string(bool down)>& text);
    // The names of the keys and buttons the rows leave held (the rows after their arrows).
    static std::string HeldNames(const std::vector<EventRow>& rows, const std::vector<std::size_t>& held);
    // True when `macroId` leaves a key held and so is not sent; the user is told once per
    // held state.
    bool HeldBack(int macroId);
    // The buttons of the active profile that play `macroId`.
    std::vector<int> BoundKeys(int macroId) const;
    // A stored change of `macroId` goes to the mouse (see the class comment).
    void SendToMouse(int macroId, bool events);
    void PostPending();

    PageServices& services_;
    Clock clock_;
    std::vector<Item> items_;
    int selected_ = -1;
    Macro options_;
    std::vector<EventRow> rows_;
    int lastInserted_ = -1;

    bool recording_ = false;
    DelayMode recordMode_ = kRecordedDelay;
    int fixedDelay_ = 0;
    int64_t lastEventTime_ = 0;
    bool hadEvent_ = false;
    std::set<int> held_;  // keys pressed during this recording and not released yet

    std::vector<Notice> notices_;

    // Writes to the mouse on their way, and what still has to follow them.
    std::set<uint64_t> inFlight_;
    std::set<int> pendingEvents_;          // macros whose events changed meanwhile
    std::set<int> pendingKeyTable_;        // macros whose play options changed meanwhile
    std::map<int, std::string> heldTold_;  // the held keys last told of, by macro
};

}  // namespace whisker::ui::macro
