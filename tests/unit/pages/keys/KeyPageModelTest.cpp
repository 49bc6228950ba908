// The key page's rules over a real store: what each choice stores, which job follows, the
// lock of the primary button, the texts of the bindings and of the key list.
#include "ui/pages/keys/KeyPageModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>

#include "app/Language.h"
#include "app/TextTable.h"
#include "platform/Folders.h"
#include "support/FakePageServices.h"

namespace whisker::test {
namespace {

using ui::keys::KeyPageModel;
using Outcome = KeyPageModel::Outcome;
namespace keys = ui::keys;

// Each test gets a fresh fake services object and a model built on it. services_ is declared
// before model_, so it exists when model_ is constructed with it, and the model reads the store
// and description through it.
class KeyPageModelTest : public ::testing::Test {
protected:
    // The module folder is pointed at the share directory and the language is set to English so
    // GetText and the description resolve to fixed texts. The description is loaded before Reload
    // so the model picks up its buttons and default functions.
    void SetUp() override {
        platform::SetModuleFolderOverride(ShareDir());
        SetCurrentLanguage(kLcidEnglish);
        ASSERT_TRUE(LoadMouseDescription(ShareDir() + "device/whisker_m1.xml", services_.description));
        model_.Reload();
    }
    // Clears the folder override so no later test inherits the share directory.
    void TearDown() override { platform::SetModuleFolderOverride(std::nullopt); }

    // Returns nullopt when the store holds no row for this key in the current profile; the tests
    // read that absence as the button falling back to its description default.
    std::optional<KeyAssignment> Row(int keyCode) {
        KeyAssignment row;
        if (!services_.store.GetKeyAssignment(services_.state.profile, keyCode, row))
            return std::nullopt;
        return row;
    }
    // Writes the row straight into the store, so no question is asked and no job is posted. A
    // store result of 0 fails the test, but the ASSERT only returns from this helper.
    void Bind(int keyCode, int type, int value, int value2 = 0, const std::string& desc = "bound") {
        KeyAssignment row;
        row.profile = services_.state.profile;
        row.key_code = keyCode;
        row.macro_type = type;
        row.macro_value = value;
        row.macro_value2 = value2;
        row.macro_desc = desc;
        ASSERT_NE(services_.store.SetKeyAssignment(row), 0);
    }
    // The macro keys of the key-table jobs posted (-1: the table alone).
    std::vector<int> KeyTableWrites() const {
        // Every posted write must be the key-table job. macro_key is recorded per job, so {-1}
        // means one table-only send and {4} means a send carrying key 4.
        std::vector<int> keys;
        for (const session::JobRequest& request : services_.writes) {
            EXPECT_EQ(request.job, session::kJobWriteKeys);
            keys.push_back(request.macro_key);
        }
        return keys;
    }

    FakePageServices services_;
    KeyPageModel model_{services_};
};

// Button 0 is locked. Each of the four assign paths returns kLocked and asks one OK-only question,
// so four actions give four questions, and nothing is stored or sent.
TEST_F(KeyPageModelTest, ThePrimaryButtonIsLockedForEveryFunction) {
    const std::function<Outcome()> actions[] = {
        [&] { return model_.Assign(0, keys::kMultimedia, 6, "Volume Up"); },
        [&] { return model_.AssignDisabled(0); },
        [&] { return model_.AssignFire(0, "3", "50"); },
        [&] {
            return model_.AssignCombination(0, 'A', "A", {true, false, false, false});
        },
    };
    for (const auto& action : actions)
        EXPECT_EQ(action(), Outcome::kLocked);
    ASSERT_EQ(services_.asked.size(), 4u);
    for (const FakePageServices::Question& q : services_.asked) {
        EXPECT_EQ(q.title, keys::kTextLockedTitle);
        EXPECT_EQ(q.message, keys::kTextLockedMessage);
        EXPECT_EQ(q.buttons, ui::AskButtons::kOk);
    }
    EXPECT_FALSE(Row(0));
    EXPECT_TRUE(services_.writes.empty());
}

// The row stores the menu's type and item value on function layer 0 with the chosen description,
// and one table-only job follows.
TEST_F(KeyPageModelTest, AMenuChoiceIsStoredThenTheKeyTableIsSent) {
    EXPECT_EQ(model_.Assign(3, keys::kMultimedia, 6, "Volume Up"), Outcome::kStored);
    const std::optional<KeyAssignment> row = Row(3);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->macro_type, 3);
    EXPECT_EQ(row->macro_value, 6);
    EXPECT_EQ(row->fn_layer, 0);
    EXPECT_EQ(row->macro_desc, "Volume Up");
    EXPECT_EQ(model_.LastText(), GetText(117));
    EXPECT_EQ(KeyTableWrites(), std::vector<int>{-1});
    // A second choice replaces the row.
    EXPECT_EQ(model_.AssignDisabled(3), Outcome::kStored);
    EXPECT_EQ(Row(3)->macro_type, keys::kDisabled);
    EXPECT_EQ(Row(3)->macro_value, 1);
    EXPECT_EQ(model_.LastText(), GetText(139));
}

// A change the store refuses reaches neither the mouse nor silence: the window is told at
// once, since no job follows that would tell it.
TEST_F(KeyPageModelTest, AChoiceTheStoreRefusesIsToldAndNothingIsSent) {
    // The trigger aborts every insert into the key table, so the store write fails with that
    // message. The failure must reach unsentFailures with the SQL error text, and no job may be
    // posted.
    services_.store.Execute(
        "CREATE TRIGGER fail BEFORE INSERT ON t_key_macro_data BEGIN SELECT RAISE(ABORT, 'disk refused'); "
        "END");
    EXPECT_NE(model_.Assign(3, keys::kMultimedia, 6, "Volume Up"), Outcome::kStored);
    EXPECT_FALSE(Row(3));
    EXPECT_TRUE(services_.writes.empty());
    ASSERT_EQ(services_.unsentFailures.size(), 1u);
    EXPECT_NE(services_.unsentFailures[0].find("disk refused"), std::string::npos)
        << services_.unsentFailures[0];
}

TEST_F(KeyPageModelTest, AMacroBindingSendsItsMacroBeforeTheKeyTable) {
    // AddMacro returns a nonzero id that Macros() then lists. Binding it stores the id as the row
    // value, and the single job carries key 4 rather than -1.
    const int macro = services_.store.AddMacro("Custom 1");
    ASSERT_NE(macro, 0);
    ASSERT_EQ(model_.Macros().size(), 1u);
    EXPECT_EQ(model_.Macros()[0].id, macro);
    EXPECT_EQ(model_.Assign(4, keys::kMacroFunction, macro, "Custom 1"), Outcome::kStored);
    EXPECT_EQ(Row(4)->macro_value, macro);
    EXPECT_EQ(KeyTableWrites(), std::vector<int>{4});
}

// The interval lands in macro_value clamped to 5..255, and the count lands in macro_value2 clamped
// to 0..255. For example, "3","300" stores count 3 and interval 255, and "300","3" stores count
// 255 and interval 5. Empty text reads as 0, so the count stays 0 and the interval rises to 5.
// Digits too long for any integer clamp to 255 instead of wrapping.
TEST_F(KeyPageModelTest, FireNumbersAreClampedWhenTheRowIsBuilt) {
    struct Case {
        const char* count;
        const char* interval;
        int storedCount;
        int storedInterval;
    };
    const Case cases[] = {
        {"3", "300", 3, 255},     {"300", "3", 255, 5},
        {"", "", 0, 5},           {"0", "5", 0, 5},
        {"255", "255", 255, 255}, {"99999999999999999999999", "18446744073709551617", 255, 255},
    };
    // Every case rewrites key 2, so each pass checks the replacement row.
    for (const Case& c : cases) {
        EXPECT_EQ(model_.AssignFire(2, c.count, c.interval), Outcome::kStored) << c.count;
        const std::optional<KeyAssignment> row = Row(2);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->macro_type, keys::kFireKey);
        EXPECT_EQ(row->macro_value, c.storedInterval) << c.interval;
        EXPECT_EQ(row->macro_value2, c.storedCount) << c.count;
        EXPECT_EQ(model_.LastText(), GetText(161));
    }
}

// The mask bits are Ctrl 1, Shift 2, Alt 4 and Win 8. Ctrl + Alt + A gives 0x01|0x04 = 0x05 with
// usage 0x04. The text joins the held modifiers in the order Ctrl, Shift, Alt, Win, then the key
// name. A key without a usage stores 0 and is left out of the text.
TEST_F(KeyPageModelTest, ACombinationStoresUsageMaskAndItsText) {
    struct Case {
        int virtualKey;
        const char* name;
        input::Modifiers modifiers;
        int usage;
        int mask;
        const char* text;
    };
    const Case cases[] = {
        // Spelt as the command line spells a combination.
        {'A', "A", {true, false, true, false}, 0x04, 0x05, "Ctrl + Alt + A"},
        {0x74, "F5", {true, true, true, true}, 0x3E, 0x0F, "Ctrl + Shift + Alt + Win + F5"},
        {0, "", {false, false, false, true}, 0x00, 0x02, "Shift"},
        {0x70, "F1", {}, 0x3A, 0x00, "F1"},
        {0x69, "Page Up", {false, true, false, false}, 0x61, 0x08, "Win + Page Up"},
        // A key the mouse cannot send is not named: the row holds the modifier alone.
        {0xAD, "Mute", {true, false, false, false}, 0x00, 0x01, "Ctrl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model_.AssignCombination(2, c.virtualKey, c.name, c.modifiers), Outcome::kStored) << c.text;
        const std::optional<KeyAssignment> row = Row(2);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->macro_type, keys::kKeyCombination);
        EXPECT_EQ(row->macro_value, c.usage) << c.text;
        EXPECT_EQ(row->macro_value2, c.mask) << c.text;
        EXPECT_EQ(row->macro_desc, c.text);
        EXPECT_EQ(model_.LastText(), c.text);
    }
    // Each stored combination posts exactly one job.
    EXPECT_EQ(services_.writes.size(), std::size(cases));
}

// Each of these virtual keys gives no usable key, and with no modifiers held AssignCombination
// returns kNothing. The existing multimedia binding on key 2 must survive, and nothing is asked or
// sent.
TEST_F(KeyPageModelTest, NeitherKeyNorModifierStoresNothing) {
    Bind(2, keys::kMultimedia, 8);
    for (int virtualKey : {0, 0x10, 0xAD}) {
        EXPECT_EQ(model_.AssignCombination(2, virtualKey, "x", {}), Outcome::kNothing) << virtualKey;
    }
    // A menu without a chosen item (value 0) neither deletes the binding.
    EXPECT_EQ(model_.Assign(2, keys::kMultimedia, 0, ""), Outcome::kNothing);
    EXPECT_EQ(Row(2)->macro_type, keys::kMultimedia);
    EXPECT_TRUE(services_.writes.empty());
    EXPECT_TRUE(services_.asked.empty());
}

// For each button, only the menu of its function type is active. The value is the chosen item, or
// 0 when that value has no item in the menu, as with wheel up in the mouse menu or a macro id that
// no longer exists. The empty text is "Not used", except that the mouse menu uses text 112 and a
// missing macro shows the row's stored description. A combination has no menu, and key 5 has no
// row, so it shows the description's DPI function with value 3.
TEST_F(KeyPageModelTest, OnlyTheMenuOfTheButtonsFunctionShowsAValue) {
    Bind(3, keys::kMultimedia, 6);     // Volume Up
    Bind(4, keys::kMouseFunction, 7);  // wheel up: no item of the mouse menu
    Bind(2, keys::kKeyCombination, 4, 1, "Ctrl + A");
    const int macro = services_.store.AddMacro("Reload");
    ASSERT_NE(macro, 0);
    Bind(0, keys::kMacroFunction, macro, 0, "Reload");
    Bind(1, keys::kMacroFunction, macro + 1, 0, "Gone");  // deleted since
    // Checking the literal confirms the English texts were loaded.
    const std::string notUsed = GetText(keys::kTextNotUsed);
    EXPECT_EQ(notUsed, "Not used");
    struct Case {
        int key;
        keys::FunctionType active;  // 0: no menu
        int value;
        std::string emptyText;  // of the active menu
    };
    const Case cases[] = {
        {3, keys::kMultimedia, 6, notUsed},
        {4, keys::kMouseFunction, 0, GetText(112)},
        {2, {}, 0, notUsed},
        {5, keys::kDpiFunction, 3, notUsed},  // no row: the description's own function
        {0, keys::kMacroFunction, macro, notUsed},
        {1, keys::kMacroFunction, 0, "Gone"},
        {-1, {}, 0, notUsed},  // no button selected
    };
    for (const Case& c : cases) {
        // Menus that are not active must show value 0 and the "Not used" text.
        for (const keys::FunctionMenu& menu : keys::FunctionMenus()) {
            const KeyPageModel::MenuShown shown = model_.ShownInMenu(c.key, menu.type);
            const bool active = menu.type == c.active;
            EXPECT_EQ(shown.active, active) << c.key << " in menu " << menu.type;
            EXPECT_EQ(shown.value, active ? c.value : 0) << c.key << " in menu " << menu.type;
            EXPECT_EQ(shown.emptyText, active ? c.emptyText : notUsed) << c.key << " in menu " << menu.type;
        }
    }
}

// No answers are queued at this point, and both resets come back cancelled with the rows and job
// list untouched.
TEST_F(KeyPageModelTest, ResetsAskFirstAndBringTheDefaultsBack) {
    Bind(1, keys::kMultimedia, 6);
    Bind(3, keys::kDisabled, 1);
    // Declined: nothing changes, nothing is sent.
    EXPECT_EQ(model_.ResetKey(1), Outcome::kCancelled);
    EXPECT_EQ(model_.ResetAll(), Outcome::kCancelled);
    EXPECT_TRUE(Row(1));
    EXPECT_TRUE(services_.writes.empty());
    ASSERT_EQ(services_.asked.size(), 2u);
    EXPECT_EQ(services_.asked[0].title, keys::kTextResetTitle);
    EXPECT_EQ(services_.asked[0].message, keys::kTextResetMessage);
    EXPECT_EQ(services_.asked[0].buttons, ui::AskButtons::kOkCancel);

    // The two accepted answers are used in order. ResetKey removes only key 1's row, so its text
    // falls back to the description, and ResetAll then removes key 3's row. Each reset posts one
    // table-only job.
    services_.answers = {ui::kAnswerAccepted, ui::kAnswerAccepted};
    EXPECT_EQ(model_.ResetKey(1), Outcome::kStored);
    EXPECT_FALSE(Row(1));
    EXPECT_TRUE(Row(3));
    EXPECT_EQ(model_.LastText(), GetText(107));  // right button, from the description
    EXPECT_EQ(model_.ResetAll(), Outcome::kStored);
    EXPECT_FALSE(Row(3));
    EXPECT_EQ(KeyTableWrites(), (std::vector<int>{-1, -1}));
}

// The lock blocks assigning only; a row on button 0 can still be removed.
TEST_F(KeyPageModelTest, TheLockedButtonCanStillBeReset) {
    Bind(0, keys::kMouseFunction, 3);  // e.g. from an imported profile
    services_.answers = {ui::kAnswerAccepted};
    EXPECT_EQ(model_.ResetKey(0), Outcome::kStored);
    EXPECT_FALSE(Row(0));
}

// Without a product database, every change, including resets that were agreed to, returns
// kNotStored and posts nothing.
TEST_F(KeyPageModelTest, NothingIsSentWhenNothingCouldBeStored) {
    services_.opened = false;  // no product database
    services_.answers = {ui::kAnswerAccepted, ui::kAnswerAccepted};
    EXPECT_EQ(model_.Assign(2, keys::kMultimedia, 6, "Volume Up"), Outcome::kNotStored);
    EXPECT_EQ(model_.AssignFire(2, "3", "50"), Outcome::kNotStored);
    EXPECT_EQ(model_.ResetKey(2), Outcome::kNotStored);
    EXPECT_EQ(model_.ResetAll(), Outcome::kNotStored);
    EXPECT_TRUE(services_.writes.empty());
}

// Keys() has one entry per described button, indexed by key value. Each entry's function text is
// the stored binding's text, or the description default when the button has no row.
TEST_F(KeyPageModelTest, KeysShowTheirNamesAndWhatTheyDo) {
    Bind(3, keys::kMultimedia, 6);
    Bind(4, keys::kFireKey, 50, 3);
    const std::vector<KeyPageModel::Key> keys = model_.Keys();
    ASSERT_EQ(keys.size(), 6u);
    EXPECT_EQ(keys[1].keyValue, 1);
    EXPECT_EQ(keys[1].name, GetText(107));
    EXPECT_EQ(keys[1].function, GetText(107));
    EXPECT_EQ(keys[3].name, GetText(110));
    EXPECT_EQ(keys[3].function, GetText(117));
    EXPECT_EQ(keys[4].function, GetText(161));
    EXPECT_EQ(keys[5].function, GetText(142));

    // The editor shows the stored function, else the factory one of the description.
    const KeyPageModel::Function stored = model_.FunctionOf(4);
    EXPECT_TRUE(stored.stored);
    EXPECT_EQ(stored.type, keys::kFireKey);
    EXPECT_EQ(stored.value, 50);
    EXPECT_EQ(stored.value2, 3);
    const KeyPageModel::Function factory = model_.FunctionOf(5);
    EXPECT_FALSE(factory.stored);
    EXPECT_EQ(factory.type, keys::kDpiFunction);
    EXPECT_EQ(factory.value, 3);

    // Before a description names any button: six numbered placeholders.
    services_.description = {};
    model_.Reload();
    const std::vector<KeyPageModel::Key> placeholders = model_.Keys();
    ASSERT_EQ(placeholders.size(), 6u);
    EXPECT_EQ(placeholders[0].name, GetText(103) + " 1");
    EXPECT_EQ(placeholders[5].name, GetText(103) + " 6");
}

}  // namespace
}  // namespace whisker::test
