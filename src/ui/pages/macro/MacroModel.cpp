/*
 * Keeps the macro page's state: the macros listed from the settings store, the options and event
 * rows of the selected one, a recording in progress, notices for the page to show, and the macros
 * waiting to be written to the mouse. Each edit changes the rows in memory, then SaveRows replaces
 * the macro's events in the store in one call, and SendToMouse queues a key write for every key
 * that plays the macro in the active profile. Writes are posted only while none is in flight;
 * OnJobFinished posts whatever collected meanwhile. Imports run in one transaction and are brought
 * into the page's ranges before it ends.
 */
#include "ui/pages/macro/MacroModel.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <limits>
#include <map>
#include <utility>

#include "actions/MacroActions.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "descriptions/XmlDocument.h"
#include "exchange/ExchangeFile.h"
#include "exchange/MacroExchange.h"
#include "platform/Folders.h"
#include "session/SessionEvents.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/SettingsDatabase.h"
#include "ui/input/KeyRules.h"
#include "ui/pages/keys/KeyFunctions.h"

namespace whisker::ui::macro {

namespace {

// A key assignment of this type plays the macro its macro_value names.
constexpr int kMacroBinding = keys::kMacroFunction;
// A language text id, used only for the library's export file name.
constexpr int kTextMacrosWord = 74;

const char* const kDownArrow = "\xE2\x86\x93  ";  // "↓" and two blanks
const char* const kUpArrow = "\xE2\x86\x91  ";    // "↑" and two blanks
// NameInRow compares and cuts exactly this many bytes, so a row's name is found only when its text
// starts with one of the two prefixes exactly as written above.
constexpr std::size_t kArrowBytes = 5;            // the arrow's three bytes and the blanks

// Also true for an empty text, since find_first_not_of finds nothing in it.
bool IsBlank(const std::string& text) {
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

bool IsKey(int type) {
    return type == kEventKeyDown || type == kEventKeyUp;
}
bool IsButton(int type) {
    return type == kEventButtonDown || type == kEventButtonUp;
}

// The digits `text` starts with (after blanks), read at 64 bits and saturated; nothing
// when it starts with none.
std::optional<int64_t> LeadingDigits(const std::string& text) {
    // Only spaces are skipped. A tab, sign or letter before the digits gives nothing, so "-5" and
    // "+5" both read as having no digits.
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos || text[i] < '0' || text[i] > '9')
        return std::nullopt;
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Saturates rather than overflowing: once another digit would pass the int64 maximum, the
        // value sticks at the maximum. So "99999999999999999999" gives the maximum, and the
        // caller's clamp brings it down to its high end.
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return value;
}

// No leading digits gives `low`. Otherwise the number is clamped: with a range of 1..100, "250ms"
// gives 100, "0" gives 1 and "abc" gives 1.
int ClampTyped(const std::string& text, int low, int high) {
    return static_cast<int>(std::clamp<int64_t>(LeadingDigits(text).value_or(low), low, high));
}

// A language text with its "%d" and "%s" filled in order.
std::string Format(int textId, const std::vector<std::string>& values) {
    std::string text = GetText(textId);
    std::size_t next = 0;
    // Each value fills the next "%d" or "%s" after the previous replacement, so text inside an
    // inserted value is never filled again. Extra values are dropped and extra placeholders stay.
    // Example: "Macro %s has %d events" with {"A", "3"} gives "Macro A has 3 events".
    for (const std::string& value : values) {
        std::size_t at = text.find('%', next);
        // A '%' followed by any other character is passed over. A '%' that is the text's last
        // character ends the filling.
        while (at != std::string::npos && at + 1 < text.size() && text[at + 1] != 'd' && text[at + 1] != 's')
            at = text.find('%', at + 1);
        if (at == std::string::npos || at + 1 >= text.size())
            break;
        text.replace(at, 2, value);
        // The search resumes after the inserted value, not after the placeholder it replaced.
        next = at + value.size();
    }
    return text;
}

std::string Translate(const std::string& name) {
    // The shown name is the stored name put through the key functions' translation, given the
    // current language and the language's custom-macro text. The stored name itself is kept
    // unchanged in Item::name.
    return keys::TranslateMacroName(name, CurrentLanguage(), GetText(kTextCustom));
}

// Uses the steady clock, which never goes backwards, so recorded delays stay non-negative even
// when the wall clock is changed.
int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The name a key row shows for a key code without one.
std::string KeyName(int code) {
    // A code the key table cannot name shows as two or more hex digits, e.g. code 42 gives "0x2A".
    std::string name = input::NameOfVirtualKey(code);
    if (name.empty()) {
        char text[16];
        std::snprintf(text, sizeof text, "0x%02X", code);
        name = text;
    }
    return name;
}

// The rows as the store keeps them: the events of macro `macroId`, numbered in order.
std::vector<MacroEvent> EventsOfRows(const std::vector<EventRow>& rows, int macroId) {
    // The first field is left 0, and each event takes its row's position as its index. The int64
    // stamp is narrowed to int, which is why NextTimeStamp keeps stamps below int's maximum.
    std::vector<MacroEvent> events;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const EventRow& r = rows[i];
        events.push_back(
            {0, macroId, r.type, static_cast<int>(i), r.value, static_cast<int>(r.timeStamp), r.text});
    }
    return events;
}

// What a macro of an exchange file needs before it is kept.
enum class FileProblem { kNone, kBadEvent, kTooLong, kLeavesHeld, kStoreFailed };

// Brings an imported macro into the page's ranges: its events checked, texts made again
// and numbered from 0, its options clamped. Its name is the import's (never empty, never
// one the library had). A macro that leaves a key held (`held` names them) is refused as
// the command line's import refuses it.
FileProblem NormaliseImported(SettingsDatabase& store, const Macro& macro, std::string& held) {
    std::vector<MacroEvent> events;
    store.ListMacroEvents(macro.macro_id, events);
    std::vector<MacroEvent> kept;
    int deviceEvents = 0;
    // Events are checked in order, and the first event that is not a delay, a key or a known mouse
    // button refuses the whole macro.
    for (const MacroEvent& e : events) {
        MacroEvent row = e;
        row.record_index = static_cast<int>(kept.size());
        if (e.type == kEventDelay) {
            // A delay out of range is clamped (a value below kMinDelay becomes kMinDelay), and its
            // text is rebuilt from the clamped value.
            row.value = std::clamp(e.value, kMinDelay, kMaxRecordedDelay);
            row.desc = DelayText(row.value);
        } else if (IsKey(e.type)) {
            if (e.value < 1 || e.value > 0xFF)
                return FileProblem::kBadEvent;
            // The key's name is taken from the file's row text with its arrow removed. A blank
            // name falls back to KeyName of the code; the text is then rebuilt with the
            // direction's arrow.
            std::string name = NameInRow(e.desc);
            if (IsBlank(name))
                name = KeyName(e.value);
            row.desc = KeyRowText(e.type == kEventKeyDown, name);
            ++deviceEvents;
        } else if (IsButton(e.type)) {
            if (ButtonOfValue(e.value) == nullptr)
                return FileProblem::kBadEvent;
            row.desc = ButtonRowText(e.type == kEventButtonDown, e.value);
            ++deviceEvents;
        } else {
            return FileProblem::kBadEvent;
        }
        kept.push_back(row);
    }
    // The limits are checked only after every event has passed, so a macro with a bad event
    // reports kBadEvent even when it is also too long.
    if (deviceEvents > kMaxDeviceEvents || static_cast<int>(kept.size()) > kMaxRows)
        return FileProblem::kTooLong;
    // HeldAtEnd gives indexes into `kept`; their names are joined with ", " for the message.
    for (std::size_t i : commands::HeldAtEnd(kept))
        held += (held.empty() ? "" : ", ") + NameInRow(kept[i].desc);
    if (!held.empty())
        return FileProblem::kLeavesHeld;
    // Events are stored before options. Both writes run inside Import's transaction, so a later
    // refusal of any macro rolls back every one of them.
    if (!store.ReplaceMacroEvents(macro.macro_id, kept))
        return FileProblem::kStoreFailed;

    Macro options = macro;
    // An unknown play type becomes repeat. Only repeat keeps a play count, clamped into range; the
    // other types get 1.
    if (options.play_type != kPlayRepeat && options.play_type != kPlayWhileHeld &&
        options.play_type != kPlayToggle)
        options.play_type = kPlayRepeat;
    options.play_times =
        options.play_type == kPlayRepeat ? std::clamp(options.play_times, kMinRepeat, kMaxRepeat) : 1;
    // An unknown delay type becomes recorded. Only a fixed delay keeps its time, clamped into the
    // typed range; the other types get 0.
    if (options.delay_type != kNoDelay && options.delay_type != kRecordedDelay &&
        options.delay_type != kFixedDelay)
        options.delay_type = kRecordedDelay;
    options.delay_time =
        options.delay_type == kFixedDelay ? std::clamp(options.delay_time, kMinDelay, kMaxTypedDelay) : 0;
    if (!store.UpdateMacro(macro.macro_id, options.name, options.play_type, options.play_times,
                           options.delay_type, options.delay_time))
        return FileProblem::kStoreFailed;
    return FileProblem::kNone;
}

}  // namespace

// ---- Rows ----------------------------------------------------------------------------

const std::vector<MouseButton>& MouseButtons() {
    // In the order the editor's menu offers them.
    static const std::vector<MouseButton> buttons = {
        {1, "LB", 106}, {2, "RB", 107}, {4, "MB", 108}, {16, "Forward", 109}, {8, "Backward", 110},
    };
    return buttons;
}

// A linear search of the static table. It returns a pointer that stays valid for the program's
// life, or nullptr when no button has the value.
const MouseButton* ButtonOfValue(int value) {
    for (const MouseButton& button : MouseButtons()) {
        if (button.value == value)
            return &button;
    }
    return nullptr;
}

// Example: 250 gives "250 ms".
std::string DelayText(int ms) {
    return std::to_string(ms) + " ms";
}

std::string KeyRowText(bool down, const std::string& name) {
    return (down ? kDownArrow : kUpArrow) + name;
}

// A value with no button gives the arrow alone, with an empty name.
std::string ButtonRowText(bool down, int buttonValue) {
    const MouseButton* button = ButtonOfValue(buttonValue);
    return KeyRowText(down, button ? button->rowName : "");
}

// The inverse of KeyRowText. A text without either arrow prefix comes back whole.
std::string NameInRow(const std::string& text) {
    if (text.compare(0, kArrowBytes, kDownArrow) == 0 || text.compare(0, kArrowBytes, kUpArrow) == 0)
        return text.substr(kArrowBytes);
    return text;
}

// Same range as ClampFixedDelay, so a delay typed into a row and a macro's fixed delay obey the
// same bounds.
int ClampDelay(const std::string& text) {
    return ClampTyped(text, kMinDelay, kMaxTypedDelay);
}

int ClampRepeat(const std::string& text) {
    return ClampTyped(text, kMinRepeat, kMaxRepeat);
}

int ClampFixedDelay(const std::string& text) {
    return ClampTyped(text, kMinDelay, kMaxTypedDelay);
}

// ---- The library ---------------------------------------------------------------------

MacroModel::MacroModel(PageServices& services) : services_(services), clock_(&SteadyMilliseconds) {}

// 0 stands for no selection. The callers treat any id <= 0 as none.
int MacroModel::SelectedId() const {
    return selected_ >= 0 && selected_ < static_cast<int>(items_.size()) ? items_[selected_].id : 0;
}

// The list is cleared first, so without a store it stays empty.
void MacroModel::ReadItems() {
    items_.clear();
    SettingsDatabase* store = Store();
    if (store == nullptr)
        return;
    std::vector<Macro> macros;
    store->ListMacros(macros);
    for (const Macro& m : macros)
        items_.push_back({m.macro_id, m.name, Translate(m.name)});
}

// Keeps the selection on the same macro id when it still exists. Otherwise it falls to the first
// item, or to -1 on an empty list. Rows are read again only when asked or when the selected id
// changed.
void MacroModel::Load(bool reloadEvents) {
    // Read before ReadItems replaces items_, since SelectedId indexes items_.
    const int keep = SelectedId();
    ReadItems();
    selected_ = items_.empty() ? -1 : 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == keep)
            selected_ = static_cast<int>(i);
    }
    if (reloadEvents || SelectedId() != keep)
        LoadSelected();
}

bool MacroModel::ReloadIfChanged() {
    const std::vector<Item> before = items_;
    ReadItems();
    // Compares ids and stored names in order. A change in count, order or name counts as a change.
    const bool same =
        std::equal(before.begin(), before.end(), items_.begin(), items_.end(),
                   [](const Item& a, const Item& b) { return a.id == b.id && a.name == b.name; });
    // The old list is put back so that Load's SelectedId still finds the old selection and can
    // keep it on the same id.
    items_ = before;
    if (same)
        return false;
    Load(false);
    return true;
}

void MacroModel::LoadSelected() {
    // Reset first, so a missing store or no selection leaves an empty editor.
    options_ = Macro{};
    rows_.clear();
    SettingsDatabase* store = Store();
    const int id = SelectedId();
    if (store == nullptr || id <= 0)
        return;
    std::vector<MacroEvent> events;
    {
        // Both reads happen while one StoreLock is held, so options and events come from the same
        // state of the store.
        StoreLock lock(*store);
        store->GetMacro(id, options_);
        store->ListMacroEvents(id, events);
    }
    for (const MacroEvent& e : events)
        rows_.push_back({e.desc, e.type, e.value, e.delay_time});
}

void MacroModel::Select(int index) {
    // Ignored while recording, so the recorded rows stay with the macro they were recorded for.
    if (recording_ || index < 0 || index >= static_cast<int>(items_.size()))
        return;
    selected_ = index;
    LoadSelected();
}

void MacroModel::TranslateNames() {
    // Only the shown names change; after a change of language the stored names stay as they are.
    for (Item& item : items_)
        item.shown = Translate(item.name);
}

bool MacroModel::Add() {
    if (Store() == nullptr || recording_)
        return false;
    // The number counts the macros; a name another macro has already is made unique by
    // the action, as on the command line.
    const std::string name = GetText(kTextCustom) + " " + std::to_string(items_.size() + 1);
    const actions::MacroResult added =
        Act([&](const actions::ActionContext& ctx) { return actions::CreateMacro(ctx, name, {}); });
    if (!added.Ok())
        return false;
    // The list is read again and the new macro is selected by its id. If the id is not found, the
    // previous index stays.
    ReadItems();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == added.id)
            selected_ = static_cast<int>(i);
    }
    LoadSelected();
    services_.StoreChanged(session::kStateMacros);
    return true;
}

MacroModel::Deleted MacroModel::DeleteSelected() {
    const int id = SelectedId();
    if (id <= 0 || Store() == nullptr || recording_)
        return Deleted::kNothing;
    // Nothing is deleted unless the user accepts.
    if (services_.Ask(kTextDeleteTitle, kTextDeleteQuestion, AskButtons::kOkCancel) != kAnswerAccepted)
        return Deleted::kCancelled;
    const actions::MacroResult deleted =
        Act([id](const actions::ActionContext& ctx) { return actions::DeleteMacro(ctx, id); });
    if (!deleted.stored)
        return Deleted::kNotStored;
    // Queued writes for the deleted macro are dropped, so PostPending never looks it up.
    pendingEvents_.erase(id);
    pendingKeyTable_.erase(id);
    const int index = selected_;
    ReadItems();
    // The selection moves to the item above the deleted one. Deleting index 3 selects 2, deleting
    // index 0 selects 0, and an emptied list gives -1.
    selected_ = items_.empty() ? -1 : std::clamp(index - 1, 0, static_cast<int>(items_.size()) - 1);
    LoadSelected();
    // Keys are included because key assignments can name a macro, as BoundKeys reads them.
    services_.StoreChanged(session::kStateMacros | session::kStateKeys);
    return Deleted::kDeleted;
}

bool MacroModel::Rename(int index, const std::string& text) {
    if (Store() == nullptr || index < 0 || index >= static_cast<int>(items_.size()))
        return false;
    Item& item = items_[index];
    // An edit ended without typing keeps a name that follows the language.
    if (IsBlank(text) || text == item.shown)
        return false;
    const int id = item.id;
    const actions::MacroResult renamed =
        Act([&](const actions::ActionContext& ctx) { return actions::RenameMacro(ctx, id, text); });
    if (!renamed.stored)
        return false;
    item.name = renamed.name;  // a name another macro has is numbered
    item.shown = Translate(renamed.name);
    // Keeps options_ in step, so the next SaveOptions does not write the old name back.
    if (item.id == SelectedId())
        options_.name = renamed.name;
    services_.StoreChanged(session::kStateMacros | session::kStateKeys);
    return true;
}

// ---- Options -------------------------------------------------------------------------

bool MacroModel::SaveOptions(bool playChanged) {
    SettingsDatabase* store = Store();
    const int id = SelectedId();
    if (store == nullptr || id <= 0)
        return false;
    if (!store->UpdateMacro(id, options_.name, options_.play_type, options_.play_times, options_.delay_type,
                            options_.delay_time)) {
        // On a failed write the options are read back, so the editor shows what the store holds.
        store->GetMacro(id, options_);
        return false;
    }
    // How a button plays the macro travels in the key table.
    if (playChanged)
        SendToMouse(id, false);
    return true;
}

void MacroModel::SetDelayMode(int mode) {
    if (!CanEditSelected() || (mode != kNoDelay && mode != kRecordedDelay && mode != kFixedDelay))
        return;
    options_.delay_type = mode;
    // Switching to a fixed delay starts it at kDefaultFixedDelay; the other modes carry 0.
    options_.delay_time = mode == kFixedDelay ? kDefaultFixedDelay : 0;
    SaveOptions(false);
}

int MacroModel::CommitFixedDelay(const std::string& text) {
    // The clamped value is returned even when nothing is saved, so the field can show it.
    const int value = ClampFixedDelay(text);
    if (CanEditSelected() && options_.delay_type == kFixedDelay && options_.delay_time != value) {
        options_.delay_time = value;
        SaveOptions(false);
    }
    return value;
}

void MacroModel::SetPlayType(int type) {
    if (!CanEditSelected() || (type != kPlayRepeat && type != kPlayWhileHeld && type != kPlayToggle))
        return;
    // The key table is sent only when the type or the count actually differs.
    const bool changed = options_.play_type != type || options_.play_times != 1;
    options_.play_type = type;
    // Every type starts at one play; CommitRepeat sets the count for repeat afterwards.
    options_.play_times = 1;
    SaveOptions(changed);
}

int MacroModel::CommitRepeat(const std::string& text) {
    const int value = ClampRepeat(text);
    if (CanEditSelected() && options_.play_type == kPlayRepeat && options_.play_times != value) {
        options_.play_times = value;
        // The play count travels in the key table, so the key table is sent as well.
        SaveOptions(true);
    }
    return value;
}

// ---- Events ----------------------------------------------------------------------------

int MacroModel::DeviceEvents() const {
    // Delay rows are not counted; only key and mouse button events are, against kMaxDeviceEvents.
    return static_cast<int>(std::count_if(
        rows_.begin(), rows_.end(), [](const EventRow& r) { return IsKey(r.type) || IsButton(r.type); }));
}

void MacroModel::Tell(int title, std::string message) {
    notices_.push_back({title, std::move(message)});
}

std::vector<Notice> MacroModel::TakeNotices() {
    // Hands the queued notices to the page and leaves the queue empty.
    return std::exchange(notices_, {});
}

bool MacroModel::SaveRows() {
    SettingsDatabase* store = Store();
    const int id = SelectedId();
    if (store == nullptr || id <= 0)
        return false;
    // Old and new events in one transaction: the worker never encodes a half-saved macro.
    if (!store->ReplaceMacroEvents(id, EventsOfRows(rows_, id))) {
        LoadSelected();  // the list shows what the store holds
        return false;
    }
    // `true`: the events changed, so the macro itself is written again, not only the key table.
    SendToMouse(id, true);
    return true;
}

int64_t MacroModel::NextTimeStamp() {
    // Example: stamps {5, 9, 5} give 10. Insert uses up to two above the returned stamp, which is
    // why renumbering starts 4 below int's maximum.
    int64_t highest = 0;
    for (const EventRow& r : rows_)
        highest = std::max(highest, r.timeStamp);
    // The store keeps stamps as int; near its end they are numbered again from 1,
    // keeping the rows that share one together.
    if (highest > std::numeric_limits<int>::max() - 4) {
        std::map<int64_t, int64_t> renumbered;
        for (EventRow& r : rows_) {
            const auto found =
                renumbered.try_emplace(r.timeStamp, static_cast<int64_t>(renumbered.size()) + 1);
            r.timeStamp = found.first->second;
        }
        highest = static_cast<int64_t>(renumbered.size());
    }
    return highest + 1;
}

void MacroModel::AppendRow(EventRow row) {
    // Any stamp the caller set is replaced.
    row.timeStamp = NextTimeStamp();
    rows_.push_back(std::move(row));
}

int MacroModel::RecordedDelay(int64_t now) const {
    // The first event of a recording gets no delay before it.
    if (!hadEvent_)
        return 0;
    // The time since the previous event, clamped to 0..kMaxRecordedDelay.
    return static_cast<int>(std::clamp<int64_t>(now - lastEventTime_, 0, kMaxRecordedDelay));
}

bool MacroModel::StartRecording() {
    // Already recording counts as started.
    if (recording_)
        return true;
    if (SelectedId() <= 0) {
        Tell(kTextRecord, GetText(kTextNoMacroSelected));
        return false;
    }
    if (static_cast<int>(rows_.size()) >= kRecordingLimit) {
        Tell(kTextEvents, GetText(kTextLimitReached));
        return false;
    }
    if (DeviceEvents() >= kMaxDeviceEvents) {
        Tell(kTextListFull, Format(kTextTooLong, {std::to_string(kMaxDeviceEvents)}));
        return false;
    }
    // Any delay type other than none or fixed records the real delays.
    switch (options_.delay_type) {
        case kNoDelay:
        case kFixedDelay:
            recordMode_ = static_cast<DelayMode>(options_.delay_type);
            break;
        default:
            recordMode_ = kRecordedDelay;
            break;
    }
    fixedDelay_ = recordMode_ == kFixedDelay ? std::clamp(options_.delay_time, kMinDelay, kMaxTypedDelay) : 0;
    // Timing and the set of held keys start fresh for each recording.
    hadEvent_ = false;
    lastEventTime_ = 0;
    held_.clear();
    recording_ = true;
    return true;
}

void MacroModel::RecordKey(int code, const std::string& name, bool released) {
    // Codes outside 1..255 and keys without a name are ignored.
    if (!recording_ || code <= 0 || code > 0xFF || name.empty())
        return;
    // A release of a key not pressed during this recording is dropped, so the recording never
    // holds a lone release.
    if (released && held_.erase(code) == 0)
        return;
    const auto full = [this] { return static_cast<int>(rows_.size()) >= kRecordingLimit; };
    const auto stopFull = [this] {
        StopRecording();
        Tell(kTextEvents, GetText(kTextLimitReached));
    };
    // A full list ends the recording before anything is added.
    if (DeviceEvents() >= kMaxDeviceEvents) {
        StopRecording();
        Tell(kTextListFull, Format(kTextTooLong, {std::to_string(kMaxDeviceEvents)}));
        return;
    }
    int delay = 0;
    // The clock is read only in recorded mode. The first key gets 0, so no delay comes before it.
    if (recordMode_ == kRecordedDelay) {
        const int64_t now = clock_();
        delay = RecordedDelay(now);
        lastEventTime_ = now;
        hadEvent_ = true;
    } else if (recordMode_ == kFixedDelay && !rows_.empty() && rows_.back().type != kEventDelay) {
        delay = fixedDelay_;
    }
    if (delay > 0) {
        AppendRow({DelayText(delay), kEventDelay, delay, 0});
        if (full()) {
            stopFull();  // the key that came after the limit is not recorded
            return;
        }
    }
    // Remembered so that its release is accepted later.
    if (!released)
        held_.insert(code);
    AppendRow({KeyRowText(!released, name), released ? kEventKeyUp : kEventKeyDown, code, 0});
    if (full())
        stopFull();
}

void MacroModel::StopRecording() {
    if (!recording_)
        return;
    recording_ = false;
    // The time after the last key belongs to the recording and is saved with it.
    const bool endsWithEvent = !rows_.empty() && rows_.back().type != kEventDelay;
    int trailing = 0;
    // Recorded mode takes the time since the last key, or 0 if there was none. Fixed mode takes
    // its fixed delay whenever any row exists.
    if (recordMode_ == kRecordedDelay)
        trailing = RecordedDelay(clock_());
    else if (recordMode_ == kFixedDelay && !rows_.empty())
        trailing = fixedDelay_;
    if (trailing > 0 && endsWithEvent)
        AppendRow({DelayText(trailing), kEventDelay, trailing, 0});
    // Saved even when nothing was recorded, which also queues the macro for the mouse.
    SaveRows();
}

// ---- The editor ------------------------------------------------------------------------

bool MacroModel::CanInsert() {
    if (!CanEditSelected())
        return false;
    // Only the count of rows is checked here; Insert checks the full size of what it adds.
    if (static_cast<int>(rows_.size()) >= kMaxRows) {
        Tell(kTextListFull, GetText(kTextLimitReached));
        return false;
    }
    return true;
}

bool MacroModel::Insert(int item, int row, int keyCode, const std::string& keyName) {
    if (!CanInsert())
        return false;
    std::vector<EventRow> added;
    // The press and the release share one stamp, and the two delays take the next two stamps.
    const int64_t stamp = NextTimeStamp();
    const EventRow delay1{DelayText(kInsertedDelay), kEventDelay, kInsertedDelay, stamp + 1};
    const EventRow delay2{DelayText(kInsertedDelay), kEventDelay, kInsertedDelay, stamp + 2};
    int button = 0;
    switch (item) {
        case kInsertLeftClick:
            button = 1;
            break;
        case kInsertMiddleClick:
            button = 4;
            break;
        case kInsertRightClick:
            button = 2;
            break;
        case kInsertKey:
            // A key needs a code in 1..255 and a name, as in recording.
            if (keyCode <= 0 || keyCode > 0xFF || keyName.empty())
                return false;
            added = {{KeyRowText(true, keyName), kEventKeyDown, keyCode, stamp},
                     delay1,
                     {KeyRowText(false, keyName), kEventKeyUp, keyCode, stamp},
                     delay2};
            break;
        case kInsertDelay:
            added = {delay1};
            break;
        default:
            return false;
    }
    // A click becomes press, delay, release, delay, with button values 1 (left), 4 (middle) or 2
    // (right).
    if (button != 0) {
        added = {{ButtonRowText(true, button), kEventButtonDown, button, stamp},
                 delay1,
                 {ButtonRowText(false, button), kEventButtonUp, button, stamp},
                 delay2};
    }
    // A key or a click adds four rows, so a list three short of kMaxRows refuses it.
    if (static_cast<int>(rows_.size() + added.size()) > kMaxRows) {
        Tell(kTextListFull, GetText(kTextLimitReached));
        return false;
    }
    // A key or a click adds two device events; a delay adds none.
    const int addedEvents = item == kInsertDelay ? 0 : 2;
    if (DeviceEvents() + addedEvents > kMaxDeviceEvents) {
        Tell(kTextListFull, Format(kTextTooLong, {std::to_string(kMaxDeviceEvents)}));
        return false;
    }
    // New rows go after the given row, or at the end when it is not a valid row.
    const int at = Valid(row) ? row + 1 : static_cast<int>(rows_.size());
    rows_.insert(rows_.begin() + at, added.begin(), added.end());
    lastInserted_ = at;
    SaveRows();
    return true;
}

bool MacroModel::DeleteRow(int row) {
    if (recording_ || !Valid(row))
        return false;
    // Only this row is removed; a press or release that belonged with it stays in the list.
    rows_.erase(rows_.begin() + row);
    SaveRows();
    return true;
}

bool MacroModel::ClearAll() {
    if (recording_ || rows_.empty())
        return false;
    rows_.clear();
    SaveRows();
    return true;
}

int MacroModel::Move(int row, int item) {
    if (recording_ || !Valid(row))
        return -1;
    // Example: with 5 rows, Move(2, kMoveBottom) returns 4, while Move(0, kMoveUp) returns -1 and
    // changes nothing.
    const int last = static_cast<int>(rows_.size()) - 1;
    int to = row;
    switch (item) {
        case kMoveTop:
            to = 0;
            break;
        case kMoveUp:
            to = row - 1;
            break;
        case kMoveDown:
            to = row + 1;
            break;
        case kMoveBottom:
            to = last;
            break;
        default:
            return -1;
    }
    // Moves that stay in place or leave the list are refused with -1, and nothing is saved.
    if (to < 0 || to > last || to == row)
        return -1;
    EventRow moving = rows_[row];
    rows_.erase(rows_.begin() + row);
    rows_.insert(rows_.begin() + to, std::move(moving));
    SaveRows();
    return to;
}

int MacroModel::SetDelay(int row, const std::string& text) {
    // The clamped value is returned in every case, so the field can show it even when no row
    // changed.
    const int value = ClampDelay(text);
    // Only delay rows take a delay; an unchanged value saves nothing.
    if (recording_ || !Valid(row) || rows_[row].type != kEventDelay || rows_[row].value == value)
        return value;
    rows_[row].value = value;
    rows_[row].text = DelayText(value);
    SaveRows();
    return value;
}

bool MacroModel::ChangePair(int row, int value, const std::function<std::string(bool down)>& text) {
    // The change is made on a copy first, so a refused change leaves rows_ untouched.
    std::vector<EventRow> changed = rows_;
    const int partner = commands::PairedEvent(EventsOfRows(rows_, 0), static_cast<std::size_t>(row));
    // A negative partner means the row has no pair, and only the row itself is changed.
    for (int i : {row, partner}) {
        if (i < 0)
            continue;
        changed[i].value = value;
        // Each text is rebuilt for its own direction, so the press keeps its down arrow and the
        // release its up arrow.
        changed[i].text = text(changed[i].type == kEventKeyDown || changed[i].type == kEventButtonDown);
    }
    // A press whose release now names another key (or the other way round) would keep the
    // key pressed on the mouse after the macro: such a change is not made. A key the macro
    // left held before may stay so; the page tells of it when the macro would be sent.
    const std::vector<std::size_t> before = commands::HeldAtEnd(EventsOfRows(rows_, 0));
    const std::vector<std::size_t> after = commands::HeldAtEnd(EventsOfRows(changed, 0));
    std::vector<std::size_t> newlyHeld;
    // Only keys held after the change that were not held before count against it.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(newlyHeld));
    if (!newlyHeld.empty()) {
        Tell(kTextKeyHeld, Format(kTextChangeWouldHold, {HeldNames(changed, newlyHeld)}));
        return false;
    }
    rows_ = std::move(changed);
    SaveRows();
    return true;
}

bool MacroModel::SetKey(int row, int code, const std::string& name) {
    if (recording_ || !Valid(row) || !IsKey(rows_[row].type) || code <= 0 || code > 0xFF || name.empty())
        return false;
    // The new key replaces both the press and its paired release.
    return ChangePair(row, code, [&name](bool down) { return KeyRowText(down, name); });
}

bool MacroModel::SetButton(int row, int buttonValue) {
    if (recording_ || !Valid(row) || !IsButton(rows_[row].type) || ButtonOfValue(buttonValue) == nullptr)
        return false;
    return ChangePair(row, buttonValue,
                      [buttonValue](bool down) { return ButtonRowText(down, buttonValue); });
}

// ---- Exchange files --------------------------------------------------------------------

std::string MacroModel::ExportName() const {
    const int index = selected_;
    const std::string name = index >= 0 ? items_[index].shown : GetText(kTextCustom);
    return platform::SafeFileName(name) + ".xml";
}

std::string MacroModel::LibraryExportName() {
    return platform::SafeFileName(GetText(kTextMacrosWord)) + ".xml";
}

bool MacroModel::Import(const std::string& path, bool library) {
    SettingsDatabase* store = Store();
    if (store == nullptr || recording_) {
        Tell(kTextImport, GetText(kTextNotImported));
        return false;
    }
    {
        // The file is read whole before anything is stored.
        XmlDocument doc;
        // A library file needs at least one macro_item; a single macro needs a macroinfo element.
        if (!exchange::OpenExchangeFile(doc, path, "macro") || (!library && !doc.FindNext("macroinfo"))) {
            Tell(kTextImport, GetText(kTextNotAMacroFile));
            return false;
        }
        if (library && !doc.FindNext("macro_item")) {
            Tell(kTextImport, GetText(kTextNoMacrosInFile));
            return false;
        }
    }
    std::vector<Macro> added;
    {
        StoreLock lock(*store);
        // Everything the import stores happens in this transaction, under the store's lock.
        SQLiteAutoTransaction transaction(store);
        if (!transaction.IsActive()) {
            Tell(kTextImport, GetText(kTextNotImported));
            return false;
        }
        // Rolls back everything stored so far and tells why; the import then returns false.
        const auto refuse = [&](std::string why) {
            transaction.Rollback();
            Tell(kTextImport, std::move(why));
            return false;
        };
        // The exchange code joins this transaction.
        added = library ? ImportMacroLibrary(*store, path) : ImportMacro(*store, path);
        // A file that gave no macros is refused as not being a macro file.
        if (added.empty())
            return refuse(GetText(kTextNotAMacroFile));
        for (const Macro& macro : added) {
            std::string held;
            switch (NormaliseImported(*store, macro, held)) {
                case FileProblem::kNone:
                    break;
                case FileProblem::kBadEvent:
                    return refuse(Format(kTextBadEvent, {macro.name}));
                case FileProblem::kTooLong:
                    return refuse(Format(kTextImportTooLong, {macro.name, std::to_string(kMaxDeviceEvents),
                                                              std::to_string(kMaxRows)}));
                case FileProblem::kLeavesHeld:
                    return refuse(Format(kTextImportHeld, {macro.name, held}));
                case FileProblem::kStoreFailed:
                    return refuse(GetText(kTextNotImported));
            }
        }
        // The macros are kept only if the transaction commits.
        if (!transaction.End()) {
            Tell(kTextImport, GetText(kTextNotImported));
            return false;
        }
    }
    // The first imported macro becomes the selection.
    ReadItems();
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].id == added.front().macro_id)
            selected_ = static_cast<int>(i);
    }
    LoadSelected();
    // The message reports how many macros were imported.
    Tell(kTextImport, Format(kTextImported, {std::to_string(added.size())}));
    services_.StoreChanged(session::kStateMacros);
    return true;
}

bool MacroModel::Export(const std::string& path, bool library) {
    SettingsDatabase* store = Store();
    // A single macro needs a selection; the library is written whether or not one is selected.
    const bool written =
        store != nullptr && (library ? ExportMacroLibrary(*store, path)
                                     : SelectedId() > 0 && ExportMacro(*store, SelectedId(), path));
    if (!written)
        Tell(kTextExport, GetText(kTextNotWritten));
    return written;
}

// ---- The mouse's copy ------------------------------------------------------------------

std::vector<int> MacroModel::BoundKeys(int macroId) const {
    std::vector<int> keys;
    SettingsDatabase* store = Store();
    const ProfileId profile = services_.State().profile;
    // With no store or no active profile, no key plays the macro.
    if (store == nullptr || profile == 0)
        return keys;
    std::vector<KeyAssignment> rows;
    store->ListKeyAssignments(profile, rows);
    for (const KeyAssignment& a : rows) {
        // Only assignments on layer 0 that play this macro count.
        if (a.fn_layer == 0 && a.macro_type == kMacroBinding && a.macro_value == macroId)
            keys.push_back(a.key_code);
    }
    return keys;
}

// The names of the held rows joined with ", ", with their arrows removed.
std::string MacroModel::HeldNames(const std::vector<EventRow>& rows, const std::vector<std::size_t>& held) {
    std::string names;
    for (std::size_t i : held)
        names += (names.empty() ? "" : ", ") + NameInRow(rows[i].text);
    return names;
}

bool MacroModel::HeldBack(int macroId) {
    std::vector<MacroEvent> events;
    // Reads the store's events, not rows_, so it judges what a write would actually send.
    Store()->ListMacroEvents(macroId, events);
    const std::vector<std::size_t> held = commands::HeldAtEnd(events);
    if (held.empty()) {
        // Forgetting the last notice means a key held again later is told again.
        heldTold_.erase(macroId);
        return false;
    }
    std::vector<EventRow> rows;
    rows.reserve(events.size());
    for (const MacroEvent& e : events)
        rows.push_back({e.desc, e.type, e.value, e.delay_time});
    const std::string names = HeldNames(rows, held);
    // Told once for each state, not at every edit on the way to the release.
    if (heldTold_[macroId] != names) {
        heldTold_[macroId] = names;
        Macro macro;
        Store()->GetMacro(macroId, macro);
        Tell(kTextKeyHeld, Format(kTextHeldNotSent, {Translate(macro.name), names}));
    }
    return true;
}

void MacroModel::SendToMouse(int macroId, bool events) {
    // A macro that no key plays is never written to the mouse.
    if (BoundKeys(macroId).empty())
        return;
    // The mouse would keep the key pressed after playing the macro: its last good copy
    // stays on the mouse until the macro releases what it presses.
    if (events && HeldBack(macroId)) {
        // Any queued write of its events is dropped; the mouse keeps the copy it has.
        pendingEvents_.erase(macroId);
        return;
    }
    (events ? pendingEvents_ : pendingKeyTable_).insert(macroId);
    // Posts at once only when no write is in flight. Otherwise OnJobFinished posts the queue when
    // the last one ends.
    if (inFlight_.empty())
        PostPending();
}

void MacroModel::PostPending() {
    // Each button's macro goes before a key table; the key table alone when only the play
    // options changed. The jobs read the store when they run, so they send its last state.
    std::set<int> keys;
    // Keys are gathered in a set, so a key bound to several queued macros is written once.
    for (int id : pendingEvents_) {
        if (HeldBack(id))
            continue;
        for (int key : BoundKeys(id))
            keys.insert(key);
    }
    bool keyTable = false;
    // A key table is needed only if some macro in the key-table queue is still bound.
    for (int id : pendingKeyTable_)
        keyTable = keyTable || !BoundKeys(id).empty();
    pendingEvents_.clear();
    pendingKeyTable_.clear();
    const auto post = [this](int key) {
        // A ticket of 0 is not tracked, so a write that was not posted never blocks the queue.
        if (const uint64_t ticket = services_.PostWrite(session::JobRequest::WriteKeys(key)))
            inFlight_.insert(ticket);
    };
    for (int key : keys)
        post(key);
    // -1 asks for the key table alone, and only when no key write was posted.
    if (keys.empty() && keyTable)
        post(-1);
}

void MacroModel::OnJobFinished(uint64_t ticket) {
    // Unknown tickets are ignored, and nothing more is posted until every write in flight has
    // finished.
    if (inFlight_.erase(ticket) == 0 || !inFlight_.empty())
        return;
    if (!pendingEvents_.empty() || !pendingKeyTable_.empty())
        PostPending();
}

}  // namespace whisker::ui::macro
