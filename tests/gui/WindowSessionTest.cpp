// The main window on the device session: what the window shows follows the session's
// state, which reaches it only as posted messages from the device worker.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "SessionWindowFixture.h"
#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "host/SessionHost.h"
#include "session/DeviceJob.h"
#include "sim/SimulatedTransport.h"
#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/MainTexts.h"
#include "ui/main/WindowSessionEvents.h"
#include "ui/main/WindowSizing.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

using ui::DeviceMainDlg;

// Adds no members: every test uses the fixture's window_, host_, indicator_ and helpers such as
// WaitFor, StateTitle and UnplugEverything. The window learns of the session only through messages
// posted from the worker, so a check made after an action waits for the result instead of reading
// it at once.
class WindowSessionTest : public SessionWindowTest {};

TEST_F(WindowSessionTest, ConnectedMouseOpensItsPagesAndUnplugGoesHome) {
    // The simulator starts with its products plugged, so starting the host is enough for the
    // worker to open the first mouse and post the state that moves the window to the keys page.
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }))
        << "the device pages open for the simulated mouse";
    EXPECT_EQ(StateTitle(), GetText(51));
    EXPECT_TRUE(TileOnline(1001));
    // A non-empty profile button title shows that the page was filled from the session's state,
    // not only switched to.
    EXPECT_NE(window_.GetControl(ui::kIdProfile)->GetTitle(), "");

    // Both products off: the home screen says how to connect one.
    sim::SimulatedTransport* sim = host_->Simulator();
    // Each product is unplugged from both the cable and the receiver; if either stayed plugged, a
    // mouse would still be reachable and the window would stay on the pages.
    for (const std::string& product : sim->ProductNames()) {
        sim->Unplug(product, sim::Connection::kCable);
        sim->Unplug(product, sim::Connection::kReceiver);
    }
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemHome; }));
    // The page and the title arrive in separate updates, so the title is waited for on its own
    // rather than checked as soon as the page changes.
    EXPECT_TRUE(WaitFor([&] { return StateTitle() == GetText(50); }));
    EXPECT_TRUE(window_.GetControl(ui::kIdNoDeviceText)->IsVisible());
    EXPECT_FALSE(TileOnline(1001));

    // Back again.
    sim->Plug(sim->ProductNames().front(), sim::Connection::kCable);
    // Plugging only the first product back over the cable is enough to bring the keys page back.
    EXPECT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
}

TEST_F(WindowSessionTest, OverTheReceiverTheFrameSaysWirelessAndTheLostLinkGoesHome) {
    sim::SimulatedTransport* sim = host_->Simulator();
    const std::vector<std::string> products = sim->ProductNames();
    // Everything is unplugged before Start, so the only link the worker finds is the receiver
    // plugged next. The title then shows text 52 rather than the 51 that the cable connection
    // showed in the first test.
    UnplugEverything();
    sim->Plug(products.front(), sim::Connection::kReceiver);
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    EXPECT_EQ(StateTitle(), GetText(52));

    // The receiver stays plugged and only its link goes down, yet the window must still go home;
    // the call returns false if the simulator could not apply it.
    ASSERT_TRUE(sim->SetLinkUp(products.front(), false));
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemHome; }));
    EXPECT_TRUE(WaitFor([&] { return StateTitle() == GetText(50); }));
    // No mouse answers any more: the home screen says how to connect one.
    EXPECT_TRUE(WaitFor([&] { return window_.GetControl(ui::kIdNoDeviceText)->IsVisible(); }));
    // With no mouse answering, the device list is hidden and the no-device hint takes its place.
    EXPECT_FALSE(List()->IsVisible());

    // Restoring the link alone, without replugging, is expected to reopen the pages and the
    // receiver title.
    ASSERT_TRUE(sim->SetLinkUp(products.front(), true));
    EXPECT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    EXPECT_TRUE(WaitFor([&] { return StateTitle() == GetText(52); }));
}

TEST_F(WindowSessionTest, TheTrayTellsMouseBatteryAndProfileAndItsMenuSwitchesProfiles) {
    sim::SimulatedTransport* sim = host_->Simulator();
    const std::string product = sim->ProductNames().front();
    UnplugEverything();
    sim->Plug(product, sim::Connection::kReceiver);
    // The battery is set before Start, so the first state the worker reads already carries 42.
    ASSERT_TRUE(sim->SetBattery(product, 1, 42));
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    // Kept so that the menu choice below can be shown to change the session's profile, not only
    // the window's display.
    const ProfileId first = host_->Session().State().profile;
    auto tip = [&] { return window_.Tray().GetTip(); };
    auto shownProfile = [&] { return window_.GetControl(ui::kIdProfile)->GetTitle(); };
    // The tip is built from the product name, the battery and the title the profile button shows.
    // It is compared with the button rather than with a fixed profile name, and the parts may
    // arrive at different times, hence the wait.
    EXPECT_TRUE(WaitFor([&] { return tip() == product + "\nBattery: 42%\nProfile: " + shownProfile(); }))
        << tip();

    // The menu lists the profiles, the active one marked, then Exit; one click switches.
    window_.Tray().SimulateClick(ui::kTrayRightUp);
    // The right-button-up click opens the tray menu asynchronously, so the test waits for the menu
    // to exist before reading its actions.
    ASSERT_TRUE(WaitFor([&] { return window_.TrayMenu() != nullptr; }));
    const QList<QAction*> items = window_.TrayMenu()->Menu()->actions();
    ASSERT_GE(items.size(), 4) << "profiles, a separator and Exit";
    // rfind starting at position 0 can only match at the start, so this checks that the first item
    // begins with the check-mark prefix.
    EXPECT_EQ(items.front()->text().toStdString().rfind("✓ ", 0), 0u)
        << "the active profile first and marked";
    EXPECT_EQ(items.back()->text().toStdString(), "Exit");
    // The id one past kMsgCommandProfileFirst is chosen; the session's profile must then move away
    // from the one saved before the menu opened.
    ASSERT_TRUE(window_.TrayMenu()->Choose(ui::kMsgCommandProfileFirst + 1));
    ASSERT_TRUE(WaitFor([&] { return host_->Session().State().profile != first; })) << "switched";
    // Waiting for idle lets the worker finish the switch before the tip is compared, so the tip is
    // checked against the settled state.
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    EXPECT_TRUE(WaitFor([&] { return tip() == product + "\nBattery: 42%\nProfile: " + shownProfile(); }))
        << "the tip follows the switch: " << tip();
}

TEST_F(WindowSessionTest, OpeningAProductThatIsNotConnectedSaysSo) {
    std::vector<ui::MessageRequest> asked;
    // While in scope, this records each message-box request and answers it OK, so no dialog blocks
    // the test.
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        asked.push_back(request);
        return ui::kMessageOk;
    });
    // The second product (device type 1002) is not connected at all.
    sim::SimulatedTransport* sim = host_->Simulator();
    // The second product is unplugged from both connections before start, so only the first mouse
    // opens and type 1002 has nothing that can answer.
    sim->Unplug(sim->ProductNames().at(1), sim::Connection::kCable);
    sim->Unplug(sim->ProductNames().at(1), sim::Connection::kReceiver);
    ASSERT_TRUE(StartWithMouse());
    const int absent = 1002;
    // The open is posted straight to the session as a job, bypassing the tiles. The refusal comes
    // back to the window as a posted result and then appears as a message box, hence the wait.
    host_->Session().PostJob(session::JobRequest::OpenDevice(absent));
    ASSERT_TRUE(WaitFor([&] { return !asked.empty(); })) << "the window said nothing";
    EXPECT_EQ(asked[0].titleId, ui::kTextMouseNotConnected);
    EXPECT_EQ(asked[0].messageId, ui::kTextConnectHint);
}

TEST_F(WindowSessionTest, TheMousesDpiButtonShowsTheIndicator) {
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    // The indicator must be hidden before the press, so that its showing afterwards can only come
    // from the button.
    EXPECT_FALSE(indicator_.IsWindowVisible());
    const std::string product = host_->Simulator()->ProductNames().front();
    ASSERT_TRUE(host_->Simulator()->PressDpiButton(product));
    ASSERT_TRUE(WaitFor([&] {
        // The DPI is read from the session state rather than fixed. The dpi > 0 check rules out a
        // match with an indicator still at zero before the state arrives.
        const int dpi = host_->Session().State().stage_dpi;
        return dpi > 0 && indicator_.IsWindowVisible() && indicator_.Value() == dpi;
    })) << "the new stage's DPI shows on screen";
}

TEST_F(WindowSessionTest, NoMouseKeepsTheHomeScreenAndSendsNothing) {
    UnplugEverything();
    host_->Start();
    // With no mouse, nothing will change the page, so there is no change to wait for. The test
    // instead waits for the worker to go idle and then drains posted messages once, so that any
    // late update would already have landed.
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    QApplication::processEvents();
    EXPECT_EQ(window_.CurrentPage(), ui::kItemHome);
    EXPECT_EQ(StateTitle(), GetText(50));
    EXPECT_TRUE(window_.GetControl(ui::kIdNoDeviceText)->IsVisible());
    // No command reached the simulator: without a mouse the session talks to no device.
    EXPECT_TRUE(WrittenCommands().empty());
}

TEST_F(WindowSessionTest, PagesAreBuiltWhenFirstShownAndFollowTheTabs) {
    // Nothing but the frame and the home screen at start.
    for (int item : {ui::kItemKeys, ui::kItemPerformance, ui::kItemMacro, ui::kItemLighting, ui::kItemDevice})
        EXPECT_FALSE(window_.PageOfItem(item)->IsBuilt()) << item;
    // Before Start every device page is unbuilt, and each is built only when first shown.
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    EXPECT_TRUE(window_.PageOfItem(ui::kItemKeys)->IsShown());
    // Only the shown page is built; the performance page stays unbuilt until its tab is chosen.
    EXPECT_FALSE(window_.PageOfItem(ui::kItemPerformance)->IsBuilt());
    EXPECT_TRUE(WrittenCommands().size() > 0) << "the first read talks to the mouse";

    auto* tabs = window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs);
    // The selection is set first, then the click notification is delivered straight to the window
    // with index 2 as its first parameter. The window maps that selection to the performance page,
    // as the next checks show.
    tabs->SetCurSel(2);
    window_.OnMessage(ui::kIdTabs, DUI::kNotifyClick, 2, 0);
    EXPECT_EQ(window_.CurrentPage(), ui::kItemPerformance);
    EXPECT_TRUE(window_.PageOfItem(ui::kItemPerformance)->IsShown());
    // Switching tabs hides the page that was left.
    EXPECT_FALSE(window_.PageOfItem(ui::kItemKeys)->IsShown());
}

TEST_F(WindowSessionTest, WritesGoOutInOrderOnceEachAndTheNoticeShowsTheResult) {
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    // Waiting for idle first makes sure every command from the initial read is counted in before.
    // The slice taken after the writes then holds only what those writes sent.
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    const size_t before = WrittenCommands().size();

    ui::PageServices& services = window_.Services();
    // The two writes are posted back to back without waiting, so the order check below shows that
    // the worker runs them in posting order.
    EXPECT_NE(services.PostWrite(session::JobRequest::Of(session::kJobWriteDpiStages)), 0u);
    EXPECT_NE(services.PostWrite(session::JobRequest::Of(session::kJobWriteReportRate)), 0u);
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    const std::vector<int> all = WrittenCommands();
    // Exactly two new commands, one per write, in the order posted. A repeated, dropped or
    // reordered write would change this slice.
    EXPECT_EQ(std::vector<int>(all.begin() + static_cast<long>(before), all.end()),
              (std::vector<int>{0x03, 0x02}));

    // The saving notice can be null until a write creates it, so the null check comes before its
    // phase is read.
    ASSERT_TRUE(WaitFor([&] {
        return window_.Services().SavingNotice() != nullptr &&
               window_.Services().SavingNotice()->GetPhase() == ui::SaveWaitDlg::Phase::kSaved;
    })) << "the saving notice says the change was saved";

    // A write that cannot reach the mouse says so.
    UnplugEverything();
    // The return value is ignored here, since only the notice's outcome matters. The notice
    // already exists from the earlier writes, which is why the wait below reads it without a null
    // check.
    services.PostWrite(session::JobRequest::Of(session::kJobWriteReportRate));
    EXPECT_TRUE(WaitFor(
        [&] { return window_.Services().SavingNotice()->GetPhase() == ui::SaveWaitDlg::Phase::kFailed; }));
}

TEST_F(WindowSessionTest, ADeviceListChangeEndsThePopupsOverTheWindow) {
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    // A two-button message box and a popup menu are both opened over the window, to check that a
    // change in the device list closes each kind.
    ui::CUIMessageBox question("Question", "Still there?", ui::kMessageTwoButtons);
    ASSERT_TRUE(question.Create(&window_));
    question.ShowWindow(DUI::kSwShow);
    DUI::MenuWnd menu;
    menu.Create(&window_, QPoint(10, 10), DUI::kWmCommand, 120);
    menu.AddMenu("item", 1);
    menu.Show();
    // The menu shows asynchronously, so it is waited for before the unplug.
    ASSERT_TRUE(WaitFor([&] { return menu.Menu()->isVisible(); }));

    UnplugEverything();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemHome; }));
    EXPECT_TRUE(WaitFor([&] { return !question.IsWindowVisible() && !menu.Menu()->isVisible(); }));
    // The box lives on the stack, and hiding it does not destroy it, so it is destroyed
    // explicitly.
    question.DestroyWindow();
}

TEST_F(WindowSessionTest, ProfileButtonWithoutAMouseSaysSo) {
    std::vector<ui::MessageRequest> asked;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        asked.push_back(request);
        return ui::kMessageOk;
    });
    // The click is delivered without Start, so no device is open; exactly one message must result,
    // with the ids checked below.
    window_.OnMessage(ui::kIdProfile, DUI::kNotifyClick, 0, 0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].titleId, 576);
    EXPECT_EQ(asked[0].messageId, 57);
}

// A change the mouse never took goes to it first when it connects again, and the window
// says so.
TEST_F(WindowSessionTest, AChangeTheMouseMissedIsSentWhenItConnectsAgainAndTheWindowSaysSo) {
    std::vector<ui::MessageRequest> told;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        told.push_back(request);
        return ui::kMessageOk;
    });
    ASSERT_TRUE(StartWithMouse());
    sim::SimulatedTransport* sim = host_->Simulator();
    const std::string product = sim->ProductNames().front();
    UnplugEverything();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemHome; }));
    // The key is assigned while the mouse is unplugged, so the store takes the change but the
    // device cannot receive it yet.
    KeyAssignment key;
    key.profile = host_->Session().CurrentProfile();
    key.key_code = 1;
    key.macro_type = 9;
    key.macro_value = 1;
    // The store must accept the assignment, with a non-zero result, before the write is posted.
    ASSERT_NE(host_->Store().SetKeyAssignment(key), 0);
    // The key write is posted as the window would post it; with no mouse connected it cannot land,
    // as the next check confirms.
    window_.Services().PostWrite(session::JobRequest::WriteKeys(-1));
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    // Before the replug, this key table entry differs from the value expected afterwards, so a
    // later match can only come from the resend on reconnect.
    ASSERT_NE(sim->Settings(product)->key_table[3], 0x60);

    sim->Plug(product, sim::Connection::kCable);
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    ASSERT_TRUE(host_->Session().WaitIdle(5000));
    EXPECT_EQ(sim->Settings(product)->key_table[3], 0x60);
    ASSERT_TRUE(WaitFor([&] { return !told.empty(); })) << "the window said nothing";
    // The last message must mention the key table, naming what was sent when the mouse came back.
    EXPECT_NE(told.back().message.find("key table"), std::string::npos) << told.back().message;
}

TEST_F(WindowSessionTest, ADamagedDatabaseAtStartIsToldOnceNamingTheKeptCopy) {
    // Every product's database is damaged before the worker first opens one.
    const std::string folder = GetDatabaseFolder();
    // A 4096-byte file of 'x' is written where each product's first database would be, so
    // whichever product the worker opens finds a file that cannot be read as a database.
    for (const ProductEntry& product : host_->Catalogue().products) {
        std::ofstream(folder + product.device_attr + "_data1.db") << std::string(4096, 'x');
    }
    std::vector<ui::MessageRequest> asked;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        asked.push_back(request);
        return ui::kMessageOk;
    });
    ASSERT_TRUE(StartWithMouse());
    // The store's path is read after start so that the expected name of the kept copy, this path
    // followed by ".broken-", can be built from it.
    const std::string db = host_->Store().Path();
    ASSERT_TRUE(WaitFor([&] { return !asked.empty(); })) << "the window said nothing";
    // Once, even when the session reads the mouse again.
    ASSERT_TRUE(host_->Session().Execute(session::JobRequest::Of(session::kJobInitialRead)).Succeeded());
    QTest::qWait(50);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, GetText(576));
    EXPECT_NE(asked[0].message.find(db + ".broken-"), std::string::npos) << asked[0].message;
    bool keptCopyExists = false;
    // The message must name a file that really exists in the database folder, not just a name of
    // the right form.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        keptCopyExists = keptCopyExists || asked[0].message.find(entry.path().string()) != std::string::npos;
    }
    EXPECT_TRUE(keptCopyExists) << "the message names the file the damaged database was kept as";
}

// A state file the simulator cannot write, for any user: its name leaves no room for the
// temporary file written beside it.
class UnwritableStateWindowTest : public SessionWindowTest {
protected:
    // A single file name of 250 characters leaves no room for the longer name of a temporary file
    // beside it under the usual 255-byte limit, so that file cannot be created.
    UnwritableStateWindowTest() { stateFile_ = home_.Root() + "/" + std::string(250, 's'); }
};

// The simulated mouse would lose at the end what it acknowledged: the window says so at the
// first write, once, as it tells a store that cannot be written.
TEST_F(UnwritableStateWindowTest, AStateFileThatCannotBeWrittenIsToldOnce) {
    std::vector<ui::MessageRequest> told;
    ui::ScopedMessageAnswer answer([&](const ui::MessageRequest& request) {
        told.push_back(request);
        return ui::kMessageOk;
    });
    ASSERT_TRUE(StartWithMouse());
    ASSERT_TRUE(told.empty());
    // Two writes, each settled and its posted messages drained, so that a second warning would
    // already be posted by the time the count is checked.
    for (int write = 0; write < 2; ++write) {
        ASSERT_NE(window_.Services().PostWrite(session::JobRequest::Of(session::kJobWriteReportRate)), 0u);
        ASSERT_TRUE(host_->Session().WaitIdle(5000));
        QApplication::processEvents();
    }
    ASSERT_TRUE(WaitFor([&] { return !told.empty(); })) << "the window said nothing";
    QTest::qWait(50);
    // Exactly one message across both writes.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].title, GetText(576));
    EXPECT_NE(told[0].message.find("could not be written to " + stateFile_), std::string::npos)
        << told[0].message;
}

TEST_F(WindowSessionTest, HiddenStartHasItsTrayIconAndWorkerButShowsNothing) {
    // What "-hide" does: the window is made and runs, but is never shown.
    host_->Events().RemoveListener(events_.get());
    window_.DestroyWindow();
    DeviceMainDlg hidden;
    // Made the same way as a main window, but ShowWindow is never called on it.
    hidden.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
    // The listener posts to the hidden window and to the shared indicator, and hands job results
    // to the hidden window.
    ui::WindowSessionEvents events(hidden.GetPoster(), indicator_.GetPoster(), hidden.JobResults());
    host_->Events().AddListener(&events);
    // The session is attached before Start, so the first state the worker reads reaches the hidden
    // window.
    hidden.AttachSession(&host_->Session(), &host_->Store());
    host_->Start();
    EXPECT_TRUE(WaitFor([&] { return hidden.CurrentPage() == ui::kItemKeys; }))
        << "the worker read the mouse";
    EXPECT_TRUE(hidden.Tray().IsPresent());
    EXPECT_FALSE(hidden.IsWindowVisible());
    // The listener is removed and the session stopped before the window is destroyed, so nothing
    // is posted to a destroyed window.
    host_->Events().RemoveListener(&events);
    host_->Session().Stop();
    hidden.DestroyWindow();
}

}  // namespace
}  // namespace whisker::test
