// The macro page in the main window over the simulated mouse: each action is checked in
// the store's rows and, for macros a button plays, in what the simulated mouse decoded
// from the frames it was sent.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/Language.h"
#include "app/TextTable.h"
#include "gui/SessionWindowFixture.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/macro/MacroPage.h"
#include "ui/pages/macro/RecordEditDlg.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/FocusChain.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/RecordList.h"

namespace whisker::test {
namespace {

using ui::MacroPage;
namespace m = ui::macro;
using Event = std::pair<int, int>;  // type, value
using Bytes = std::vector<int>;

// The code the page stores for the A key in its event rows; the library written by the import test
// uses the same number as value="65".
constexpr int kA = 0x41;
// The code for B in the store's rows, compared with what is recorded when B is typed.
constexpr int kB = 0x42;
// How A appears in the macro bytes the simulated mouse decoded, which differs from kA in the
// store.
constexpr int kUsageA = 0x04;
// The key value that macros are bound to; MouseSlot reads its three bytes at key_table indices 9,
// 10 and 11.
constexpr int kBoundKey = 3;

// Each test runs on a window started with the simulated mouse, with the macro page shown and
// active, and with the page's clock replaced by now_, so recorded delays are exactly the amounts a
// test adds.
class MacroPageTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        ASSERT_TRUE(StartWithMouse());
        // The state changes of the start reach the window as posted messages.
        QTest::qWait(100);
        ShowTab(ui::kItemMacro);
        // The page is looked up by its menu item and cast; a null result fails the setup before
        // any test touches it.
        page_ = dynamic_cast<MacroPage*>(window_.PageOfItem(ui::kItemMacro));
        ASSERT_NE(page_, nullptr);
        ASSERT_TRUE(page_->IsShown());
        // The first product the simulator offers; MouseSlot and MouseMacro read that product's
        // settings.
        product_ = host_->Simulator()->ProductNames().front();
        // Keys reach the recorder only while this window is active, as the test with another
        // active window shows, so setup waits until activation has happened.
        window_.GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
        // From here on the page reads its time from now_, which starts at 5000, and the helpers
        // move it forward by hand.
        page_->Model().SetClock([this] { return now_; });
    }

    template <typename T>
    T* Control(int id) const {
        return window_.GetControlAs<T>(id);
    }
    void Click(int id) { Control<DUI::ButtonBase>(id)->Click(); }
    DUI::MacroList* Macros() const { return Control<DUI::MacroList>(MacroPage::kIdMacroList); }
    DUI::CRecordList* Events() const { return Control<DUI::CRecordList>(MacroPage::kIdEventList); }
    // The list item's data holds the macro_id, as the first test checks against the store, so this
    // yields the selected macro's id.
    int SelectedMacro() const { return static_cast<int>(Macros()->GetCurData()); }

    // A menu item chosen as the user chooses it: the menu posts its message to the window.
    void ChooseInMenu(int item) {
        // The menu the page has open at this moment; the caller must have opened one first, as
        // Insert and PressMore do.
        DUI::MenuWnd* menu = page_->OpenMenu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(menu->Choose(item)) << item;
        // The chosen item posts its message rather than sending it, so pending events are
        // processed before any check reads the result.
        QApplication::processEvents();
    }
    void Insert(int item) {
        Click(MacroPage::kIdInsert);
        ChooseInMenu(item);
    }
    // A key pressed and released as the keyboard delivers it (XKB keycode).
    static void PressKey(QWidget* to, int qtKey, quint32 scanCode) {
        // Both events go through sendEvent, so the widget has handled them when this returns; the
        // tests pass 38 for A and 56 for B.
        QKeyEvent press(QEvent::KeyPress, qtKey, {}, scanCode, 0, 0, {});
        QApplication::sendEvent(to, &press);
        QKeyEvent release(QEvent::KeyRelease, qtKey, {}, scanCode, 0, 0, {});
        QApplication::sendEvent(to, &release);
    }
    // Types A or B into the event list while recording, `gap` ms between events.
    void TypeRecorded(int qtKey, quint32 scanCode, int gap) {
        // The clock moves by gap before the press and again before the release. With gap 40 then
        // 70 from 5000, A goes down at 5040 and up at 5080, and B goes down at 5150 and up at
        // 5220, so the rows hold 40 between A's press and release and 70 between each later pair.
        now_ += gap;
        QKeyEvent press(QEvent::KeyPress, qtKey, {}, scanCode, 0, 0, {});
        QApplication::sendEvent(Events(), &press);
        now_ += gap;
        QKeyEvent release(QEvent::KeyRelease, qtKey, {}, scanCode, 0, 0, {});
        QApplication::sendEvent(Events(), &release);
    }
    void StartRecording() {
        Click(MacroPage::kIdRecord);
        ASSERT_TRUE(page_->Recording());
        // Recorded keys are taken from the event list, so typing must wait until the focus has
        // moved there.
        ASSERT_TRUE(WaitFor([&] { return Events()->hasFocus(); }));
    }

    std::vector<MacroEvent> StoredRows(int macroId) {
        std::vector<MacroEvent> events;
        // Reads straight from the store rather than the list, so the tests see what was persisted.
        host_->Store().ListMacroEvents(macroId, events);
        return events;
    }
    // Types and values of the stored events, their record_index checked on the way.
    std::vector<Event> Stored(int macroId) {
        std::vector<Event> events;
        const std::vector<MacroEvent> rows = StoredRows(macroId);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Each row's record_index must equal its position 0, 1, 2 and so on, so every
            // comparison made through Stored also proves the indexes stay contiguous after
            // inserts, moves and deletes.
            EXPECT_EQ(rows[i].record_index, static_cast<int>(i));
            events.emplace_back(rows[i].type, rows[i].value);
        }
        return events;
    }
    // The same pairs as the list widget shows them; tests compare this with Stored to show that
    // list and store agree.
    std::vector<Event> Listed() const {
        std::vector<Event> rows;
        for (const DUI::RecordItem& r : Events()->GetRecordItems())
            rows.emplace_back(r.type, r.value);
        return rows;
    }
    void Bind(ProfileId profile, int keyCode, int macroId) {
        KeyAssignment row;
        row.profile = profile;
        row.key_code = keyCode;
        // A fixed macro_type with macro_value holding the macro id binds keyCode in that profile
        // to the macro.
        row.macro_type = 4;
        row.macro_value = macroId;
        row.macro_desc = "bound";
        // A zero return from SetKeyAssignment fails the test.
        ASSERT_NE(host_->Store().SetKeyAssignment(row), 0);
    }
    // The profile of the session's current state; bindings made for it are the ones the mouse's
    // key table is checked for.
    ProfileId ActiveProfile() const { return host_->Session().State().profile; }
    // The frames sent from now on, once every posted job has run.
    std::function<std::vector<int>()> FramesFromHere() {
        // Settling first keeps frames from earlier jobs out of the count.
        Settle();
        // Only the count already written is kept, so this must be called before the action whose
        // frames are wanted.
        const std::size_t before = WrittenCommands().size();
        return [this, before] {
            Settle();
            std::vector<int> sent = WrittenCommands();
            // Drops the entries that were there at the call: with 5 written before and 7 now, the
            // last 2 are returned. This relies on WrittenCommands only growing.
            sent.erase(sent.begin(), sent.begin() + static_cast<std::ptrdiff_t>(before));
            return sent;
        };
    }
    // Every job posted has run and its result reached the window, which may post more.
    void Settle() {
        // One round waits for the posted jobs and then lets the window handle their results.
        // Handling a result may post another job, so three rounds let a chain of that depth
        // finish. Each wait is bounded at 5000 ms, and a timeout fails the check.
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(host_->Session().WaitIdle(5000));
            QApplication::processEvents();
        }
    }
    Bytes MouseSlot(int keyValue) {
        Settle();
        const auto settings = host_->Simulator()->Settings(product_);
        // Three bytes per key: key 3 reads entries 9, 10 and 11.
        const std::size_t at = static_cast<std::size_t>(3 * keyValue);
        return {settings->key_table[at], settings->key_table[at + 1], settings->key_table[at + 2]};
    }
    Bytes MouseMacro(int keyValue) {
        Settle();
        const auto settings = host_->Simulator()->Settings(product_);
        // A key with no macro on the mouse gives an empty Bytes.
        const auto found = settings->macros.find(keyValue);
        return found == settings->macros.end() ? Bytes{} : Bytes(found->second.begin(), found->second.end());
    }

    // Runs `act`, which opens the key dialog modally; `inside` acts on it once it is up.
    static void WithKeyDialog(const std::function<void()>& act,
                              const std::function<void(ui::RecordEditDlg&)>& inside) {
        // act blocks inside the dialog's modal loop, so WhileModal runs inside once the window
        // named kWindowName is up. inside must close the dialog, and the second check then
        // confirms that it is gone.
        EXPECT_TRUE(WhileModal(ui::RecordEditDlg::kWindowName, act, inside)) << "the key dialog opened";
        EXPECT_EQ(DUI::MDialog::FindWindow(ui::RecordEditDlg::kWindowName), nullptr) << "the dialog is gone";
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = folder_.Path() + "/" + name;
        WriteFileBytes(path, text);
        return path;
    }

    MacroPage* page_ = nullptr;
    std::string product_;
    int64_t now_ = 5000;
    ScopedTempDir folder_;
};

TEST_F(MacroPageTest, ThreeAddsGiveCustomOneToThree) {
    EXPECT_EQ(Macros()->GetItemCount(), 0);
    // Nothing to record into: the record button says so and nothing starts.
    std::vector<ui::MessageRequest> shown;
    // Answers every message box with Ok and keeps the request, so the test can check what was
    // shown without a dialog blocking.
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        shown.push_back(request);
        return ui::kMessageOk;
    });
    // With no macro to record into, one message is shown and recording stays off.
    Click(MacroPage::kIdRecord);
    EXPECT_FALSE(page_->Recording());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, GetText(387));

    // Each add stores a new macro named by its count, from "Custom 1" to "Custom 3".
    for (int i = 0; i < 3; ++i)
        Click(MacroPage::kIdAdd);
    ASSERT_EQ(Macros()->GetItemCount(), 3);
    std::vector<Macro> stored;
    host_->Store().ListMacros(stored);
    ASSERT_EQ(stored.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Macros()->GetItemText(i), "Custom " + std::to_string(i + 1));
        EXPECT_EQ(stored[static_cast<std::size_t>(i)].name, "Custom " + std::to_string(i + 1));
        // The list item's data is the stored macro_id, which SelectedMacro relies on.
        EXPECT_EQ(Macros()->GetItemData(i), stored[static_cast<std::size_t>(i)].macro_id);
    }
    // The macro added last, at index 2, is the one selected.
    EXPECT_EQ(Macros()->GetCurSel(), 2);
    // A new macro starts with recorded delays, repeat play and a repeat count of 1.
    EXPECT_TRUE(Control<DUI::CRadioButton>(MacroPage::kIdRecordedDelay)->GetCheck());
    EXPECT_TRUE(Control<DUI::CRadioButton>(MacroPage::kIdPlayRepeat)->GetCheck());
    EXPECT_EQ(Control<DUI::MEdit>(MacroPage::kIdRepeatField)->GetTitle(), "1");
    // The key page offers them.
    QApplication::processEvents();
    // The key page fills its combo box from posted messages, so those are processed before control
    // 77 is counted.
    EXPECT_EQ(window_.GetControlAs<DUI::MComboBox>(77)->GetCount(), 3);
}

TEST_F(MacroPageTest, RecordingKeysWithTheirDelays) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    StartRecording();
    // Everything but the event list and the stop button waits for the end.
    EXPECT_FALSE(Control<DUI::MControl>(MacroPage::kIdAdd)->IsEnabled());
    EXPECT_FALSE(Control<DUI::MControl>(MacroPage::kIdMacroList)->IsEnabled());
    EXPECT_FALSE(Control<DUI::MControl>(MacroPage::kIdInsert)->IsEnabled());
    // While recording, the record button takes the stop title, text 359.
    EXPECT_EQ(Control<DUI::MControl>(MacroPage::kIdRecord)->GetTitle(), GetText(359));
    TypeRecorded(Qt::Key_A, 38, 40);
    TypeRecorded(Qt::Key_B, 56, 70);
    // After two typed keys the list already holds 7 rows: four key rows and the three delays
    // between them. The trailing delay is added only when recording stops.
    EXPECT_EQ(Events()->GetItemCount(), 7);  // shown as they come
    // Tab leaves the list for the stop button, the only other control of the page on.
    const std::vector<DUI::MControl*> chain = DUI::FocusChain(window_.GetControls());
    const auto list = std::find(chain.begin(), chain.end(), Events());
    ASSERT_NE(list, chain.end());
    ASSERT_NE(list + 1, chain.end());
    // Tab from the event list lands on the stop button.
    EXPECT_EQ(*(list + 1), Control<DUI::MControl>(MacroPage::kIdRecord));
    // The 15 ms that pass between B's release and the stop click become the trailing delay row.
    now_ += 15;
    Click(MacroPage::kIdRecord);
    EXPECT_FALSE(page_->Recording());
    EXPECT_TRUE(Control<DUI::MControl>(MacroPage::kIdAdd)->IsEnabled());
    // After stopping, the controls are on again and the button's title goes back to text 358.
    EXPECT_EQ(Control<DUI::MControl>(MacroPage::kIdRecord)->GetTitle(), GetText(358));

    // A down, A up, B down, B up with the time between them, and the time after the last
    // key, stored with the recording.
    const std::vector<Event> expected = {{2, kA}, {1, 40}, {3, kA}, {1, 70},
                                         {2, kB}, {1, 70}, {3, kB}, {1, 15}};
    // The store and the list hold the same eight rows, and Stored also checks record_index 0 to 7.
    EXPECT_EQ(Stored(macro), expected);
    EXPECT_EQ(Listed(), expected);
    // Each row carries a desc text built from its key: row 0 is A's press and row 6 is B's
    // release.
    EXPECT_EQ(StoredRows(macro)[0].desc, "\xE2\x86\x93  A");
    EXPECT_EQ(StoredRows(macro)[6].desc, "\xE2\x86\x91  B");
}

TEST_F(MacroPageTest, AKeyPressedWhileAnotherWindowIsActiveIsNotRecorded) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    StartRecording();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(WaitFor([&] { return other.isActiveWindow(); }));
    // The list keeps the focus in its window, yet nothing is taken.
    ASSERT_EQ(window_.GetSafeHwnd()->focusWidget(), Events());
    TypeRecorded(Qt::Key_A, 38, 30);
    EXPECT_EQ(Events()->GetItemCount(), 0);

    other.hide();
    window_.GetSafeHwnd()->activateWindow();
    ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
    Events()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return Events()->hasFocus(); }));
    TypeRecorded(Qt::Key_B, 56, 30);
    Click(MacroPage::kIdRecord);
    const std::vector<Event> stored = Stored(macro);
    ASSERT_GE(stored.size(), 3u);
    EXPECT_EQ(stored[0], Event(2, kB));
    // No row holds A's value, so A was neither recorded nor added later.
    EXPECT_EQ(std::count_if(stored.begin(), stored.end(), [](const Event& e) { return e.second == kA; }), 0);
}

TEST_F(MacroPageTest, TheEventLimitStopsRecordingWithItsMessage) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    std::vector<ui::MessageRequest> shown;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        shown.push_back(request);
        return ui::kMessageOk;
    });
    StartRecording();
    int presses = 0;
    // Sends presses only, 10 ms apart, until the page stops recording by itself; the bound of 40
    // ends the loop if it never does.
    while (page_->Recording() && presses < 40) {
        now_ += 10;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, {}, 38, 0, 0, {});
        QApplication::sendEvent(Events(), &press);
        ++presses;
    }
    EXPECT_FALSE(page_->Recording());
    // The 31st press is the one that stops recording, and the store and the list then hold exactly
    // kRecordingLimit rows.
    EXPECT_EQ(presses, 31);
    EXPECT_EQ(StoredRows(macro).size(), static_cast<std::size_t>(m::kRecordingLimit));
    EXPECT_EQ(Events()->GetItemCount(), m::kRecordingLimit);
    // One message, titled with text 355 and worded with text 386, and the page is out of recording
    // with Add enabled again.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, GetText(355));
    EXPECT_EQ(shown[0].message, GetText(386));
    EXPECT_TRUE(Control<DUI::MControl>(MacroPage::kIdAdd)->IsEnabled());
}

TEST_F(MacroPageTest, RepeatThreeHundredShowsAndSends255) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    // Binding the macro to kBoundKey makes that key's slot on the mouse reflect the play settings.
    Bind(ActiveProfile(), kBoundKey, macro);
    auto* field = Control<DUI::MEdit>(MacroPage::kIdRepeatField);
    field->SetTitle("300");
    // The repeat field commits when it loses focus; the notification is delivered directly, as the
    // field would deliver it.
    window_.OnMessage(MacroPage::kIdRepeatField, DUI::kNotifyKillFocus, 0, 0);
    // 300 is clamped to 255, shown in the field and stored as play_times.
    EXPECT_EQ(field->GetTitle(), "255");
    Macro stored;
    ASSERT_TRUE(host_->Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.play_times, 255);
    // The slot's third byte carries the count, 255 being 0xFF. Its second byte is the key with
    // 0x20 set: 3 | 0x20 = 0x23.
    EXPECT_EQ(MouseSlot(kBoundKey), (Bytes{0x90, kBoundKey | 0x20, 0xFF}));

    // Repeating until pressed again: the field is off and the slot says so.
    Click(MacroPage::kIdPlayToggle);
    EXPECT_FALSE(field->IsEnabled());
    // The second byte now has 0x40 set instead (0x43), and the count byte is 0.
    EXPECT_EQ(MouseSlot(kBoundKey), (Bytes{0x90, kBoundKey | 0x40, 0x00}));
}

TEST_F(MacroPageTest, InsertingAtRowTwoShiftsTheLaterRows) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    // Each inserted delay is 10 ms, so the empty macro ends up with four rows of {1, 10}.
    for (int i = 0; i < 4; ++i)
        Insert(m::kInsertDelay);
    // The editor types a delay: clamped as it is typed.
    Events()->Choose(3);
    auto* value = Control<DUI::MEdit>(MacroPage::kIdValueField);
    ASSERT_TRUE(value->IsVisible());
    value->Editor()->setText("20000");
    // The value is clamped on each text change: 20000 becomes 10000, both in the field and in the
    // store's row 3.
    window_.OnMessage(MacroPage::kIdValueField, DUI::kNotifyTextChanged, 0, 0);
    EXPECT_EQ(value->GetTitle(), "10000");
    EXPECT_EQ(Stored(macro)[3], Event(1, 10000));

    Events()->Choose(2);
    // Inserting a key after row 2 adds four rows behind it: press, 10 ms, release, 10 ms. The old
    // row 3 (10000) moves to index 7, and the press at index 3 is selected.
    WithKeyDialog([&] { Insert(m::kInsertKey); },
                  [&](ui::RecordEditDlg& dialog) {
                      QWidget* field = dialog.GetControlAs<DUI::MEdit>(ui::RecordEditDlg::kIdKey)->Editor();
                      // The dialog takes a key only once it is armed, so the press waits for that.
                      ASSERT_TRUE(WaitFor([&] { return dialog.Armed(); }));
                      PressKey(field, Qt::Key_A, 38);
                      // The dialog turns XKB keycode 38 into the code kA.
                      EXPECT_EQ(dialog.Key().code, kA);
                      dialog.GetControlAs<DUI::ButtonBase>(ui::RecordEditDlg::kIdOk)->Click();
                  });
    const std::vector<Event> expected = {{1, 10}, {1, 10}, {1, 10}, {2, kA},
                                         {1, 10}, {3, kA}, {1, 10}, {1, 10000}};
    EXPECT_EQ(Stored(macro), expected);
    EXPECT_EQ(Listed(), expected);
    EXPECT_EQ(Events()->GetCurSel(), 3);  // the inserted press

    // Closing the dialog without a key inserts nothing.
    WithKeyDialog([&] { Insert(m::kInsertKey); },
                  [&](ui::RecordEditDlg& dialog) {
                      dialog.GetControlAs<DUI::ButtonBase>(ui::RecordEditDlg::kIdClose)->Click();
                  });
    // Close rather than Ok: no key is inserted and the count stays at eight rows.
    EXPECT_EQ(Stored(macro).size(), expected.size());
}

TEST_F(MacroPageTest, MovingARowKeepsRecordIndexContiguous) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    // A left click inserts four rows into an empty macro: {4, 1}, 10 ms, {5, 1}, 10 ms.
    Insert(m::kInsertLeftClick);
    Events()->Choose(3);
    // The new 10 ms delay goes after the selected row 3, at index 4, and is then set to 25.
    Insert(m::kInsertDelay);
    Events()->Choose(4);
    Control<DUI::MEdit>(MacroPage::kIdValueField)->Editor()->setText("25");
    window_.OnMessage(MacroPage::kIdValueField, DUI::kNotifyTextChanged, 0, 0);
    ASSERT_EQ(Stored(macro), (std::vector<Event>{{4, 1}, {1, 10}, {5, 1}, {1, 10}, {1, 25}}));

    // Move up swaps rows 4 and 3, and the selection follows to row 3.
    Click(MacroPage::kIdMoveUp);
    EXPECT_EQ(Events()->GetCurSel(), 3);
    EXPECT_EQ(Stored(macro), (std::vector<Event>{{4, 1}, {1, 10}, {5, 1}, {1, 25}, {1, 10}}));
    // The row's more button: its menu moves it to the top.
    Events()->PressMore(3);
    ChooseInMenu(m::kMoveTop);
    EXPECT_EQ(Events()->GetCurSel(), 0);
    EXPECT_EQ(Stored(macro), (std::vector<Event>{{1, 25}, {4, 1}, {1, 10}, {5, 1}, {1, 10}}));
    // Move down swaps rows 0 and 1.
    Click(MacroPage::kIdMoveDown);
    EXPECT_EQ(Stored(macro), (std::vector<Event>{{4, 1}, {1, 25}, {1, 10}, {5, 1}, {1, 10}}));
    // The editor's button choice changes the press and its release.
    Events()->Choose(0);
    auto* buttons = Control<DUI::MComboBox>(MacroPage::kIdButtonBox);
    ASSERT_TRUE(buttons->IsVisible());
    // Changing the button on the press at row 0 changes its release at row 3 too, so both values
    // become 4.
    buttons->Choose(2);  // middle
    EXPECT_EQ(Stored(macro), (std::vector<Event>{{4, 4}, {1, 25}, {1, 10}, {5, 4}, {1, 10}}));
    // Deleting row 0 removes only that row. The release stays, and the rows behind it shift up
    // with their indexes still contiguous.
    Click(MacroPage::kIdDeleteEvent);
    EXPECT_EQ(Stored(macro), (std::vector<Event>{{1, 25}, {1, 10}, {5, 4}, {1, 10}}));
}

TEST_F(MacroPageTest, EditingABoundMacroSendsItsPacketsThenTheKeyTable) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    Bind(ActiveProfile(), kBoundKey, macro);
    // Counting starts after the binding, so only the frames caused by the key insert are compared.
    std::function<std::vector<int>()> sent = FramesFromHere();
    WithKeyDialog([&] { Insert(m::kInsertKey); },
                  [&](ui::RecordEditDlg& dialog) {
                      QWidget* field = dialog.GetControlAs<DUI::MEdit>(ui::RecordEditDlg::kIdKey)->Editor();
                      ASSERT_TRUE(WaitFor([&] { return dialog.Armed(); }));
                      PressKey(field, Qt::Key_A, 38);
                      dialog.GetControlAs<DUI::ButtonBase>(ui::RecordEditDlg::kIdOk)->Click();
                  });
    const std::vector<int> frames = sent();
    // Exactly two commands, 0x08 then 0x09, in that order.
    ASSERT_EQ(frames, (std::vector<int>{0x08, 0x09}));
    // A down, 10 ms, A up, 10 ms.
    EXPECT_EQ(MouseMacro(kBoundKey), (Bytes{0x30, 10, 0, kUsageA, 0xB0, 10, 0, kUsageA}));
    // Once the key plays the macro, the bound key's slot starts with 0x90.
    EXPECT_EQ(MouseSlot(kBoundKey)[0], 0x90);

    // A delay typed in the editor goes to the mouse too.
    Events()->Choose(1);
    Control<DUI::MEdit>(MacroPage::kIdValueField)->Editor()->setText("300");
    window_.OnMessage(MacroPage::kIdValueField, DUI::kNotifyTextChanged, 0, 0);
    // 300 ms is 0x012C, so the press's delay bytes become 0x2C, 0x01, while the release keeps 10.
    EXPECT_EQ(MouseMacro(kBoundKey), (Bytes{0x30, 0x2C, 0x01, kUsageA, 0xB0, 10, 0, kUsageA}));
}

TEST_F(MacroPageTest, DeletingABoundMacroResetsTheButtonInEveryProfileAndSendsTheKeyTable) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    Insert(m::kInsertLeftClick);
    // Whichever of profiles 1 and 2 is not active, so the macro ends up bound in two profiles.
    const ProfileId second = ActiveProfile() == 1 ? 2 : 1;
    Bind(ActiveProfile(), kBoundKey, macro);
    Bind(second, 4, macro);
    // The key table as it is when the macro plays on the button.
    Events()->Choose(0);
    // Choosing a button on the click's press edits the macro, which sends it to the mouse and sets
    // the bound slot.
    Control<DUI::MComboBox>(MacroPage::kIdButtonBox)->Choose(1);
    ASSERT_EQ(MouseSlot(kBoundKey)[0], 0x90);

    std::vector<ui::MessageRequest> shown;
    // The reply can change between clicks; the first delete is answered with Cancel.
    int reply = ui::kMessageCancel;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        shown.push_back(request);
        return reply;
    });
    Click(MacroPage::kIdDelete);
    // Cancel on the two-button confirmation titled kTextDeleteTitle keeps the macro.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].titleId, m::kTextDeleteTitle);
    EXPECT_EQ(shown[0].kind, ui::kMessageTwoButtons);
    EXPECT_EQ(Macros()->GetItemCount(), 1);

    // Counting starts after the cancelled delete, so the frames that follow belong to the
    // confirmed one.
    std::function<std::vector<int>()> sent = FramesFromHere();
    reply = ui::kMessageOk;
    Click(MacroPage::kIdDelete);
    EXPECT_EQ(Macros()->GetItemCount(), 0);
    EXPECT_EQ(Events()->GetItemCount(), 0);
    Macro gone;
    EXPECT_FALSE(host_->Store().GetMacro(macro, gone));
    EXPECT_TRUE(StoredRows(macro).empty());
    KeyAssignment row;
    // Both bindings are gone, in the active profile and in the other one.
    EXPECT_FALSE(host_->Store().GetKeyAssignment(ActiveProfile(), kBoundKey, row));
    EXPECT_FALSE(host_->Store().GetKeyAssignment(second, 4, row));
    // The confirmed delete sends only command 0x09.
    EXPECT_EQ(sent(), std::vector<int>{0x09});
    // The bound key's slot holds {0x10, 0x08, 0x00} again.
    EXPECT_EQ(MouseSlot(kBoundKey), (Bytes{0x10, 0x08, 0x00}));  // the back button again
}

TEST_F(MacroPageTest, ImportOfALibraryOfThreeGivesThreeMacrosInOrder) {
    std::string library = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<macro>\n";
    // The names are out of alphabetical order, so the list order can show that the file's order is
    // kept.
    for (const char* name : {"Zulu", "Alpha", "Mike"}) {
        library += std::string("<macro_item macro_name=\"") + name +
                   "\" macro_type=\"0\" play_times=\"2\" delay_type=\"1\" delay_time=\"0\"><record_item>"
                   "<item desc=\"\xE2\x86\x93  A\" index=\"0\" type=\"2\" value=\"65\" timestamp=\"1\"/>"
                   "<item desc=\"\xE2\x86\x91  A\" index=\"1\" type=\"3\" value=\"65\" timestamp=\"1\"/>"
                   "</record_item></macro_item>\n";
    }
    library += "</macro>\n";
    const std::string good = WriteFile("library.xml", library);
    // A file whose item has the value 999 and no closing root tag.
    const std::string bad = WriteFile("bad.xml",
                                      "<macro><macro_item macro_name=\"x\"><record_item>"
                                      "<item type=\"2\" value=\"999\"/></record_item></macro_item>");
    std::string answerPath = good;
    std::vector<ui::MacroFileDialog> asked;
    // Answers every file dialog with answerPath and records which kind was asked for.
    ui::ScopedMacroFileAnswer files([&](ui::MacroFileDialog kind, const std::string&) {
        asked.push_back(kind);
        return answerPath;
    });
    std::vector<ui::MessageRequest> shown;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        shown.push_back(request);
        return ui::kMessageOk;
    });
    // With no macro at all the library button still offers the import.
    Click(MacroPage::kIdLibraryMenu);
    ChooseInMenu(m::kLibraryImportAll);
    ASSERT_EQ(Macros()->GetItemCount(), 3);
    EXPECT_EQ(Macros()->GetItemText(0), "Zulu");
    EXPECT_EQ(Macros()->GetItemText(1), "Alpha");
    EXPECT_EQ(Macros()->GetItemText(2), "Mike");
    // The first imported macro is selected, with its two rows listed and its play_times of 2 in
    // the repeat field.
    EXPECT_EQ(Macros()->GetCurSel(), 0);
    EXPECT_EQ(Listed(), (std::vector<Event>{{2, kA}, {3, kA}}));
    EXPECT_EQ(Control<DUI::MEdit>(MacroPage::kIdRepeatField)->GetTitle(), "2");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, GetText(26));
    // One message gives the number of macros imported.
    EXPECT_EQ(shown[0].message, "Macros imported: 3");
    EXPECT_EQ(asked, std::vector<ui::MacroFileDialog>{ui::MacroFileDialog::kImport});

    // A malformed file: nothing, and the message says why.
    answerPath = bad;
    Click(MacroPage::kIdLibraryMenu);
    ChooseInMenu(m::kLibraryImportAll);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].message, GetText(m::kTextNotAMacroFile));
    std::vector<Macro> stored;
    // The bad file adds nothing: ListMacros still returns 3.
    EXPECT_EQ(host_->Store().ListMacros(stored), 3);
    EXPECT_EQ(Macros()->GetItemCount(), 3);

    // The selected macro exported from its row's menu and imported again as one macro, under
    // a name of its own.
    answerPath = folder_.Path() + "/alpha.xml";
    // Row 1 is Alpha; its more button offers the export and the single import.
    Macros()->PressMore(1);
    ChooseInMenu(m::kLibraryExport);
    EXPECT_EQ(asked.back(), ui::MacroFileDialog::kExport);
    Macros()->PressMore(1);
    ChooseInMenu(m::kLibraryImport);
    ASSERT_EQ(Macros()->GetItemCount(), 4);
    // The name is taken, so the import is appended at index 3 as "Alpha (2)" with the same two
    // rows.
    EXPECT_EQ(Macros()->GetItemText(3), "Alpha (2)");
    EXPECT_EQ(Stored(static_cast<int>(Macros()->GetItemData(3))), (std::vector<Event>{{2, kA}, {3, kA}}));
}

TEST_F(MacroPageTest, RenamingInPlace) {
    Click(MacroPage::kIdAdd);
    const int macro = SelectedMacro();
    // Ending the in-place edit stores the new name.
    Macros()->BeginEdit(0);
    Macros()->InPlaceEditor()->setText("Combo");
    Macros()->EndEdit();
    Macro stored;
    ASSERT_TRUE(host_->Store().GetMacro(macro, stored));
    EXPECT_EQ(stored.name, "Combo");
    EXPECT_EQ(Macros()->GetItemText(0), "Combo");
    // An emptied name is not stored; the list shows the stored one again.
    Macros()->BeginEdit(0);
    Macros()->InPlaceEditor()->setText("");
    Macros()->EndEdit();
    EXPECT_EQ(Macros()->GetItemText(0), "Combo");
}

TEST_F(MacroPageTest, EveryControlIsNamedAndReachedByTheKeyboard) {
    Click(MacroPage::kIdAdd);
    // Two delays give the event list rows, so once row 0 is chosen the row controls such as the
    // value field and move button are shown.
    Insert(m::kInsertDelay);
    Insert(m::kInsertDelay);
    Events()->Choose(0);
    const std::vector<DUI::MControl*> chain = DUI::FocusChain(window_.GetControls());
    auto at = [&](int id) {
        // A control missing from the chain gives chain.size(), so each EXPECT_LT below means the
        // control was found.
        return std::find(chain.begin(), chain.end(), window_.GetControl(id)) - chain.begin();
    };
    const int reachable[] = {MacroPage::kIdMacroList,   MacroPage::kIdAdd,        MacroPage::kIdDelete,
                             MacroPage::kIdLibraryMenu, MacroPage::kIdEventList,  MacroPage::kIdInsert,
                             MacroPage::kIdDeleteEvent, MacroPage::kIdClearAll,   MacroPage::kIdRecord,
                             MacroPage::kIdNoDelay,     MacroPage::kIdFixedDelay, MacroPage::kIdPlayRepeat,
                             MacroPage::kIdRepeatField, MacroPage::kIdTypeBox,    MacroPage::kIdValueField,
                             MacroPage::kIdMoveDown};
    for (int id : reachable)
        EXPECT_LT(at(id), static_cast<std::ptrdiff_t>(chain.size())) << id;
    // The library, then the events, then the recorder: Tab leaves a recording for its
    // stop button.
    EXPECT_LT(at(MacroPage::kIdMacroList), at(MacroPage::kIdEventList));
    EXPECT_LT(at(MacroPage::kIdAdd), at(MacroPage::kIdEventList));
    EXPECT_LT(at(MacroPage::kIdClearAll), at(MacroPage::kIdNoDelay));
    EXPECT_LT(at(MacroPage::kIdMoveDown), at(MacroPage::kIdRecord));

    auto name = [&](int id) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(window_.GetControl(id));
        return iface ? iface->text(QAccessible::Name).toStdString() : std::string();
    };
    // Every control in the page's id range that is visible and takes focus must have a non-empty
    // accessible name; null and hidden controls are skipped.
    for (int id = MacroPage::kIds.first; id <= MacroPage::kIds.last; ++id) {
        DUI::MControl* control = window_.GetControl(id);
        if (control && control->IsVisible() && control->focusPolicy() != Qt::NoFocus) {
            EXPECT_FALSE(name(id).empty()) << id;
        }
    }
    // The lists and fields take their names from the language texts.
    EXPECT_EQ(name(MacroPage::kIdMacroList), GetText(352));
    EXPECT_EQ(name(MacroPage::kIdEventList), GetText(355));
    EXPECT_EQ(name(MacroPage::kIdValueField), GetText(392));
    EXPECT_EQ(name(MacroPage::kIdRepeatField), GetText(367));

    // The Menu key on a list opens its row's menu.
    Events()->setFocus(Qt::TabFocusReason);
    // Key_Menu on the focused event list opens the menu of the selected row 0, which has two
    // items.
    QTest::keyClick(Events(), Qt::Key_Menu);
    ASSERT_NE(page_->OpenMenu(), nullptr);
    EXPECT_EQ(page_->OpenMenu()->GetItemCount(), 2);  // down and to the bottom
    EXPECT_TRUE(page_->OpenMenu()->Menu()->isVisible());
    page_->OpenMenu()->Close();

    // In Chinese.
    SetCurrentLanguage(kLcidChineseSimplified);
    // The language change reaches the page as a posted message, so the test waits until the title
    // shows text 350.
    window_.PostMessage(ui::kMsgLanguage, 0, 0);
    ASSERT_TRUE(
        WaitFor([&] { return Control<DUI::MControl>(MacroPage::kIdTitle)->GetTitle() == GetText(350); }));
    // The default names follow the language: text 351 followed by the number.
    EXPECT_EQ(Macros()->GetItemText(0), GetText(351) + " 1");
    EXPECT_EQ(Control<DUI::MControl>(MacroPage::kIdRecord)->GetTitle(), GetText(358));
    EXPECT_EQ(name(MacroPage::kIdLibraryMenu), "导入 / 导出");
    // English is set again so later tests see the texts they expect.
    SetCurrentLanguage(kLcidEnglish);
}

}  // namespace
}  // namespace whisker::test
