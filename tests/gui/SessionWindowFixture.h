#pragma once

// A main window on a device session over the simulator, wired as the program wires it:
// the fixture of the window's and the pages' GUI suites. The worker starts with
// host_->Start(); every frame written to the simulated mouse goes to a HID trace.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "app/Language.h"
#include "host/SessionHost.h"
#include "sim/SimulatedTransport.h"
#include "ui/dialogs/DpiIndicatorDlg.h"
#include "ui/main/DeviceMainDlg.h"
#include "ui/main/FrameIds.h"
#include "ui/main/WindowSessionEvents.h"
#include "ui/toolkit/DeviceControls.h"
#include "ui/toolkit/TabCtrl.h"

namespace whisker::test {

class SessionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        host::SessionHost::PrepareProcess();
        SetCurrentLanguage(kLcidEnglish);
        host::HostOptions options;
        options.simulate = true;
        options.start_worker = true;
        options.watch_hotplug = true;
        options.trace_hid = TracePath();
        options.state_file = stateFile_;
        host_ = std::make_unique<host::SessionHost>(options);
        window_.Create(nullptr, "Whisker", 0x96000000u, 0, QRect(0, 0, ui::kDesignWidth, ui::kDesignHeight));
        window_.ShowWindow(DUI::kSwShow);
        indicator_.Create();
        events_ = std::make_unique<ui::WindowSessionEvents>(window_.GetPoster(), indicator_.GetPoster(),
                                                            window_.JobResults());
        host_->Events().AddListener(events_.get());
        window_.AttachSession(&host_->Session(), &host_->Store());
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
    void UnplugEverything() {
        sim::SimulatedTransport* sim = host_->Simulator();
        for (const std::string& product : sim->ProductNames()) {
            sim->Unplug(product, sim::Connection::kCable);
            sim->Unplug(product, sim::Connection::kReceiver);
        }
    }
    static std::string TracePath() { return std::string(std::getenv("XDG_DATA_HOME")) + "/hid.trace"; }
    // The frames written to the mouse so far, in order, as bytes: report number first, so
    // byte 1 is the command and byte 5 the first value.
    static std::vector<std::vector<int>> WrittenFrames() {
        std::vector<std::vector<int>> frames;
        std::ifstream trace(TracePath());
        for (std::string line; std::getline(trace, line);) {
            std::istringstream fields(line);
            std::string direction, path;
            fields >> direction >> path;
            if (direction != "W")
                continue;
            std::vector<int> bytes;
            for (unsigned byte = 0; fields >> std::hex >> byte;)
                bytes.push_back(static_cast<int>(byte));
            if (bytes.size() > 1)
                frames.push_back(bytes);
        }
        return frames;
    }
    // The frames of one command written so far.
    static std::vector<std::vector<int>> WrittenFrames(int command) {
        std::vector<std::vector<int>> frames;
        for (std::vector<int>& frame : WrittenFrames()) {
            if (frame[1] == command)
                frames.push_back(std::move(frame));
        }
        return frames;
    }
    // The command bytes of the frames written to the mouse so far, in order.
    static std::vector<int> WrittenCommands() {
        std::vector<int> commands;
        for (const std::vector<int>& frame : WrittenFrames())
            commands.push_back(frame[1]);
        return commands;
    }
    // Runs `act`, which opens the dialog `Dialog` named `windowName` modally, and calls
    // `inside` once with the dialog while it is up. False when the dialog never came.
    template <typename Dialog>
    static bool WhileModal(const char* windowName, const std::function<void()>& act,
                           const std::function<void(Dialog&)>& inside) {
        bool seen = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<Dialog*>(DUI::MDialog::FindWindow(windowName));
            if (dialog == nullptr || !dialog->IsModal() || seen)
                return;
            seen = true;
            inside(*dialog);
        });
        poll.start(10);
        act();
        poll.stop();
        return seen;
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
    std::string stateFile_;  // --simulate=STATE of the window; a suite sets it before SetUp
    std::unique_ptr<host::SessionHost> host_;
    ui::DeviceMainDlg window_;
    ui::DpiIndicatorDlg indicator_;
    std::unique_ptr<ui::WindowSessionEvents> events_;

    // Starts the worker and waits until the simulated mouse's pages are open.
    bool StartWithMouse() {
        host_->Start();
        return WaitFor([&] { return window_.CurrentPage() == ui::kItemKeys; }) &&
               host_->Session().WaitIdle(5000);
    }
    // Shows the page of a tab item as a click on its tab does.
    void ShowTab(int item) {
        auto* tabs = window_.GetControlAs<DUI::MTabCtrl>(ui::kIdTabs);
        for (int i = 0; i < tabs->GetItemCount(); ++i) {
            if (tabs->GetItemId(i) == item) {
                tabs->SetCurSel(i);
                window_.OnMessage(ui::kIdTabs, DUI::kNotifyClick, i, 0);
            }
        }
    }
};

}  // namespace whisker::test
