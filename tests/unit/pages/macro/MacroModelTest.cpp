// The macro page's rules over a real store: the library, the recorder with a clock the
// test turns, the event editor, the exchange files, and what goes to the mouse when a
// macro that a button plays changes.
#include "ui/pages/macro/MacroModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/Language.h"
#include "app/TextTable.h"
#include "platform/Folders.h"
#include "session/SessionEvents.h"
#include "support/FakePageServices.h"
#include "support/TestSupport.h"

namespace whisker::test {
namespace {

namespace m = ui::macro;
using m::EventRow;
using m::MacroModel;

constexpr int kA = 0x41;
constexpr int kB = 0x42;

// The fake also records what the page tells the other pages.
class MacroServices : public FakePageServices {
public:
    void StoreChanged(unsigned aspects) override { changes.push_back(aspects); }
    std::vector<unsigned> changes;
};

class MacroModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetModuleFolderOverride(ShareDir());
        SetCurrentLanguage(kLcidEnglish);
        model_.SetClock([this] { return now_; });
        model_.Load();
    }
    void TearDown() override { platform::SetModuleFolderOverride(std::nullopt); }

    SettingsDatabase& Store() { return services_.store; }
    std::vector<MacroEvent> Stored(int macroId) {
        std::vector<MacroEvent> events;
        Store().ListMacroEvents(macroId, events);
        return events;
    }
    // Types and values of the stored events, in order, with record_index checked.
    std::vector<std::pair<int, int>> StoredEvents(int macroId) {
        std::vector<std::pair<int, int>> events;
        const std::vector<MacroEvent> rows = Stored(macroId);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].record_index, static_cast<int>(i));
            events.emplace_back(rows[i].type, rows[i].value);
        }
        return events;
    }
    std::vector<std::pair<int, int>> Shown() const {
        std::vector<std::pair<int, int>> rows;
        for (const EventRow& r : model_.Rows())
            rows.emplace_back(r.type, r.value);
        return rows;
    }
    int AddMacro() {
        EXPECT_TRUE(model_.Add());
        return model_.SelectedId();
    }
    void Bind(ProfileId profile, int keyCode, int macroId) {
        KeyAssignment row;
        row.profile = profile;
        row.key_code = keyCode;
        row.macro_type = 4;
        row.macro_value = macroId;
        row.macro_desc = "bound";
        ASSERT_NE(Store().SetKeyAssignment(row), 0);
    }
    // A key pressed and released `gap` ms later, `gap` ms after the last one.
    void Type(int code, const std::string& name, int gap) {
        now_ += gap;
        model_.RecordKey(code, name, false);
        now_ += gap;
        model_.RecordKey(code, name, true);
    }
    std::vector<int> KeyWrites() const {
        std::vector<int> keys;
        for (const session::JobRequest& request : services_.writes) {
            EXPECT_EQ(request.job, session::kJobWriteKeys);
            keys.push_back(request.macro_key);
        }
        return keys;
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = folder_.Path() + "/" + name;
        WriteFileBytes(path, text);
        return path;
    }

    MacroServices services_;
    MacroModel model_{services_};
    int64_t now_ = 1000;
    ScopedTempDir folder_;
};

TEST_F(MacroModelTest, NewMacrosAreNumberedByCountAndDeletionAsksFirst) {
    EXPECT_TRUE(model_.Items().empty());
    EXPECT_EQ(model_.SelectedIndex(), -1);
    for (int i = 0; i < 3; ++i)
        AddMacro();
    ASSERT_EQ(model_.Items().size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(model_.Items()[i].name, "Custom " + std::to_string(i + 1));
    EXPECT_EQ(model_.SelectedIndex(), 2);
    Macro stored;
    ASSERT_TRUE(Store().GetMacro(model_.SelectedId(), stored));
    EXPECT_EQ(stored.play_type, 0);
    EXPECT_EQ(stored.play_times, 1);
    EXPECT_EQ(stored.delay_type, m::kRecordedDelay);
    EXPECT_EQ(services_.changes.back(), session::kStateMacros);

    model_.Select(1);
    EXPECT_EQ(model_.DeleteSelected(), MacroModel::Deleted::kCancelled);
    EXPECT_EQ(model_.Items().size(), 3u);
    ASSERT_EQ(services_.asked.size(), 1u);
    EXPECT_EQ(services_.asked[0].title, m::kTextDeleteTitle);
    EXPECT_EQ(services_.asked[0].buttons, ui::AskButtons::kOkCancel);

    services_.answers.push_back(ui::kAnswerAccepted);
    EXPECT_EQ(model_.DeleteSelected(), MacroModel::Deleted::kDeleted);
    ASSERT_EQ(model_.Items().size(), 2u);
    EXPECT_EQ(model_.Items()[model_.SelectedIndex()].name, "Custom 1");
    // Counted: "Custom 3" again, which is taken, so it is numbered as an import would be,
    // and the key page's macro menu never shows one name twice.
    AddMacro();
    EXPECT_EQ(model_.Items().back().name, "Custom 3 (2)");
    // No button played it: nothing for the mouse.
    EXPECT_TRUE(services_.writes.empty());
}

TEST_F(MacroModelTest, DeletingABoundMacroGivesItsButtonsTheirFunctionBackInEveryProfile) {
    const int macro = AddMacro();
    const int other = AddMacro();
    const ProfileId active = services_.state.profile;
    const ProfileId second = active == 1 ? 2 : 1;
    Bind(active, 3, macro);
    Bind(second, 4, macro);
    Bind(second, 2, other);
    model_.Select(0);
    services_.answers.push_back(ui::kAnswerAccepted);
    ASSERT_EQ(model_.DeleteSelected(), MacroModel::Deleted::kDeleted);

    KeyAssignment row;
    EXPECT_FALSE(Store().GetKeyAssignment(active, 3, row));
    EXPECT_FALSE(Store().GetKeyAssignment(second, 4, row));
    EXPECT_TRUE(Store().GetKeyAssignment(second, 2, row));  // another macro's button stays
    EXPECT_TRUE(Stored(macro).empty());
    Macro gone;
    EXPECT_FALSE(Store().GetMacro(macro, gone));
    EXPECT_EQ(KeyWrites(), std::vector<int>{-1});
    EXPECT_EQ(services_.changes.back(), session::kStateMacros | session::kStateKeys);

    // Only another profile's button: nothing goes to the mouse now (the switch sends it).
    services_.writes.clear();
    Bind(second, 5, other);
    services_.answers.push_back(ui::kAnswerAccepted);
    ASSERT_EQ(model_.DeleteSelected(), MacroModel::Deleted::kDeleted);
    EXPECT_FALSE(Store().GetKeyAssignment(second, 5, row));
    EXPECT_TRUE(services_.writes.empty());
}

TEST_F(MacroModelTest, RenamingStoresTheNameAndTheBindingsShowIt) {
    const int macro = AddMacro();
    const ProfileId second = services_.state.profile == 1 ? 2 : 1;
    Bind(services_.state.profile, 3, macro);
    Bind(second, 4, macro);
    // Blank, or the name already shown: nothing stored.
    EXPECT_FALSE(model_.Rename(0, "  "));
    EXPECT_FALSE(model_.Rename(0, "Custom 1"));
    EXPECT_TRUE(model_.Rename(0, "Reload"));
    Macro stored;
    ASSERT_TRUE(Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.name, "Reload");
    EXPECT_EQ(model_.Items()[0].shown, "Reload");
    KeyAssignment row;
    ASSERT_TRUE(Store().GetKeyAssignment(second, 4, row));
    EXPECT_EQ(row.macro_desc, "Reload");

    // A name made in Chinese reads in English.
    ASSERT_TRUE(model_.Rename(0, "自定义 4"));
    EXPECT_EQ(model_.Items()[0].shown, "Custom 4");

    // A name another macro has is numbered, as on the command line.
    AddMacro();
    ASSERT_TRUE(model_.Rename(1, "自定义 4"));
    EXPECT_EQ(model_.Items()[1].name, "自定义 4 (2)");
    ASSERT_TRUE(Store().GetMacro(model_.Items()[1].id, stored));
    EXPECT_EQ(stored.name, "自定义 4 (2)");
}

// A name follows the rule of macro names on the command line too: at most 64 bytes and no
// control characters (a line break would forge lines of `whiskerctl macro list`).
TEST_F(MacroModelTest, RenamingFollowsTheNameRule) {
    const int macro = AddMacro();
    Bind(services_.state.profile, 3, macro);
    for (const std::string& refused :
         {std::string("Two\nlines"), std::string("Tab\there"), std::string(65, 'x')}) {
        EXPECT_FALSE(model_.Rename(0, refused)) << refused;
        EXPECT_EQ(model_.Items()[0].name, "Custom 1");
    }
    Macro stored;
    ASSERT_TRUE(Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.name, "Custom 1");
    KeyAssignment row;
    ASSERT_TRUE(Store().GetKeyAssignment(services_.state.profile, 3, row));
    EXPECT_EQ(row.macro_desc, "bound");
    EXPECT_TRUE(model_.Rename(0, std::string(64, 'x')));
}

// A change the store refuses half-way keeps none of it, sends nothing, and the store takes
// the next change.
TEST_F(MacroModelTest, AChangeTheStoreRefusesHalfWayKeepsNothingAndTheNextOneIsStored) {
    const int macro = AddMacro();
    const ProfileId active = services_.state.profile;
    const ProfileId second = active == 1 ? 2 : 1;
    Bind(active, 3, macro);
    Bind(second, 4, macro);
    // The other profile's binding is the last row the change touches.
    const std::string onSecond = " ON t_key_macro_data WHEN OLD.profile = " + std::to_string(second) +
                                 " BEGIN SELECT RAISE(ABORT, 'refused'); END";
    struct Case {
        const char* what;
        std::string trigger;
        std::function<bool()> change;
    };
    const Case cases[] = {
        {"rename", "CREATE TRIGGER fail BEFORE UPDATE" + onSecond,
         [this] { return model_.Rename(0, "Renamed"); }},
        {"delete", "CREATE TRIGGER fail BEFORE DELETE" + onSecond,
         [this] {
             services_.answers.push_back(ui::kAnswerAccepted);
             return model_.DeleteSelected() == MacroModel::Deleted::kDeleted;
         }},
    };
    const auto snapshot = [&] {
        std::vector<Macro> macros;
        Store().ListMacros(macros);
        std::string text;
        for (const Macro& m : macros)
            text += std::to_string(m.macro_id) + " " + m.name + " events " +
                    std::to_string(Stored(m.macro_id).size()) + "\n";
        for (const ProfileId profile : {active, second}) {
            std::vector<KeyAssignment> rows;
            Store().ListKeyAssignments(profile, rows);
            for (const KeyAssignment& a : rows)
                text += std::to_string(profile) + "/" + std::to_string(a.key_code) + " " +
                        std::to_string(a.macro_type) + " " + std::to_string(a.macro_value) + " " +
                        a.macro_desc + "\n";
        }
        std::vector<int> owed;
        Store().ListPendingWrites(owed);
        return text + "owed " + std::to_string(owed.size());
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Store().Execute(c.trigger.c_str()), 0) << c.what;
        const std::string before = snapshot();
        services_.writes.clear();
        EXPECT_FALSE(c.change()) << c.what;
        EXPECT_EQ(snapshot(), before) << c.what;
        EXPECT_TRUE(services_.writes.empty()) << c.what;
        ASSERT_EQ(Store().Execute("DROP TRIGGER fail"), 0) << c.what;
        EXPECT_TRUE(c.change()) << c.what;
        EXPECT_NE(snapshot(), before) << c.what;
    }
    KeyAssignment row;
    EXPECT_FALSE(Store().GetKeyAssignment(second, 4, row));
    EXPECT_EQ(KeyWrites(), std::vector<int>{-1});
}

TEST_F(MacroModelTest, RecordingWithMeasuredDelays) {
    const int macro = AddMacro();
    EXPECT_FALSE(model_.Recording());
    ASSERT_TRUE(model_.StartRecording());
    // The release of the key that pressed the record button is no event of the macro.
    model_.RecordKey(0x20, "Space", true);
    Type(kA, "A", 40);
    // More than 31 s before B: recorded as 31000 ms.
    now_ += 40000;
    Type(kB, "B", 60);
    now_ += 25;
    // A key without a name or code is not an event.
    model_.RecordKey(0, "X", false);
    model_.RecordKey(kA, "", false);
    model_.StopRecording();
    EXPECT_FALSE(model_.Recording());

    using E = std::pair<int, int>;
    const std::vector<E> expected = {{2, kA}, {1, 40}, {3, kA}, {1, 31000},
                                     {2, kB}, {1, 60}, {3, kB}, {1, 25}};
    EXPECT_EQ(Shown(), expected);
    // The trailing delay is stored with the recording.
    EXPECT_EQ(StoredEvents(macro), expected);
    EXPECT_EQ(model_.Rows()[0].text, "\xE2\x86\x93  A");
    EXPECT_EQ(model_.Rows()[2].text, "\xE2\x86\x91  A");
    EXPECT_EQ(model_.Rows()[1].text, "40 ms");
    // Recorded rows are told apart by their stamps.
    for (std::size_t i = 1; i < model_.Rows().size(); ++i)
        EXPECT_NE(model_.Rows()[i].timeStamp, model_.Rows()[i - 1].timeStamp);
}

TEST_F(MacroModelTest, FixedAndNoDelayRecordings) {
    const int macro = AddMacro();
    using E = std::pair<int, int>;
    model_.SetDelayMode(m::kNoDelay);
    ASSERT_TRUE(model_.StartRecording());
    Type(kA, "A", 300);
    model_.StopRecording();
    EXPECT_EQ(StoredEvents(macro), (std::vector<E>{{2, kA}, {3, kA}}));

    // Appending to a list that has rows: the fixed delay precedes the first new key, and
    // follows the last one.
    model_.SetDelayMode(m::kFixedDelay);
    EXPECT_EQ(model_.CommitFixedDelay("50"), 50);
    ASSERT_TRUE(model_.StartRecording());
    Type(kB, "B", 5000);  // the clock does not count here
    model_.StopRecording();
    EXPECT_EQ(StoredEvents(macro),
              (std::vector<E>{{2, kA}, {3, kA}, {1, 50}, {2, kB}, {1, 50}, {3, kB}, {1, 50}}));
    // A list that ends with a delay gets no second one before the next key.
    ASSERT_TRUE(model_.StartRecording());
    Type(kA, "A", 1);
    model_.StopRecording();
    EXPECT_EQ(Shown().size(), 11u);
    EXPECT_EQ(Shown()[7], E(2, kA));

    // No delay before the first key of an empty list.
    model_.ClearAll();
    ASSERT_TRUE(model_.StartRecording());
    Type(kA, "A", 1);
    model_.StopRecording();
    EXPECT_EQ(StoredEvents(macro), (std::vector<E>{{2, kA}, {1, 50}, {3, kA}, {1, 50}}));
}

TEST_F(MacroModelTest, TheRecordingLimitStopsRecordingWithItsMessage) {
    // Nothing selected: recording does not start.
    EXPECT_FALSE(model_.StartRecording());
    std::vector<m::Notice> notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, m::kTextRecord);
    EXPECT_EQ(notices[0].message, GetText(m::kTextNoMacroSelected));

    const int macro = AddMacro();
    ASSERT_TRUE(model_.StartRecording());
    int keys = 0;
    while (model_.Recording() && keys < 100) {
        now_ += 10;
        model_.RecordKey(kA + keys / 2 % 26, "K", keys % 2 == 1);
        ++keys;
    }
    EXPECT_FALSE(model_.Recording());
    // Key, delay, key ...: the delay before the 31st key is the 60th row, and that key
    // is dropped.
    EXPECT_EQ(keys, 31);
    EXPECT_EQ(model_.Rows().size(), static_cast<std::size_t>(m::kRecordingLimit));
    EXPECT_EQ(model_.Rows().back().type, m::kEventDelay);
    EXPECT_EQ(Stored(macro).size(), static_cast<std::size_t>(m::kRecordingLimit));
    notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, m::kTextEvents);
    EXPECT_EQ(notices[0].message, GetText(m::kTextLimitReached));
    // A full list does not start again.
    EXPECT_FALSE(model_.StartRecording());
    EXPECT_EQ(model_.TakeNotices().size(), 1u);
}

TEST_F(MacroModelTest, InsertingPlacesRowsAfterTheSelectedOneAndEditsKeepPairsTogether) {
    const int macro = AddMacro();
    ASSERT_TRUE(model_.Insert(m::kInsertDelay, -1));
    ASSERT_TRUE(model_.Insert(m::kInsertDelay, -1));
    ASSERT_TRUE(model_.Insert(m::kInsertDelay, -1));
    model_.SetDelay(0, "100");
    model_.SetDelay(1, "200");
    model_.SetDelay(2, "300");
    // Row 2 selected (the third): the key's four rows become rows 3 to 6.
    ASSERT_TRUE(model_.Insert(m::kInsertKey, 2, kA, "A"));
    EXPECT_EQ(model_.LastInsertedRow(), 3);
    using E = std::pair<int, int>;
    EXPECT_EQ(StoredEvents(macro),
              (std::vector<E>{{1, 100}, {1, 200}, {1, 300}, {2, kA}, {1, 10}, {3, kA}, {1, 10}}));
    // Rows before the selection keep their places; nothing selected appends.
    ASSERT_TRUE(model_.Insert(m::kInsertLeftClick, 0));
    EXPECT_EQ(Shown()[1], E(4, 1));
    EXPECT_EQ(Shown()[3], E(5, 1));
    ASSERT_TRUE(model_.Insert(m::kInsertRightClick, -1));
    EXPECT_EQ(Shown()[Shown().size() - 4], E(4, 2));
    EXPECT_EQ(model_.Rows()[Shown().size() - 4].text, "\xE2\x86\x93  RB");
    // A key item without a key inserts nothing.
    EXPECT_FALSE(model_.Insert(m::kInsertKey, -1, 0, ""));

    // The press and release inserted together change together, from either half.
    const int up = 9;
    ASSERT_EQ(Shown()[up], E(3, kA));
    ASSERT_TRUE(model_.SetKey(up, kB, "B"));
    EXPECT_EQ(Shown()[7], E(2, kB));
    EXPECT_EQ(Shown()[9], E(3, kB));
    EXPECT_EQ(model_.Rows()[7].text, "\xE2\x86\x93  B");
    ASSERT_TRUE(model_.SetButton(1, 4));
    EXPECT_EQ(Shown()[1], E(4, 4));
    EXPECT_EQ(Shown()[3], E(5, 4));
    EXPECT_EQ(model_.Rows()[3].text, "\xE2\x86\x91  MB");
    EXPECT_FALSE(model_.SetButton(1, 3));  // not one of the mouse's buttons

    // A typed delay: 0, nothing and 20000 become 1, 1 and 10000.
    for (const auto& [typed, stored] :
         {std::pair<const char*, int>{"0", 1}, {"", 1}, {"20000", 10000}, {"x", 1}}) {
        EXPECT_EQ(model_.SetDelay(0, typed), stored) << typed;
        EXPECT_EQ(Stored(macro)[0].value, stored) << typed;
    }
    EXPECT_EQ(model_.Rows()[0].text, "1 ms");
}

// Recorded rows have stamps of their own: a release belongs to the press of its key before
// it, and the editor changes both, so the mouse never presses one key and lets go another.
TEST_F(MacroModelTest, EditingARecordedKeyChangesItsPressAndReleaseTogether) {
    constexpr int kC = 0x43;
    using E = std::pair<int, int>;
    const int macro = AddMacro();
    ASSERT_TRUE(model_.StartRecording());
    Type(kA, "A", 20);
    Type(kB, "B", 20);
    model_.StopRecording();
    ASSERT_EQ(Shown(), (std::vector<E>{{2, kA}, {1, 20}, {3, kA}, {1, 20}, {2, kB}, {1, 20}, {3, kB}}));
    // The release of A becomes C: so does its press.
    ASSERT_TRUE(model_.SetKey(2, kC, "C"));
    EXPECT_EQ(StoredEvents(macro),
              (std::vector<E>{{2, kC}, {1, 20}, {3, kC}, {1, 20}, {2, kB}, {1, 20}, {3, kB}}));
    EXPECT_EQ(Stored(macro)[0].desc, "\xE2\x86\x93  C");
    EXPECT_EQ(Stored(macro)[2].desc, "\xE2\x86\x91  C");
    // The press of B: and its release.
    ASSERT_TRUE(model_.SetKey(4, kA, "A"));
    EXPECT_EQ(Shown()[6], E(3, kA));
    EXPECT_TRUE(model_.TakeNotices().empty());
}

TEST_F(MacroModelTest, AnEditThatWouldLeaveAKeyHeldIsRefusedSayingWhich) {
    const int macro = AddMacro();
    // A pressed twice and released once: the release belongs to the second press, and
    // changing that pair would leave the first press of A without a release.
    const std::vector<MacroEvent> events = {
        {0, macro, 2, 0, kA, 1, "\xE2\x86\x93  A"},
        {0, macro, 2, 1, kA, 2, "\xE2\x86\x93  A"},
        {0, macro, 3, 2, kA, 3, "\xE2\x86\x91  A"},
    };
    ASSERT_TRUE(Store().ReplaceMacroEvents(macro, events));
    model_.Load();
    EXPECT_FALSE(model_.SetKey(2, kB, "B"));
    EXPECT_EQ(StoredEvents(macro), (std::vector<std::pair<int, int>>{{2, kA}, {2, kA}, {3, kA}}));
    const std::vector<m::Notice> notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, m::kTextKeyHeld);
    EXPECT_EQ(notices[0].message,
              "This change would leave A held down when the macro ends, so it was not made.");
    // The first press has no release of its own, but the mouse lets A go at the release
    // of the second: alone as B it would stay held.
    EXPECT_FALSE(model_.SetKey(0, kB, "B"));
    EXPECT_EQ(model_.TakeNotices().size(), 1u);

    // A press held before may change alone: the macro is no worse for it.
    ASSERT_TRUE(model_.DeleteRow(2));
    ASSERT_TRUE(model_.DeleteRow(1));
    EXPECT_TRUE(model_.SetKey(0, kB, "B"));
    EXPECT_EQ(StoredEvents(macro), (std::vector<std::pair<int, int>>{{2, kB}}));
}

// A macro that presses and never releases is kept, but the mouse keeps its last good copy:
// the user is told once, and the macro goes to the mouse again once it releases its keys.
TEST_F(MacroModelTest, ABoundMacroThatLeavesAKeyHeldIsNotSentAndTheUserIsTold) {
    const int macro = AddMacro();
    Bind(services_.state.profile, 3, macro);
    ASSERT_TRUE(model_.Insert(m::kInsertKey, -1, kA, "A"));
    ASSERT_TRUE(model_.Insert(m::kInsertLeftClick, -1));
    EXPECT_EQ(KeyWrites(), (std::vector<int>{3}));
    model_.OnJobFinished(1);
    model_.OnJobFinished(2);  // the second insert's write
    ASSERT_EQ(services_.writes.size(), 2u);
    services_.writes.clear();
    model_.TakeNotices();

    ASSERT_TRUE(model_.DeleteRow(2));  // the release of A
    ASSERT_TRUE(model_.DeleteRow(5));  // the release of the left button
    EXPECT_EQ(Stored(macro).size(), 6u);
    EXPECT_TRUE(services_.writes.empty());
    std::vector<m::Notice> notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].title, m::kTextKeyHeld);
    EXPECT_EQ(notices[1].message,
              "The macro \xE2\x80\x9C"
              "Custom 1\xE2\x80\x9D would leave A, LB held down when it ends, so it was saved but not "
              "sent to the mouse. Give every press its release and the macro is sent.");
    // Further edits while the same keys are held are stored, not sent, and not told again.
    model_.SetDelay(1, "30");
    EXPECT_TRUE(services_.writes.empty());
    EXPECT_TRUE(model_.TakeNotices().empty());
    // Nothing held any more: the macro goes to the mouse.
    ASSERT_TRUE(model_.ClearAll());
    EXPECT_EQ(KeyWrites(), (std::vector<int>{3}));
    EXPECT_TRUE(model_.TakeNotices().empty());
}

TEST_F(MacroModelTest, MovingKeepsRecordIndexContiguous) {
    const int macro = AddMacro();
    for (int ms : {10, 20, 30, 40}) {
        ASSERT_TRUE(model_.Insert(m::kInsertDelay, -1));
        model_.SetDelay(static_cast<int>(model_.Rows().size()) - 1, std::to_string(ms));
    }
    struct Case {
        int row;
        int item;
        int movedTo;
        std::vector<int> values;
    };
    const Case cases[] = {
        {2, m::kMoveUp, 1, {10, 30, 20, 40}},   {1, m::kMoveTop, 0, {30, 10, 20, 40}},
        {0, m::kMoveDown, 1, {10, 30, 20, 40}}, {0, m::kMoveBottom, 3, {30, 20, 40, 10}},
        {0, m::kMoveUp, -1, {30, 20, 40, 10}},  {3, m::kMoveDown, -1, {30, 20, 40, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model_.Move(c.row, c.item), c.movedTo) << c.row << " " << c.item;
        std::vector<int> values;
        for (const auto& [type, value] : StoredEvents(macro))
            values.push_back(value);
        EXPECT_EQ(values, c.values) << c.row << " " << c.item;
    }
}

TEST_F(MacroModelTest, AMacroLongerThanTheMouseHoldsIsRefusedNamingTheLimit) {
    const int macro = AddMacro();
    std::vector<MacroEvent> events;
    for (int i = 0; i < m::kMaxDeviceEvents - 1; ++i)
        events.push_back({0, macro, i % 2 ? 3 : 2, i, kA, i, "A"});
    ASSERT_TRUE(Store().ReplaceMacroEvents(macro, events));
    model_.Load();
    // Two more events would be one too many; a delay still fits.
    EXPECT_FALSE(model_.Insert(m::kInsertLeftClick, -1));
    std::vector<m::Notice> notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].title, m::kTextListFull);
    EXPECT_NE(notices[0].message.find(std::to_string(m::kMaxDeviceEvents)), std::string::npos);
    EXPECT_EQ(Stored(macro).size(), events.size());
    EXPECT_TRUE(model_.Insert(m::kInsertDelay, -1));

    // The editor's own row limit.
    std::vector<MacroEvent> delays;
    for (int i = 0; i < m::kMaxRows; ++i)
        delays.push_back({0, macro, 1, i, 10, i, "10 ms"});
    ASSERT_TRUE(Store().ReplaceMacroEvents(macro, delays));
    model_.Load();
    EXPECT_FALSE(model_.CanInsert());
    notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, GetText(m::kTextLimitReached));
}

TEST_F(MacroModelTest, TheRepeatCountFitsItsByteAndOptionsOfABoundMacroSendTheKeyTable) {
    const int macro = AddMacro();
    EXPECT_EQ(model_.CommitRepeat("300"), 255);
    Macro stored;
    ASSERT_TRUE(Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.play_times, 255);
    for (const auto& [typed, count] :
         {std::pair<const char*, int>{"0", 1}, {"", 1}, {"99999999999999999999", 255}, {"12abc", 12}})
        EXPECT_EQ(m::ClampRepeat(typed), count) << typed;
    // Not bound: nothing for the mouse.
    EXPECT_TRUE(services_.writes.empty());

    Bind(services_.state.profile, 3, macro);
    model_.SetPlayType(m::kPlayToggle);
    ASSERT_TRUE(Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.play_type, m::kPlayToggle);
    EXPECT_EQ(stored.play_times, 1);
    EXPECT_EQ(KeyWrites(), std::vector<int>{-1});
    // The delay options only change how the next recording measures.
    services_.writes.clear();
    model_.OnJobFinished(services_.lastTicket);
    model_.SetDelayMode(m::kFixedDelay);
    EXPECT_EQ(model_.CommitFixedDelay("0"), 1);
    ASSERT_TRUE(Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.delay_type, m::kFixedDelay);
    EXPECT_EQ(stored.delay_time, 1);
    EXPECT_TRUE(services_.writes.empty());
}

TEST_F(MacroModelTest, EditsOfABoundMacroReachTheMouseAndABurstEndsWithOneMoreWrite) {
    const int macro = AddMacro();
    Bind(services_.state.profile, 3, macro);
    Bind(services_.state.profile, 4, macro);
    const ProfileId second = services_.state.profile == 1 ? 2 : 1;
    Bind(second, 5, macro);  // another profile's button goes with its profile
    ASSERT_TRUE(model_.Insert(m::kInsertDelay, -1));
    // Each button of the active profile gets the macro before the key table.
    EXPECT_EQ(KeyWrites(), (std::vector<int>{3, 4}));
    // More edits while those are on their way are only stored...
    model_.SetDelay(0, "5");
    model_.SetDelay(0, "50");
    model_.SetDelay(0, "500");
    EXPECT_EQ(services_.writes.size(), 2u);
    EXPECT_EQ(Stored(macro)[0].value, 500);
    // ...and once both have finished, one more write of each button follows.
    model_.OnJobFinished(1);
    EXPECT_EQ(services_.writes.size(), 2u);
    model_.OnJobFinished(2);
    EXPECT_EQ(KeyWrites(), (std::vector<int>{3, 4, 3, 4}));
    model_.OnJobFinished(3);
    model_.OnJobFinished(4);
    EXPECT_EQ(services_.writes.size(), 4u);
}

TEST_F(MacroModelTest, ImportChecksTheWholeFileFirstAndKeepsTheLibraryOrder) {
    AddMacro();
    const std::string library =
        WriteFile("library.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<macro>\n"
                  "<macro_item macro_name=\"Alpha\" macro_type=\"0\" play_times=\"999\" "
                  "delay_type=\"7\" delay_time=\"0\">\n<record_item>\n"
                  "<item desc=\"x\" index=\"5\" type=\"3\" value=\"65\" timestamp=\"9\"/>\n"
                  "<item desc=\"\" index=\"1\" type=\"2\" value=\"65\" timestamp=\"9\"/>\n"
                  "<item desc=\"\" index=\"3\" type=\"1\" value=\"50000\" timestamp=\"10\"/>\n"
                  "</record_item>\n</macro_item>\n"
                  "<macro_item macro_name=\"Beta\" macro_type=\"2\" play_times=\"4\" "
                  "delay_type=\"2\" delay_time=\"0\"><record_item/></macro_item>\n"
                  "<macro_item macro_name=\"\" macro_type=\"0\" play_times=\"3\" "
                  "delay_type=\"1\" delay_time=\"0\"><record_item>"
                  "<item desc=\"\" index=\"0\" type=\"4\" value=\"16\" timestamp=\"1\"/>"
                  "<item desc=\"\" index=\"1\" type=\"5\" value=\"16\" timestamp=\"1\"/>"
                  "</record_item></macro_item>\n</macro>\n");
    ASSERT_TRUE(model_.Import(library, true));
    ASSERT_EQ(model_.Items().size(), 4u);
    EXPECT_EQ(model_.Items()[1].name, "Alpha");
    EXPECT_EQ(model_.Items()[2].name, "Beta");
    EXPECT_EQ(model_.Items()[3].name, "Custom");  // a blank name gets the word for a new macro
    EXPECT_EQ(model_.SelectedIndex(), 1);
    std::vector<m::Notice> notices = model_.TakeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].message, "Macros imported: 3");
    EXPECT_EQ(services_.changes.back(), session::kStateMacros);

    // Sorted by the file's indexes, numbered from 0, texts made again, values in range.
    const int alpha = model_.Items()[1].id;
    using E = std::pair<int, int>;
    EXPECT_EQ(StoredEvents(alpha), (std::vector<E>{{2, kA}, {1, 31000}, {3, kA}}));
    EXPECT_EQ(Stored(alpha)[0].desc, "\xE2\x86\x93  A");
    EXPECT_EQ(Stored(alpha)[2].desc, "\xE2\x86\x91  x");
    EXPECT_EQ(Stored(alpha)[1].desc, "31000 ms");
    Macro options;
    ASSERT_TRUE(Store().GetMacro(alpha, options));
    EXPECT_EQ(options.play_times, 255);
    EXPECT_EQ(options.delay_type, m::kRecordedDelay);
    ASSERT_TRUE(Store().GetMacro(model_.Items()[2].id, options));
    EXPECT_EQ(options.play_times, 1);  // not a repeat count when it does not repeat
    EXPECT_EQ(options.delay_time, m::kMinDelay);
    EXPECT_EQ(Stored(model_.Items()[3].id)[0].desc, "\xE2\x86\x93  Forward");

    // The same library written out and read back adds the same macros again, each under a
    // name of its own.
    const std::string written = folder_.Path() + "/written.xml";
    ASSERT_TRUE(model_.Export(written, true));
    ASSERT_TRUE(model_.Import(written, true));
    ASSERT_EQ(model_.Items().size(), 8u);
    EXPECT_EQ(StoredEvents(model_.Items()[5].id), StoredEvents(alpha));
    std::vector<std::string> names;
    for (const auto& item : model_.Items())
        names.push_back(item.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Custom 1", "Alpha", "Beta", "Custom", "Custom 1 (2)",
                                               "Alpha (2)", "Beta (2)", "Custom (2)"}));
}

TEST_F(MacroModelTest, AFileWithAnyProblemImportsNothingAndSaysWhy) {
    AddMacro();
    std::string events;
    for (int i = 0; i <= m::kMaxDeviceEvents; ++i)
        events +=
            "<item desc=\"A\" index=\"" + std::to_string(i) + "\" type=\"2\" value=\"65\" timestamp=\"1\"/>";
    const auto single = [](const std::string& name, const std::string& items) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<macro><macroinfo macro_name=\"" + name +
               "\" macro_type=\"0\" play_times=\"1\" delay_type=\"1\" delay_time=\"0\"/><macroitems>" +
               items + "</macroitems></macro>";
    };
    struct Case {
        const char* what;
        std::string text;
        bool library;
        std::string message;
    };
    const Case cases[] = {
        {"not XML", "<macro><macroinfo", false, GetText(m::kTextNotAMacroFile)},
        {"another root", "<profile><macroinfo/></profile>", false, GetText(m::kTextNotAMacroFile)},
        {"a library as one macro", "<macro><macro_item macro_name=\"a\"/></macro>", false,
         GetText(m::kTextNotAMacroFile)},
        {"an empty library", "<macro></macro>", true, GetText(m::kTextNoMacrosInFile)},
        {"an unknown event", single("Odd", "<item desc=\"\" index=\"0\" type=\"9\" value=\"1\"/>"), false,
         "The macro \xE2\x80\x9COdd\xE2\x80\x9D in the file holds an event the mouse cannot play. Nothing "
         "was imported."},
        {"a key beyond the table", single("Big", "<item desc=\"\" index=\"0\" type=\"2\" value=\"300\"/>"),
         false,
         "The macro \xE2\x80\x9C"
         "Big\xE2\x80\x9D in the file holds an event the mouse cannot play. Nothing was imported."},
        {"a button the mouse lacks", single("B3", "<item desc=\"\" index=\"0\" type=\"4\" value=\"3\"/>"),
         false,
         "The macro \xE2\x80\x9C"
         "B3\xE2\x80\x9D in the file holds an event the mouse cannot play. Nothing was imported."},
        {"a key left held",
         single("Held",
                "<item desc=\"\xE2\x86\x93  A\" index=\"0\" type=\"2\" value=\"65\"/>"
                "<item desc=\"\" index=\"1\" type=\"4\" value=\"2\"/>"),
         false,
         "The macro \xE2\x80\x9CHeld\xE2\x80\x9D in the file would leave A, RB held down when it ends. "
         "Nothing was imported."},
        {"too long", single("Long", events), false,
         "The macro \xE2\x80\x9CLong\xE2\x80\x9D in the file is too long: a macro holds at most " +
             std::to_string(m::kMaxDeviceEvents) + " key and mouse button events and " +
             std::to_string(m::kMaxRows) + " rows. Nothing was imported."},
    };
    for (const Case& c : cases) {
        const std::string path = WriteFile("bad.xml", c.text);
        EXPECT_FALSE(model_.Import(path, c.library)) << c.what;
        const std::vector<m::Notice> notices = model_.TakeNotices();
        ASSERT_EQ(notices.size(), 1u) << c.what;
        EXPECT_EQ(notices[0].title, m::kTextImport) << c.what;
        EXPECT_EQ(notices[0].message, c.message) << c.what;
        std::vector<Macro> macros;
        EXPECT_EQ(Store().ListMacros(macros), 1) << c.what;
    }
    // A library whose second macro is bad adds not even the first.
    const std::string mixed = WriteFile(
        "mixed.xml",
        "<macro><macro_item macro_name=\"Good\"><record_item/></macro_item>"
        "<macro_item macro_name=\"Bad\"><record_item><item type=\"0\"/></record_item></macro_item></macro>");
    EXPECT_FALSE(model_.Import(mixed, true));
    std::vector<Macro> macros;
    EXPECT_EQ(Store().ListMacros(macros), 1);
    std::vector<MacroEvent> orphans;
    EXPECT_EQ(Store().ListMacroEvents(0, orphans), 0);
    EXPECT_EQ(model_.Items().size(), 1u);
}

}  // namespace
}  // namespace whisker::test
