// The profile dialog over the main window on the simulated mouse: switching, renaming,
// and the exchange of profile files through the window's message 1705.
#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <map>
#include <tuple>

#include "app/TextTable.h"
#include "descriptions/ConfigKeys.h"
#include "descriptions/XmlDocument.h"
#include "exchange/ProfileExchange.h"
#include "gui/SessionWindowFixture.h"
#include "storage/LightingDefaults.h"
#include "storage/Schema.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/profile/ProfileDlg.h"
#include "ui/toolkit/Buttons.h"

namespace whisker::test {
namespace {

using ui::ProfileDlg;

// Everything the store holds for a profile except its id, row ids and name.
using ProfileRows =
    std::tuple<std::map<std::string, std::string>,
               std::vector<std::tuple<int, int, int, int, int, std::string>>, std::vector<int>>;

// Collects what a profile holds so two profiles can be compared with ==: the value of each default
// configuration key the store has for the profile, each key assignment as a tuple, and six
// integers per light. Ids and names are left out, so a profile and its imported copy can compare
// equal.
ProfileRows RowsOf(SettingsDatabase& store, ProfileId profile) {
    ProfileRows rows;
    std::size_t count = 0;
    // DefaultConfiguration fills count with the length of the returned array, and the loop reads
    // exactly that many entries.
    const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string value;
        // Only keys with a stored value get a map entry, so a profile missing a key differs from
        // one that holds it with any value.
        if (store.GetConfigValue(profile, defaults[i].key, value))
            std::get<0>(rows)[defaults[i].key] = value;
    }
    std::vector<KeyAssignment> keys;
    store.ListKeyAssignments(profile, keys);
    // Tuples are appended in the order ListKeyAssignments returns them, so the comparison also
    // depends on that order.
    for (const KeyAssignment& k : keys)
        std::get<1>(rows).emplace_back(k.key_code, k.macro_type, k.macro_value, k.macro_value2,
                                       k.macro_value3, k.macro_desc);
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    // Each light adds six integers in a fixed order. Only colour entries 0 and 6 are compared, so
    // differences in the other colour entries do not show.
    for (const LightSetting& l : lights) {
        for (int v : {l.mode, l.brightness, l.speed, l.status, l.color_value[0], l.color_value[6]})
            std::get<2>(rows).push_back(v);
    }
    return rows;
}

// Every test starts with the simulated mouse connected and profile 1 active, and records each
// message box in told_ instead of showing it.
class ProfileDialogTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        // Asserting here stops the test before any body runs if the mouse never comes up.
        ASSERT_TRUE(StartWithMouse());
        // Points into host_, so it is valid only as long as host_ is.
        store_ = &host_->Store();
        ASSERT_EQ(host_->Session().CurrentProfile(), 1);
    }

    // Opens the dialog from the profile button and runs `act` on it while it is shown;
    // then lets the window act on the dialog's choice and waits for the mouse.
    void WithDialog(const std::function<void(ProfileDlg&)>& act) {
        bool ran = false;
        // Queued before the click because the click call does not return until the dialog has
        // closed. The zero-delay timer fires inside that wait, while the dialog is shown.
        QTimer::singleShot(0, [&] {
            auto* dialog = dynamic_cast<ProfileDlg*>(DUI::MDialog::FindWindow(ProfileDlg::kWindowName));
            // An ASSERT here returns only from the lambda. act is then skipped and ran stays
            // false.
            ASSERT_NE(dialog, nullptr);
            EXPECT_TRUE(dialog->IsWindowVisible());
            ran = true;
            act(*dialog);
        });
        // A test that leaves the dialog open fails instead of hanging.
        QTimer::singleShot(5000, [] {
            // Only a modal dialog still open is cancelled. This ends the wait so the following
            // expectations can report the failure.
            if (DUI::MDialog* left = DUI::MDialog::FindWindow(ProfileDlg::kWindowName);
                left && left->IsModal())
                left->DoCancel();
        });
        window_.OnMessage(ui::kIdProfile, DUI::kNotifyClick, 0, 0);
        EXPECT_TRUE(ran);
        EXPECT_EQ(DUI::MDialog::FindWindow(ProfileDlg::kWindowName), nullptr) << "the dialog is gone";
        QApplication::processEvents();  // the posted choice
        // Fails the test if the session's jobs are not finished within 5000 ms, so frame counts
        // are never read mid-write.
        ASSERT_TRUE(host_->Session().WaitIdle(5000));
        QApplication::processEvents();  // the session's state on the window
    }
    // Clicks through the control itself, so the dialog handles it as it would a user's click.
    static void Press(ProfileDlg& dialog, int id) { dialog.GetControlAs<DUI::ButtonBase>(id)->Click(); }
    static void ClickOutside(ProfileDlg& dialog) {
        // Sent synchronously to the dialog's widget, as losing focus to another window would be.
        QEvent deactivate(QEvent::WindowDeactivate);
        QApplication::sendEvent(dialog.GetSafeHwnd(), &deactivate);
    }
    // The frames written from `from` on.
    static std::vector<int> FramesSince(std::size_t from) {
        // from is clamped to the size, so a start past the end gives an empty vector instead of an
        // invalid iterator. For example, size 10 and from 12 start at begin+10.
        const std::vector<int> all = WrittenCommands();
        return std::vector<int>(all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
    }
    static bool Has(const std::vector<int>& frames, int command) {
        return std::find(frames.begin(), frames.end(), command) != frames.end();
    }
    std::string Folder() const { return home_.Root(); }

    SettingsDatabase* store_ = nullptr;
    std::vector<ui::MessageRequest> told_;
    // Every request is answered OK, so no test blocks on a message box.
    ui::ScopedMessageAnswer answer_{[this](const ui::MessageRequest& r) {
        told_.push_back(r);
        return ui::kMessageOk;
    }};
};

TEST_F(ProfileDialogTest, OpensAboveTheProfileButtonWithTheActiveProfileMarked) {
    WithDialog([&](ProfileDlg& dialog) {
        // Built in global coordinates because the dialog's geometry is that of a top-level window
        // on the screen.
        const QRect button(window_.GetControl(ui::kIdProfile)->mapToGlobal(QPoint(0, 0)),
                           window_.GetControl(ui::kIdProfile)->size());
        const QRect shown = dialog.GetSafeHwnd()->geometry();
        EXPECT_EQ(shown.width(), button.width());
        // QRect::bottom() is top + height - 1, so strictly less means the dialog ends above the
        // button without overlapping it.
        EXPECT_LT(shown.bottom(), button.top());
        EXPECT_EQ(dialog.List()->GetItemCount(), 4);
        // Row data is the profile id, so 1 means the active profile is the selected row.
        EXPECT_EQ(dialog.List()->GetCurData(), 1);
        // Escape closes without a choice, so the active profile stays 1 below.
        QTest::keyClick(dialog.List(), Qt::Key_Escape);
    });
    EXPECT_EQ(host_->Session().CurrentProfile(), 1);
}

TEST_F(ProfileDialogTest, ChoosingTheActiveProfileWritesItWholeAgain) {
    const std::size_t before = WrittenCommands().size();
    // Row 0 is profile 1, already active, yet choosing it still writes the profile.
    WithDialog([](ProfileDlg& dialog) { dialog.List()->Choose(0); });
    const std::vector<int> frames = FramesSince(before);
    // Each command must appear at least once since before. Their order is not checked.
    for (int command : {0x09, 0x03, 0x04, 0x02, 0x06, 0x07})
        EXPECT_TRUE(Has(frames, command)) << std::hex << command;
    EXPECT_EQ(host_->Session().CurrentProfile(), 1);
}

TEST_F(ProfileDialogTest, ArrowsOnlyMoveAndEnterChooses) {
    WithDialog([](ProfileDlg& dialog) {
        dialog.List()->setFocus();
        // Two Down presses move from row 0 to row 2, profile 3. Only Return makes it the active
        // profile.
        QTest::keyClick(dialog.List(), Qt::Key_Down);
        QTest::keyClick(dialog.List(), Qt::Key_Down);
        EXPECT_TRUE(dialog.IsWindowVisible()) << "moving is not choosing";
        QTest::keyClick(dialog.List(), Qt::Key_Return);
    });
    EXPECT_EQ(host_->Session().CurrentProfile(), 3);
    // The profile button's title follows the session's profile name after the switch.
    EXPECT_EQ(window_.GetControl(ui::kIdProfile)->GetTitle(), host_->Session().State().profile_name);
}

TEST_F(ProfileDialogTest, RenameThenClickOutsideKeepsTheNameAndMakesTheProfileActive) {
    WithDialog([](ProfileDlg& dialog) {
        // Starts editing row 1, profile 2. The deactivation below both keeps the typed name and
        // chooses that row.
        dialog.List()->PressMore(1);
        ASSERT_TRUE(dialog.List()->IsEditing());
        dialog.List()->InPlaceEditor()->setText("Shooter");
        ClickOutside(dialog);
    });
    EXPECT_EQ(store_->ReadProfileName(2), "Shooter");
    EXPECT_EQ(host_->Session().CurrentProfile(), 2);
    EXPECT_EQ(window_.GetControl(ui::kIdProfile)->GetTitle(), "Shooter");
}

TEST_F(ProfileDialogTest, EscapeInTheNameDropsTheEditAndASecondEscapeCloses) {
    const std::string name = store_->ReadProfileName(2);
    const std::size_t before = WrittenCommands().size();
    WithDialog([](ProfileDlg& dialog) {
        dialog.List()->PressMore(1);
        dialog.List()->InPlaceEditor()->setText("Typo");
        // The first Escape goes to the editor and ends only the edit. The dialog stays open until
        // the second Escape reaches the list.
        QTest::keyClick(dialog.List()->InPlaceEditor(), Qt::Key_Escape);
        EXPECT_FALSE(dialog.List()->IsEditing());
        EXPECT_TRUE(dialog.IsWindowVisible());
        QTest::keyClick(dialog.List(), Qt::Key_Escape);
    });
    EXPECT_EQ(store_->ReadProfileName(2), name);
    // An empty frame list shows that neither the dropped edit nor the closing wrote anything.
    EXPECT_EQ(FramesSince(before), std::vector<int>{}) << "nothing chosen, nothing written";
}

TEST_F(ProfileDialogTest, ExportWritesTheChosenProfileNotTheActiveOne) {
    store_->RenameProfile(3, "Third");
    store_->SetConfigValue(3, config::StageKey(0, config::kStageValue), "4400");
    const std::string path = Folder() + "/exported.xml";
    std::string suggested;
    // Replaces the file dialog while in scope: the returned path is used as the user's choice, and
    // name is the suggested file name.
    ui::ScopedProfileFileAnswer file([&](ui::ProfileFileDialog kind, const std::string& name) {
        EXPECT_EQ(kind, ui::ProfileFileDialog::kExport);
        suggested = name;
        return path;
    });
    WithDialog([](ProfileDlg& dialog) {
        // SetCurSel only selects row 2, profile 3, without choosing it. The export takes the
        // selected profile while profile 1 stays active.
        dialog.List()->SetCurSel(2);
        Press(dialog, ProfileDlg::kIdExport);
    });
    // The suggested name is the profile's name plus ".xml".
    EXPECT_EQ(suggested, "Third.xml");
    XmlDocument doc;
    ASSERT_TRUE(doc.LoadFile(path));
    // Each step moves into or finds the next element. && stops at the first failure, so the ASSERT
    // fails with the document left where it stopped.
    ASSERT_TRUE(doc.FindNext("profile") && doc.EnterElement() && doc.FindNext("profileinfo"));
    EXPECT_EQ(doc.GetAttribute("name"), "Third");
    ASSERT_TRUE(doc.EnterElement() && doc.FindNext("Mouse_DPI") && doc.EnterElement() &&
                doc.FindNext("DPI1"));
    // The value set for stage 0 in the store appears as the DPI1 element's value.
    EXPECT_EQ(doc.GetAttribute("value"), "4400");
    EXPECT_EQ(host_->Session().CurrentProfile(), 1) << "export changes no profile";
    EXPECT_TRUE(told_.empty());
}

TEST_F(ProfileDialogTest, ImportIntoAProfileOfAFileFromAnotherGivesEqualRowsAndWritesIt) {
    // Profile 4 is made to differ from profile 2 in configuration values and in a key assignment.
    store_->SetConfigValue(4, config::kDpiCount, "3");
    store_->SetConfigValue(4, config::kDpiFlag, "3");  // the two keys of the stage count
    store_->SetConfigValue(4, config::StageKey(2, config::kStageValue), "3200");
    store_->SetConfigValue(4, config::kButtonRespondTime, "10");
    KeyAssignment key;
    key.profile = 4;
    key.key_code = 3;
    key.macro_type = 3;
    key.macro_value = 6;
    key.macro_desc = "Volume+";
    // A zero return is treated as a failed write.
    ASSERT_NE(store_->SetKeyAssignment(key), 0);
    const std::string path = Folder() + "/from four.xml";
    // As the window's export does: the profile has its lighting rows, the file all of them.
    SeedProfileLights(*store_, 4, host_->Session().Description());
    // The lightingPageShown flag comes from the session's description, as the window passes it.
    ASSERT_TRUE(ExportProfile(*store_, 4, host_->Session().Description().lightingPageShown, path));
    // The rows must differ before the import, so equality afterwards can come only from the
    // import.
    ASSERT_NE(RowsOf(*store_, 2), RowsOf(*store_, 4));

    ui::ScopedProfileFileAnswer file([&](ui::ProfileFileDialog kind, const std::string&) {
        EXPECT_EQ(kind, ui::ProfileFileDialog::kImport);
        return path;
    });
    const std::size_t before = WrittenCommands().size();
    WithDialog([](ProfileDlg& dialog) {
        // Row 1 selects profile 2 as the target of the import.
        dialog.List()->SetCurSel(1);
        Press(dialog, ProfileDlg::kIdImport);
    });
    EXPECT_EQ(RowsOf(*store_, 2), RowsOf(*store_, 4));
    // The expected name is the file's stem: "from four.xml" gives "from four".
    EXPECT_EQ(store_->ReadProfileName(2), "from four");
    EXPECT_EQ(host_->Session().CurrentProfile(), 2);
    EXPECT_TRUE(Has(FramesSince(before), 0x09));
    EXPECT_TRUE(Has(FramesSince(before), 0x03));
    EXPECT_TRUE(told_.empty());
}

TEST_F(ProfileDialogTest, AMalformedFileChangesNothingAndTheUserIsToldWhy) {
    const std::string path = Folder() + "/broken.xml";
    // Valid XML declaration but unclosed elements, so loading the file fails.
    WriteFileBytes(path, "<?xml version=\"1.0\"?>\n<profile><profileinfo><keyitems>");
    ui::ScopedProfileFileAnswer file([&](ui::ProfileFileDialog, const std::string&) { return path; });
    const ProfileRows rows = RowsOf(*store_, 2);
    const std::string name = store_->ReadProfileName(2);
    const std::size_t before = WrittenCommands().size();
    WithDialog([](ProfileDlg& dialog) {
        dialog.List()->SetCurSel(1);
        Press(dialog, ProfileDlg::kIdImport);
    });
    EXPECT_EQ(RowsOf(*store_, 2), rows);
    EXPECT_EQ(store_->ReadProfileName(2), name);
    EXPECT_EQ(FramesSince(before), std::vector<int>{});
    ASSERT_EQ(told_.size(), 1u);
    // rfind with position 0 checks that the message starts with text 618.
    EXPECT_EQ(told_[0].message.rfind(GetText(618), 0), 0u) << told_[0].message;
    EXPECT_NE(told_[0].message.find("broken.xml"), std::string::npos) << "the file is named";
}

// What the import adjusted on the way in is told, not done silently.
TEST_F(ProfileDialogTest, AnImportThatAdjustedAValueSaysWhat) {
    const std::string path = Folder() + "/offgrid.xml";
    // DPI1's value 1237 is the one the import is expected to report in its message.
    WriteFileBytes(path, R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="x"><keyitems/>
<Mouse_DPI dpi_flag="2" dpi_index="0" dpi_count="2"><DPI1 value="1237" color="255"/><DPI2 value="3200" color="0"/></Mouse_DPI>
<Mouse/></profileinfo></profile>
)");
    ui::ScopedProfileFileAnswer file([&](ui::ProfileFileDialog, const std::string&) { return path; });
    WithDialog([](ProfileDlg& dialog) {
        dialog.List()->SetCurSel(1);
        Press(dialog, ProfileDlg::kIdImport);
    });
    // The name again comes from the file's stem, not from the name attribute "x".
    EXPECT_EQ(store_->ReadProfileName(2), "offgrid");
    ASSERT_EQ(told_.size(), 1u);
    EXPECT_NE(told_[0].message.find("1237"), std::string::npos) << told_[0].message;
}

// A value outside its rule is refused as `whiskerctl profile import` refuses it: the user
// is shown the attribute and the value, and nothing is stored or sent.
TEST_F(ProfileDialogTest, AnImportWithAValueOutsideItsRuleIsRefusedNamingItAndStoresNothing) {
    // Each case holds one value outside its rule, with the rest taken from valid files. named is
    // the text the refusal must contain.
    const struct {
        const char* stages;  // the Mouse_DPI element's attributes and stages
        const char* rate;
        const char* named;  // in the message shown
    } cases[] = {
        {R"(dpi_flag="2" dpi_index="0" dpi_count="2"><DPI1 value="99999" color="255"/><DPI2 value="3200" color="0")",
         "2", "DPI1 value: '99999'"},
        {R"(dpi_flag="200" dpi_index="0" dpi_count="200"><DPI1 value="800" color="255"/><DPI2 value="3200" color="0")",
         "2", "dpi_count: '200'"},
        {R"(dpi_flag="2" dpi_index="0" dpi_count="2"><DPI1 value="800" color="255"/><DPI2 value="3200" color="0")",
         "77", "report_rate value: '77'"},
    };
    const std::string path = Folder() + "/elsewhere.xml";
    ui::ScopedProfileFileAnswer file([&](ui::ProfileFileDialog, const std::string&) { return path; });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.named);
        // stages ends inside the last DPI element, and the "/>" appended after it closes that
        // element before </Mouse_DPI>.
        WriteFileBytes(path, std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="x"><keyitems/>
<Mouse_DPI )") + c.stages + R"(/></Mouse_DPI>
<Mouse><report_rate value=")" + c.rate +
                                 R"("/></Mouse></profileinfo></profile>
)");
        // Cleared so each case counts only its own message. The rows are read again because each
        // case must leave them as it found them.
        told_.clear();
        const ProfileRows rows = RowsOf(*store_, 2);
        const std::string name = store_->ReadProfileName(2);
        const std::size_t before = WrittenCommands().size();
        WithDialog([](ProfileDlg& dialog) {
            dialog.List()->SetCurSel(1);
            Press(dialog, ProfileDlg::kIdImport);
        });
        ASSERT_EQ(told_.size(), 1u);
        // A refusal starts with text 621, not the 618 of a file that cannot be read.
        EXPECT_EQ(told_[0].message.rfind(GetText(621), 0), 0u) << told_[0].message;
        EXPECT_NE(told_[0].message.find(c.named), std::string::npos) << told_[0].message;
        EXPECT_EQ(RowsOf(*store_, 2), rows);
        EXPECT_EQ(store_->ReadProfileName(2), name);
        // The refused import does not choose profile 2 either.
        EXPECT_EQ(host_->Session().CurrentProfile(), 1);
        EXPECT_EQ(FramesSince(before), std::vector<int>{});
    }
}

TEST_F(ProfileDialogTest, CancelledFileDialogDoesNothing) {
    // An empty path stands for a cancelled file dialog.
    ui::ScopedProfileFileAnswer file([](ui::ProfileFileDialog, const std::string&) { return std::string(); });
    const std::size_t before = WrittenCommands().size();
    for (int id : {ProfileDlg::kIdImport, ProfileDlg::kIdExport}) {
        // The dialog is opened once for each button, so both import and export meet the cancelled
        // dialog.
        WithDialog([id](ProfileDlg& dialog) { Press(dialog, id); });
    }
    EXPECT_EQ(FramesSince(before), std::vector<int>{});
    EXPECT_TRUE(told_.empty());
}

TEST_F(ProfileDialogTest, SwitchingToAProfileSendsItsButtonsMacroBeforeTheKeyTable) {
    // AddMacro returns the new macro's id, and 0 counts as failure.
    const int macro = store_->AddMacro("Combo");
    ASSERT_NE(macro, 0);
    std::vector<MacroEvent> events;
    // Three events of types 2, 1 and 3. Type 1 gets value 50, the others 0x41, and record_index is
    // each event's position, 0 to 2.
    for (int type : {2, 1, 3}) {
        MacroEvent e;
        e.macro_id = macro;
        e.type = type;
        e.value = type == 1 ? 50 : 0x41;
        e.record_index = static_cast<int>(events.size());
        events.push_back(e);
    }
    store_->AddMacroEvents(events);
    KeyAssignment key;
    key.profile = 3;
    key.key_code = 3;  // the fourth button
    key.macro_type = 4;
    // The key's macro_value holds the id of the macro created above.
    key.macro_value = macro;
    key.macro_desc = "Combo";
    ASSERT_NE(store_->SetKeyAssignment(key), 0);

    const std::size_t before = WrittenCommands().size();
    WithDialog([](ProfileDlg& dialog) { dialog.List()->Choose(2); });
    const std::vector<int> frames = FramesSince(before);
    // Only the first 0x08 and the first 0x09 frame are compared. Iterators into the same vector
    // order them by position.
    const auto macroFrame = std::find(frames.begin(), frames.end(), 0x08);
    const auto keyTable = std::find(frames.begin(), frames.end(), 0x09);
    ASSERT_NE(macroFrame, frames.end());
    ASSERT_NE(keyTable, frames.end());
    EXPECT_LT(macroFrame, keyTable);
    EXPECT_EQ(host_->Session().CurrentProfile(), 3);
}

// A switch writes the new profile's lighting too: a profile that never had lighting gets
// the factory effects first. The notice says saved only when every part reached the mouse,
// and otherwise names what did not.
TEST_F(ProfileDialogTest, SwitchingSendsTheNewProfilesLightingAndTheNoticeSaysWhatWasNotWritten) {
    const MouseDescription description = host_->Session().Description();
    ASSERT_TRUE(description.lightingPageShown);
    // Profile 1 gets lighting rows and mode 2, written to the mouse, so the mouse starts in a mode
    // that can differ from the default.
    SeedProfileLights(*store_, 1, description);
    ASSERT_TRUE(store_->SetActiveLightMode(1, 2));  // breathing
    ASSERT_TRUE(host_->Session().Execute(session::JobRequest::WriteLighting(2)).Succeeded());
    const auto mouseLighting = [this] {
        // Reads the simulator's stored mode for its first product.
        return host_->Simulator()->Settings(host_->Simulator()->ProductNames().front())->light_mode;
    };
    ASSERT_EQ(mouseLighting(), 2);
    // Profile 2 has no lighting rows, which is the case the comment above names.
    ASSERT_EQ(store_->CountLights(2), 0);
    const auto notice = [this] {
        // Events are processed before each read so the notice reflects the finished job.
        QApplication::processEvents();  // the job's result on the window
        return window_.Services().SavingNotice();
    };

    WithDialog([](ProfileDlg& dialog) { dialog.List()->Choose(1); });
    // After the switch, profile 2 holds the default mode both in the store and on the mouse.
    EXPECT_EQ(store_->GetActiveLightMode(2), description.defaultLightMode);
    EXPECT_EQ(mouseLighting(), description.defaultLightMode);
    ASSERT_TRUE(WaitFor([&] { return notice() != nullptr; }));
    EXPECT_EQ(notice()->GetPhase(), ui::SaveWaitDlg::Phase::kSaved);

    // Profile 3 holds an effect, but not the one shown: its lighting cannot be written.
    LightSetting only;
    only.profile = 3;
    only.mode = 1;
    ASSERT_NE(store_->AddLight(only), 0);
    ASSERT_NE(description.defaultLightMode, 1);
    WithDialog([](ProfileDlg& dialog) { dialog.List()->Choose(2); });
    // This switch must end in the failed phase, with a reason that names lighting.
    ASSERT_TRUE(WaitFor([&] { return notice()->GetPhase() == ui::SaveWaitDlg::Phase::kFailed; }));
    EXPECT_THAT(notice()->ReasonText(), ::testing::HasSubstr("lighting"));
}

TEST_F(ProfileDialogTest, EveryControlIsReachedByTabAndNamed) {
    WithDialog([](ProfileDlg& dialog) {
        std::vector<int> reached;
        QApplication::setActiveWindow(dialog.GetSafeHwnd());
        // Tab starts at the list, and three presses must reach three controls.
        dialog.SetFocusControl(ProfileDlg::kIdList);
        for (int i = 0; i < 3; ++i) {
            DUI::MControl* control = nullptr;
            // The focused widget may be a child of a control, so the loop climbs parents until it
            // finds an MControl.
            for (QWidget* w = QApplication::focusWidget(); w && !control; w = w->parentWidget())
                control = dynamic_cast<DUI::MControl*>(w);
            ASSERT_NE(control, nullptr);
            reached.push_back(control->GetId());
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            ASSERT_NE(iface, nullptr);
            EXPECT_FALSE(iface->text(QAccessible::Name).isEmpty()) << control->GetId();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Sorted so that only which controls were reached is checked, not the Tab order.
        std::sort(reached.begin(), reached.end());
        EXPECT_EQ(reached,
                  (std::vector<int>{ProfileDlg::kIdList, ProfileDlg::kIdImport, ProfileDlg::kIdExport}));
        // Closes the dialog itself so WithDialog's wait ends without the five-second cancel.
        dialog.DoCancel();
    });
}

}  // namespace
}  // namespace whisker::test
