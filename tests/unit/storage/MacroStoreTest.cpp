/*
 * Checks the macro store: macros with their play settings, and their event rows in t_macrorecord.
 * Event builds events whose type, delay and description come from their index, which lets the
 * tests check both sort order and column placement. EventRows counts every event row straight from
 * the database file through RawDatabase, across all macros, so it shows rows that delete or
 * replace removed or left behind.
 */
#include <gtest/gtest.h>

#include "StoreFixture.h"

namespace whisker::test {
namespace {

class MacroStoreTest : public StoreFixture {
protected:
    void SetUp() override { OpenStore(); }

    static MacroEvent Event(int macroId, int index, int value) {
        MacroEvent e;
        e.macro_id = macroId;
        // Type alternates with index parity (index 0 gives 1, index 1 gives 2), and delay_time is
        // 1000 plus the index.
        e.type = index % 2 + 1;
        e.record_index = index;
        e.value = value;
        e.delay_time = 1000 + index;
        e.desc = "键 " + std::to_string(index);
        return e;
    }

    int EventRows() {
        RawDatabase raw(DatabaseFile());
        return std::stoi(raw.Single("SELECT count(*) FROM t_macrorecord"));
    }
};

TEST_F(MacroStoreTest, NewMacroPlaysOnceWithFixedDelayAndNoEvents) {
    // A macro added by name only gets the play and delay defaults checked below; an id of 0 means
    // failure.
    const int id = store_.AddMacro("Combo ✓");
    ASSERT_NE(id, 0);
    Macro macro;
    ASSERT_TRUE(store_.GetMacro(id, macro));
    EXPECT_EQ(macro.macro_id, id);
    EXPECT_EQ(macro.name, "Combo ✓");
    EXPECT_EQ(macro.play_type, 0);
    EXPECT_EQ(macro.play_times, 1);
    EXPECT_EQ(macro.delay_type, 1);
    EXPECT_EQ(macro.delay_time, 0);
    std::vector<MacroEvent> events;
    EXPECT_EQ(store_.ListMacroEvents(id, events), 0);
}

TEST_F(MacroStoreTest, SettingsUpdateAndRename) {
    Macro m;
    m.name = "imported";
    m.play_type = 2;
    m.play_times = 5;
    m.delay_type = 0;
    m.delay_time = 30;
    // Unlike AddMacro, this keeps the given play and delay values, as the readback of 5 and 30
    // shows.
    const int id = store_.AddMacroWithSettings(m);
    Macro read;
    ASSERT_TRUE(store_.GetMacro(id, read));
    EXPECT_EQ(read.play_times, 5);
    EXPECT_EQ(read.delay_time, 30);
    // The readbacks show the arguments in order: name, play_type, a third value, delay_type and
    // delay_time (40).
    EXPECT_TRUE(store_.UpdateMacro(id, "upd", 1, 3, 2, 40));
    ASSERT_TRUE(store_.GetMacro(id, read));
    EXPECT_EQ(read.name, "upd");
    EXPECT_EQ(read.play_type, 1);
    EXPECT_EQ(read.delay_type, 2);
    // Renaming changes only the name; delay_time 40 from the update survives.
    EXPECT_TRUE(store_.RenameMacro(id, "مفتاح"));
    ASSERT_TRUE(store_.GetMacro(id, read));
    EXPECT_EQ(read.name, "مفتاح");
    EXPECT_EQ(read.delay_time, 40);
    // Only one macro exists in this test, so id + 1 finds nothing.
    EXPECT_FALSE(store_.GetMacro(id + 1, read));
}

TEST_F(MacroStoreTest, EventsComeBackSortedByIndexWithEveryColumn) {
    const int id = store_.AddMacro("m");
    // Events are inserted with indexes 2, 0, 1; the list must sort them and drop the id + 5 event
    // by macro id.
    store_.AddMacroEvents({Event(id, 2, 30), Event(id, 0, 10), Event(id, 1, 20)});
    store_.AddMacroEvent(Event(id + 5, 0, 99));  // another macro's event
    std::vector<MacroEvent> events;
    ASSERT_EQ(store_.ListMacroEvents(id, events), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].record_index, i);
        // 10 * (i + 1) gives back the inserted values 10, 20 and 30 in index order.
        EXPECT_EQ(events[i].value, 10 * (i + 1));
        EXPECT_EQ(events[i].type, i % 2 + 1);
        EXPECT_EQ(events[i].delay_time, 1000 + i);
        EXPECT_EQ(events[i].desc, "键 " + std::to_string(i));
        EXPECT_EQ(events[i].macro_id, id);
    }
}

TEST_F(MacroStoreTest, DeletingAMacroTakesItsEventsAndLeavesKeyAssignments) {
    const int keep = store_.AddMacro("keep");
    const int drop = store_.AddMacro("drop");
    store_.AddMacroEvents({Event(keep, 0, 1), Event(drop, 0, 2), Event(drop, 1, 3)});
    KeyAssignment bound;
    bound.profile = 1;
    bound.key_code = 3;
    bound.macro_type = 9;
    // The key is bound to the macro about to be deleted. Deleting it leaves the binding pointing
    // at the removed id.
    bound.macro_value = drop;
    store_.SetKeyAssignment(bound);

    EXPECT_TRUE(store_.DeleteMacro(drop));
    Macro macro;
    EXPECT_FALSE(store_.GetMacro(drop, macro));
    // Of the three events, only keep's one remains.
    EXPECT_EQ(EventRows(), 1);
    KeyAssignment read;
    ASSERT_TRUE(store_.GetKeyAssignment(1, 3, read));
    EXPECT_EQ(read.macro_value, drop);
    std::vector<Macro> macros;
    ASSERT_EQ(store_.ListMacros(macros), 1);
    EXPECT_EQ(macros[0].name, "keep");
}

TEST_F(MacroStoreTest, ReplacingTheEventListSwapsItWhole) {
    const int id = store_.AddMacro("m");
    store_.AddMacroEvents({Event(id, 0, 1), Event(id, 1, 2), Event(id, 2, 3)});
    // The new list's macro ids are taken from the macro being saved.
    EXPECT_TRUE(store_.ReplaceMacroEvents(id, {Event(0, 0, 7), Event(0, 1, 8)}));
    std::vector<MacroEvent> events;
    ASSERT_EQ(store_.ListMacroEvents(id, events), 2);
    EXPECT_EQ(events[0].value, 7);
    EXPECT_EQ(events[1].value, 8);
    // Two rows in the whole table means the old three were removed, not kept beside the new ones.
    EXPECT_EQ(EventRows(), 2);
    // An empty list leaves the macro with no events.
    EXPECT_TRUE(store_.ReplaceMacroEvents(id, {}));
    EXPECT_EQ(store_.ListMacroEvents(id, events), 0);
}

}  // namespace
}  // namespace whisker::test
