// The main window on the device session: what the window shows follows the session's
// state, which reaches it only as posted messages from the device worker.
#include <QApplication>
#include <QTest>

#include "GuiFixture.h"
#include "app/AppIdentity.h"
#include "app/AppRegistry.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "host/SessionHost.h"
#include "sim/SimulatedTransport.h"
#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/WindowSessionEvents.h"
#include "ui/main/WindowSizing.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {
namespace {

using ui::DeviceMainDlg;

class WindowSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::SessionHost::PrepareProcess();
        SetCurrentLanguage(kLcidEnglish);
        host::HostOptions options;
        options.simulate = true;
        options.start_worker = true;
        options.watch_hotplug = true;
        host_ = std::make_unique<host::SessionHost>(options);
        window_.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
        window_.ShowWindow(DUI::kSwShow);
        indicator_.Create();
        events_ = std::make_unique<ui::WindowSessionEvents>(window_.GetPoster(), indicator_.GetPoster());
        host_->Events().AddListener(events_.get());
        window_.AttachSession(&host_->Session());
    }
    void TearDown() override {
        host_->Events().RemoveListener(events_.get());
        host_->Session().Stop();
        window_.DestroyWindow();
        indicator_.DestroyWindow();
        QApplication::processEvents();
    }

    static bool WaitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 1000 && !done(); ++i)
            QTest::qWait(5);
        return done();
    }
    std::string StateTitle() const { return window_.GetControl(ui::kIdDeviceState)->GetTitle(); }
    DUI::CDeviceList* List() const { return window_.GetControlAs<DUI::CDeviceList>(ui::kIdDeviceList); }
    bool TileOnline(int deviceType) const {
        for (int i = 0; i < List()->GetCount(); ++i) {
            if (List()->GetItemData(i) == deviceType)
                return List()->IsOnline(i);
        }
        return false;
    }

    ScopedXdgHome home_;
    std::unique_ptr<host::SessionHost> host_;
    DeviceMainDlg window_;
    ui::DpiIndicatorDlg indicator_;
    std::unique_ptr<ui::WindowSessionEvents> events_;
};

TEST_F(WindowSessionTest, ConnectedMouseOpensItsPagesAndUnplugGoesHome) {
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }))
        << "the device pages open for the simulated mouse";
    EXPECT_EQ(StateTitle(), GetText(51));
    EXPECT_TRUE(TileOnline(1001));
    EXPECT_NE(window_.GetControl(ui::kIdProfile)->GetTitle(), "");

    // Both products off: the home screen says how to connect one.
    sim::SimulatedTransport* sim = host_->Simulator();
    for (const std::string& product : sim->ProductNames()) {
        sim->Unplug(product, sim::Connection::kCable);
        sim->Unplug(product, sim::Connection::kReceiver);
    }
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemHome; }));
    EXPECT_TRUE(WaitFor([&] { return StateTitle() == GetText(50); }));
    EXPECT_TRUE(window_.GetControl(ui::kIdNoDeviceText)->IsVisible());
    EXPECT_FALSE(TileOnline(1001));

    // Back again.
    sim->Plug(sim->ProductNames().front(), sim::Connection::kCable);
    EXPECT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
}

TEST_F(WindowSessionTest, TheMousesDpiButtonShowsTheIndicator) {
    host_->Start();
    ASSERT_TRUE(WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }));
    EXPECT_FALSE(indicator_.IsWindowVisible());
    const std::string product = host_->Simulator()->ProductNames().front();
    ASSERT_TRUE(host_->Simulator()->PressDpiButton(product));
    ASSERT_TRUE(WaitFor([&] {
        const int dpi = host_->Session().State().stage_dpi;
        return dpi > 0 && indicator_.IsWindowVisible() && indicator_.Value() == dpi;
    })) << "the new stage's DPI shows on screen";
}

}  // namespace
}  // namespace whisker::test
