// The ways through the main window on the device session: Home and the tiles, the gear
// page, a mouse going and coming back, another mouse taking over, a language change on
// each view; and the frame that each view shows.
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QTest>
#include <string>

#include "SessionWindowFixture.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "sim/SimulatedTransport.h"
#include "ui/main/FrameIds.h"
#include "ui/pages/profile/ProfileDlg.h"
#include "ui/pages/settings/SettingsPage.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

constexpr int kM1 = 1001;
constexpr int kM2 = 1002;

class WindowNavigationTest : public SessionWindowTest {
protected:
    void TearDown() override {
        SetCurrentLanguage(kLcidEnglish);
        SessionWindowTest::TearDown();
    }
    bool Visible(int id) const { return window_.GetControl(id) && window_.GetControl(id)->IsVisible(); }
    // A click on the tile of a product.
    void ChooseTile(int deviceType) {
        for (int i = 0; i < List()->GetCount(); ++i) {
            if (List()->GetItemData(i) == deviceType)
                List()->Choose(i);
        }
    }
    bool PagesOf(int deviceType) const {
        return window_.CurrentPage() == ui::kItemKeys && Visible(ui::kIdTabs) &&
               window_.View().Product() == deviceType && !window_.SettingsShown() &&
               host_->Session().State().device_type == deviceType;
    }
    bool HomeShown() const {
        return window_.CurrentPage() == ui::kItemHome && Visible(ui::kIdPageHome) && !Visible(ui::kIdTabs);
    }
    std::string ProductName() const { return window_.GetControl(ui::kIdProductName)->GetTitle(); }
    void ChangeLanguage(int lcid) {
        SetCurrentLanguage(lcid);
        window_.PostMessage(ui::kMsgLanguage, 0, 0);
        QApplication::processEvents();
    }
    void Unplug(const std::string& product) {
        host_->Simulator()->Unplug(product, sim::Connection::kCable);
        host_->Simulator()->Unplug(product, sim::Connection::kReceiver);
    }
};

TEST_F(WindowNavigationTest, HomeAndTheTilesOpenTheirMouseEveryTime) {
    ASSERT_TRUE(StartWithMouse());
    ASSERT_EQ(window_.View().Product(), kM1);
    // The tile of the product open now, several times: it used to leave the window on Home.
    for (int round = 0; round < 2; ++round) {
        ShowTab(ui::kItemHome);
        ASSERT_TRUE(HomeShown()) << round;
        ChooseTile(kM1);
        EXPECT_TRUE(WaitFor([&] { return PagesOf(kM1); })) << round;
    }
    // Another product's tile, then the first one's again.
    for (int product : {kM2, kM1, kM2}) {
        ShowTab(ui::kItemHome);
        ChooseTile(product);
        EXPECT_TRUE(WaitFor([&] { return PagesOf(product); })) << product;
        EXPECT_EQ(ProductName(), product == kM1 ? "Whisker M1" : "Whisker M2");
    }
    // By keyboard: Enter on the selected tile.
    ShowTab(ui::kItemHome);
    List()->SetCurSel(0);
    QTest::keyClick(List(), Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return PagesOf(List()->GetItemData(0)); }));
}

TEST_F(WindowNavigationTest, TheGearPageReturnsToTheViewItCameFrom) {
    ASSERT_TRUE(StartWithMouse());
    ShowTab(ui::kItemPerformance);
    window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
    ASSERT_TRUE(window_.SettingsShown());
    window_.OnMessage(ui::SettingsPage::kIdReturn, DUI::kNotifyClick, 0, 0);
    EXPECT_EQ(window_.CurrentPage(), ui::kItemPerformance) << "back to the page it left";
    EXPECT_TRUE(Visible(ui::kIdTabs));

    ShowTab(ui::kItemHome);
    window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
    QTest::keyClick(window_.GetSafeHwnd(), Qt::Key_Escape);
    EXPECT_TRUE(HomeShown());
    // And from Home the tile still opens the pages.
    ChooseTile(kM1);
    EXPECT_TRUE(WaitFor([&] { return PagesOf(kM1); }));
}

TEST_F(WindowNavigationTest, OneFramePerView) {
    ASSERT_TRUE(StartWithMouse());
    const int deviceFrame[] = {ui::kIdTabs,    ui::kIdTabBackground, ui::kIdDeviceArea,   ui::kIdProductName,
                               ui::kIdProfile, ui::kIdDeviceState,   ui::kIdFactoryReset, ui::kIdBattery};
    const struct {
        const char* view;
        int click;  // 0: the Home tab
        bool frame;
        bool gear;
    } views[] = {
        {"pages", ui::kIdTabs, true, true},
        {"home", 0, false, true},
        {"settings", ui::kIdSettings, false, false},
    };
    for (const auto& v : views) {
        if (v.click == ui::kIdTabs)
            ShowTab(ui::kItemKeys);
        else if (v.click == 0)
            ShowTab(ui::kItemHome);
        else
            window_.OnMessage(v.click, DUI::kNotifyClick, 0, 0);
        for (int id : deviceFrame)
            EXPECT_EQ(Visible(id), v.frame) << v.view << " control " << id;
        EXPECT_EQ(Visible(ui::kIdSettings), v.gear) << v.view;
        for (int id : {ui::kIdMinimize, ui::kIdMaximize, ui::kIdClose})
            EXPECT_TRUE(Visible(id)) << v.view << " control " << id;
    }
}

TEST_F(WindowNavigationTest, UnplugAndReplugOnEachView) {
    ASSERT_TRUE(StartWithMouse());
    // On the pages: home while the mouse is away, its pages again when it is back.
    UnplugEverything();
    ASSERT_TRUE(WaitFor([&] { return HomeShown(); }));
    host_->Simulator()->Plug("Whisker M1", sim::Connection::kCable);
    ASSERT_TRUE(WaitFor([&] { return PagesOf(kM1); }));
    // Under the gear page the settings stay until the user leaves them.
    window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
    UnplugEverything();
    ASSERT_TRUE(WaitFor([&] { return window_.View().View() == ui::ShownView::kHome; }));
    EXPECT_TRUE(window_.SettingsShown());
    EXPECT_FALSE(Visible(ui::kIdPageHome));
    window_.OnMessage(ui::SettingsPage::kIdReturn, DUI::kNotifyClick, 0, 0);
    EXPECT_TRUE(HomeShown());
}

TEST_F(WindowNavigationTest, ALanguageChangeKeepsEachView) {
    ASSERT_TRUE(StartWithMouse());
    const struct {
        const char* view;
        int tab;  // 0: the gear page over the pages
    } views[] = {{"pages", ui::kItemLighting}, {"home", ui::kItemHome}, {"settings", 0}};
    for (const auto& v : views) {
        if (v.tab != 0) {
            ShowTab(v.tab);
        } else {
            ShowTab(ui::kItemKeys);
            window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
        }
        const int page = window_.CurrentPage();
        const bool settings = window_.SettingsShown();
        for (int lcid : {kLcidChineseSimplified, kLcidEnglish}) {
            ChangeLanguage(lcid);
            EXPECT_EQ(window_.CurrentPage(), page) << v.view << " " << lcid;
            EXPECT_EQ(window_.SettingsShown(), settings) << v.view << " " << lcid;
            EXPECT_EQ(window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs)->GetItemTitle(0), GetText(71));
        }
    }
}

TEST_F(WindowNavigationTest, AnotherMouseTakingOverIsToldAndTheFirstOpensAgainFromItsTile) {
    ASSERT_TRUE(StartWithMouse());
    // Every tile says what the device list says, not only the selected product's.
    EXPECT_TRUE(WaitFor([&] { return TileOnline(kM1) && TileOnline(kM2); }));
    EXPECT_EQ(ProductName(), "Whisker M1");
    EXPECT_FALSE(Visible(ui::kIdSwitchNote));

    Unplug("Whisker M1");
    ASSERT_TRUE(WaitFor([&] { return PagesOf(kM2); })) << "the session took the other mouse";
    EXPECT_EQ(ProductName(), "Whisker M2");
    ASSERT_TRUE(Visible(ui::kIdSwitchNote)) << "a switch the user did not ask for is told";
    const std::string note = window_.GetControl(ui::kIdSwitchNote)->GetTitle();
    EXPECT_NE(note.find("Whisker M1"), std::string::npos) << note;
    EXPECT_NE(note.find("Whisker M2"), std::string::npos) << note;
    EXPECT_TRUE(WaitFor([&] { return !TileOnline(kM1) && TileOnline(kM2); }));
    // Another tab of the same pages keeps the note; in the other language it names both still.
    ShowTab(ui::kItemDevice);
    EXPECT_TRUE(Visible(ui::kIdSwitchNote)) << "another tab of the same pages keeps it";
    ChangeLanguage(kLcidChineseSimplified);
    EXPECT_NE(window_.GetControl(ui::kIdSwitchNote)->GetTitle(), note);
    EXPECT_NE(window_.GetControl(ui::kIdSwitchNote)->GetTitle().find("Whisker M1"), std::string::npos);
    ChangeLanguage(kLcidEnglish);

    host_->Simulator()->Plug("Whisker M1", sim::Connection::kCable);
    ASSERT_TRUE(WaitFor([&] { return TileOnline(kM1); }));
    EXPECT_EQ(window_.CurrentPage(), ui::kItemDevice) << "a mouse plugged in leaves the pages shown alone";
    EXPECT_EQ(window_.View().Product(), kM2);
    EXPECT_FALSE(Visible(ui::kIdSwitchNote)) << "the mouse it names is back";
    ShowTab(ui::kItemHome);
    ChooseTile(kM1);
    EXPECT_TRUE(WaitFor([&] { return PagesOf(kM1); }));
    EXPECT_EQ(ProductName(), "Whisker M1");
    EXPECT_FALSE(Visible(ui::kIdSwitchNote)) << "asked for: nothing to tell";
}

TEST_F(WindowNavigationTest, TheProfileButtonShowsTheActiveProfilesNameInTheCurrentLanguage) {
    ASSERT_TRUE(StartWithMouse());
    auto caption = [&] { return window_.GetControl(ui::kIdProfile)->GetTitle(); };
    EXPECT_EQ(caption(), "Profile 1");
    ChangeLanguage(kLcidChineseSimplified);
    EXPECT_EQ(caption(), "配置 1");
    ChangeLanguage(kLcidEnglish);
    EXPECT_EQ(caption(), "Profile 1");

    // Renamed while the profile list is up, as its in-place editor does.
    const ProfileId active = host_->Session().State().profile;
    ASSERT_TRUE(WhileModal<ui::ProfileDlg>(
        ui::ProfileDlg::kWindowName, [&] { window_.OnMessage(ui::kIdProfile, DUI::kNotifyClick, 0, 0); },
        [&](ui::ProfileDlg& dialog) {
            ASSERT_TRUE(host_->Store().RenameProfile(active, "FPS Game"));
            dialog.OnKeyDown(Qt::Key_Escape, 0);
        }));
    EXPECT_EQ(caption(), "FPS Game");
    ChangeLanguage(kLcidChineseSimplified);
    EXPECT_EQ(caption(), "FPS Game") << "a name of the user's own is not translated";

    // Renamed from outside (a command served by the window tells it the profile changed).
    ASSERT_TRUE(host_->Store().RenameProfile(active, "Work"));
    window_.PostMessage(ui::kMsgSessionChanged, 0, session::kStateProfile);
    EXPECT_TRUE(WaitFor([&] { return caption() == "Work"; }));
}

TEST_F(WindowNavigationTest, TheProfileButtonsAccessiblePressOpensTheNamedListAfterTheCallReturns) {
    ASSERT_TRUE(StartWithMouse());
    QAccessibleInterface* button = QAccessible::queryAccessibleInterface(window_.GetControl(ui::kIdProfile));
    ASSERT_NE(button, nullptr);
    ASSERT_NE(button->actionInterface(), nullptr);
    const ProfileId first = host_->Session().State().profile;
    bool insideTheCall = false;
    bool openedInsideTheCall = false;
    std::string dialogName;
    // The call of a screen reader must return: a dialog run inside it would hold the
    // reader's request (over the accessibility bus it times out and the press is lost).
    const bool opened = WhileModal<ui::ProfileDlg>(
        ui::ProfileDlg::kWindowName,
        [&] {
            insideTheCall = true;
            button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
            insideTheCall = false;
            WaitFor([&] { return !dialogName.empty(); });
        },
        [&](ui::ProfileDlg& dialog) {
            openedInsideTheCall = insideTheCall;
            dialogName = QAccessible::queryAccessibleInterface(dialog.GetSafeHwnd())
                             ->text(QAccessible::Name)
                             .toStdString();
            dialog.List()->Choose(1);  // the second profile
        });
    ASSERT_TRUE(opened) << "the press opened the profile list";
    EXPECT_FALSE(openedInsideTheCall);
    EXPECT_EQ(dialogName, GetText(672)) << "named with its language text";
    EXPECT_TRUE(WaitFor([&] { return host_->Session().State().profile != first; })) << "the choice was made";
    EXPECT_TRUE(WaitFor([&] { return window_.GetControl(ui::kIdProfile)->GetTitle() == "Profile 2"; }));
}

}  // namespace
}  // namespace whisker::test
