// The keyboard's way through each page of the window on the simulated mouse: Tab reaches
// the controls of a page box by box in reading order, each help button right after what it
// explains; every container is named for a screen reader; the help opens from the keyboard.
#include <QAccessible>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "SessionWindowFixture.h"
#include "app/TextTable.h"
#include "ui/main/FrameIds.h"
#include "ui/pages/performance/PerformancePage.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/HelpPopup.h"

namespace whisker::test {
namespace {

using Names = std::vector<std::string>;

std::string Name(QAccessibleInterface* iface) {
    return iface ? iface->text(QAccessible::Name).toStdString() : std::string("<none>");
}

class FocusOrderTest : public SessionWindowTest {
protected:
    void SetUp() override {
        SessionWindowTest::SetUp();
        window_.GetSafeHwnd()->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return window_.GetSafeHwnd()->isActiveWindow(); }));
        ASSERT_TRUE(StartWithMouse());
    }
    // The accessible names of the controls inside `page` that Tab reaches, in order, going
    // once round the window.
    Names TabOrderIn(int page) {
        QWidget* pageWidget = window_.GetControl(page);
        std::vector<QWidget*> seen;
        Names names;
        for (int i = 0; i < 200; ++i) {
            QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window_.GetSafeHwnd();
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            if (now == nullptr || std::find(seen.begin(), seen.end(), now) != seen.end())
                break;
            seen.push_back(now);
            if (pageWidget->isAncestorOf(now))
                names.push_back(Name(QAccessible::queryAccessibleInterface(now)));
        }
        return names;
    }
    // Shows a page as a click on its tab, or the settings page through its button.
    void Show(int item) {
        if (item == 0) {
            window_.OnMessage(ui::kIdSettings, DUI::kNotifyClick, 0, 0);
        } else {
            ShowTab(item);
        }
        QApplication::processEvents();
    }
    // Containers under `root` (shown, holding something) without a name, by role.
    static Names UnnamedContainers(QAccessibleInterface* root) {
        Names unnamed;
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* iface) {
            if (!iface || iface->state().invisible)
                return;
            const QAccessible::Role role = iface->role();
            const bool container = role == QAccessible::List || role == QAccessible::PageTabList ||
                                   role == QAccessible::Grouping || role == QAccessible::Pane;
            if (container && iface->childCount() > 0 && Name(iface).empty())
                unnamed.push_back(std::to_string(role) + " " + iface->object()->objectName().toStdString());
            for (int i = 0; i < iface->childCount(); ++i)
                walk(iface->child(i));
        };
        walk(root);
        return unnamed;
    }
    DUI::MButton* Help(int id) const { return window_.GetControlAs<DUI::MButton>(id); }
};

TEST_F(FocusOrderTest, TabGoesThroughEachBoxOfEveryPageInReadingOrder) {
    const struct {
        int item;  // 0: the settings page
        int page;
        Names order;
    } pages[] = {
        {ui::kItemKeys, ui::kIdPageKeys, {"Reset All", "Mouse Buttons"}},
        {ui::kItemPerformance,
         ui::kIdPagePerformance,
         {"DPI Stages", "Reset DPI", "DPI Settings", "Help: DPI Settings", "DPI of the current stage",
          "Apply", "Restore the default report rate", "Report Rate", "Help: Report Rate", "1.0mm", "2.0mm",
          "Help: Lift-off Distance", "Button Response Time", "Motion Sync", "Angle Snapping",
          "Help: Sensor Settings", "Sleep Time", "Wake on motion", "Lights off while moving"}},
        {ui::kItemMacro,
         ui::kIdPageMacro,
         {"Import / Export", "Macro List", "New Macro", "Macro Events", "Start Recording"}},
        {ui::kItemLighting,
         ui::kIdPageLighting,
         {"Flow", "Breathing", "Steady", "Neon", "Rainbow Wave", "Off", "Restore the default lighting",
          "Brightness", "Speed"}},
        {ui::kItemDevice, ui::kIdPageDeviceInfo, {"Update", "Factory Reset"}},
        {0,
         ui::kIdPageSettings,
         {"Previous", "Language", "Launch at login", "Minimize to the taskbar", "Exit Whisker",
          "Apply my settings when a mouse connects", "Tell me when the battery runs low or is charged",
          "Check for Updates", "Factory Reset", "Official Website", "Feedback", "FAQ"}},
    };
    for (const auto& p : pages) {
        Show(p.item);
        EXPECT_EQ(TabOrderIn(p.page), p.order) << "page " << p.page;
    }
}

TEST_F(FocusOrderTest, EveryContainerOfEveryViewIsNamed) {
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(window_.GetSafeHwnd());
    for (int item : std::vector<int>{ui::kItemKeys, ui::kItemPerformance, ui::kItemMacro, ui::kItemLighting,
                                     ui::kItemDevice, 0, ui::kItemHome}) {
        Show(item);
        EXPECT_EQ(UnnamedContainers(window), Names{}) << "view " << item;
    }
    // The tab strip and the tiles by the language's texts.
    EXPECT_EQ(Name(QAccessible::queryAccessibleInterface(window_.GetControl(ui::kIdTabs))), GetText(721));
    EXPECT_EQ(Name(QAccessible::queryAccessibleInterface(window_.GetControl(ui::kIdDeviceList))),
              GetText(722));
}

TEST_F(FocusOrderTest, HelpIsNamedShortlyAndOpensFromTheKeyboard) {
    Show(ui::kItemPerformance);
    DUI::MButton* help = Help(ui::PerformancePage::kIdRateHelp);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(help);
    EXPECT_EQ(Name(iface), "Help: Report Rate");
    EXPECT_EQ(iface->text(QAccessible::Description).toStdString(), GetText(256));

    help->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(help->ShownHelp(), nullptr);
    QTest::keyClick(help, Qt::Key_Return);
    ASSERT_NE(help->ShownHelp(), nullptr);
    EXPECT_EQ(help->ShownHelp()->Text().toStdString(), GetText(256));
    EXPECT_TRUE(help->hasFocus());  // the help never takes the keyboard
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_EQ(help->ShownHelp(), nullptr);
    QTest::keyClick(help, Qt::Key_Space);
    EXPECT_NE(help->ShownHelp(), nullptr);
    QTest::keyClick(help, Qt::Key_Space);
    EXPECT_EQ(help->ShownHelp(), nullptr);
    // Resting on it shows it too, in place of the platform's tooltip; leaving closes it.
    QHelpEvent hover(QEvent::ToolTip, QPoint(5, 5), help->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(help, &hover);
    EXPECT_NE(help->ShownHelp(), nullptr);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(help, &leave);
    EXPECT_EQ(help->ShownHelp(), nullptr);
}

}  // namespace
}  // namespace whisker::test
