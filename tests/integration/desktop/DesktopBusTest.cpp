#include <gtest/gtest.h>
#include <systemd/sd-bus.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CliFixture.h"
#include "descriptions/ProductCatalogue.h"
#include "desktop/HostDesktop.h"
#include "host/SessionHost.h"
#include "platform/Folders.h"
#include "settings/Preferences.h"
#include "sim/Simulation.h"

// The window's host on a private system bus (logind stand-in) and session bus
// (notification server stand-in), both started by run_on_private_buses.py: the resume
// signal reaches the host and the profile goes back to the mouse; the simulated battery's
// drain and charge bring exactly the notices they call for.
namespace whisker::test {
namespace {

constexpr const char* kM1 = "Whisker M1";
constexpr const char* kM2 = "Whisker M2";
constexpr int kWait = 10000;
constexpr const char* kMockInterface = "org.freedesktop.DBus.Mock";

// Waits for `condition` with a generous bound; the bound only keeps a broken run from
// hanging, no result depends on it.
bool WaitUntil(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

struct BusDeleter {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusDeleter>;

struct Notice {
    std::string app;
    uint32_t replaces_id = 0;
    std::string icon;
    std::string summary;
    std::string body;
};

// The stand-ins' control interface (python3-dbusmock's org.freedesktop.DBus.Mock).
class StandIns {
public:
    StandIns() {
        sd_bus* bus = nullptr;
        EXPECT_GE(sd_bus_open_system(&bus), 0) << "the private system bus";
        system_.reset(bus);
        bus = nullptr;
        EXPECT_GE(sd_bus_open_user(&bus), 0) << "the private session bus";
        session_.reset(bus);
        // One server for the whole program: each test counts its own notices.
        EXPECT_GE(sd_bus_call_method(session_.get(), "org.freedesktop.Notifications",
                                     "/org/freedesktop/Notifications", kMockInterface, "ClearCalls", nullptr,
                                     nullptr, ""),
                  0);
    }

    // logind announces sleep (true) or the resume after it (false).
    void PrepareForSleep(bool sleeping) {
        sd_bus_error error{};
        const int r = sd_bus_call_method(system_.get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                         kMockInterface, "EmitSignal", &error, nullptr, "sssav",
                                         "org.freedesktop.login1.Manager", "PrepareForSleep", "b", 1, "b",
                                         static_cast<int>(sleeping));
        EXPECT_GE(r, 0) << (error.message != nullptr ? error.message : "EmitSignal");
        sd_bus_error_free(&error);
    }

    // Every Notify call the notification server got, in order.
    std::vector<Notice> Notices() {
        std::vector<Notice> notices;
        sd_bus_message* reply = nullptr;
        sd_bus_error error{};
        const int r = sd_bus_call_method(session_.get(), "org.freedesktop.Notifications",
                                         "/org/freedesktop/Notifications", kMockInterface, "GetCalls", &error,
                                         &reply, "");
        sd_bus_error_free(&error);
        EXPECT_GE(r, 0) << "GetCalls";
        if (r < 0) {
            return notices;
        }
        sd_bus_message_enter_container(reply, 'a', "(tsav)");
        while (sd_bus_message_enter_container(reply, 'r', "tsav") > 0) {
            uint64_t time = 0;
            const char* method = nullptr;
            sd_bus_message_read(reply, "ts", &time, &method);
            if (std::string(method) == "Notify") {
                notices.push_back(ReadNotifyArguments(reply));
            } else {
                sd_bus_message_skip(reply, "av");
            }
            sd_bus_message_exit_container(reply);
        }
        sd_bus_message_unref(reply);
        return notices;
    }

private:
    // Notify's arguments as variants: app, replaces_id, icon, summary, body, and the rest.
    static Notice ReadNotifyArguments(sd_bus_message* m) {
        Notice n;
        sd_bus_message_enter_container(m, 'a', "v");
        for (std::string* text : {&n.app}) {
            *text = ReadStringVariant(m);
        }
        sd_bus_message_enter_container(m, 'v', "u");
        sd_bus_message_read(m, "u", &n.replaces_id);
        sd_bus_message_exit_container(m);
        for (std::string* text : {&n.icon, &n.summary, &n.body}) {
            *text = ReadStringVariant(m);
        }
        while (sd_bus_message_at_end(m, false) == 0) {
            sd_bus_message_skip(m, "v");
        }
        sd_bus_message_exit_container(m);
        return n;
    }

    static std::string ReadStringVariant(sd_bus_message* m) {
        const char* text = "";
        sd_bus_message_enter_container(m, 'v', "s");
        sd_bus_message_read(m, "s", &text);
        sd_bus_message_exit_container(m);
        return text;
    }

    Bus system_;
    Bus session_;
};

class DesktopBusTest : public CliFixture {
protected:
    // The simulated mice as they leave the factory, the M1 on its receiver only and the
    // M2 unplugged (a mouse asleep leaves the session to another one that is connected).
    static std::string FactoryStateOnReceiver() {
        sim::SimulatedTransport fresh(
            sim::DemoProducts(ReadCatalogue(platform::ModuleFolder()).modes, platform::ModuleFolder()));
        fresh.Unplug(kM1, sim::Connection::kCable);
        fresh.Unplug(kM2, sim::Connection::kCable);
        return fresh.SaveState();
    }

    // The window's host with its desktop part.
    void StartWindowHost() {
        host::SessionHost::PrepareProcess();
        host::HostOptions options;
        options.simulate = true;
        options.state_file = state;
        options.start_worker = true;
        options.watch_hotplug = true;
        host_ = std::make_unique<host::SessionHost>(options);
        host_->Start();
        ASSERT_TRUE(host_->Session().WaitIdle(kWait));
        desktop_ = std::make_unique<desktop::HostDesktop>(*host_);
        ASSERT_TRUE(desktop_->WatchesSleep()) << "logind's stand-in on the private system bus";
    }

    void TearDown() override {
        desktop_.reset();
        host_.reset();
    }

    // The mouse, on its receiver, goes to sleep and wakes with `level` percent.
    void WakeWithBattery(int level) {
        sim::SimulatedTransport& sim = *host_->Simulator();
        ASSERT_TRUE(sim.SetLinkUp(kM1, false));
        // The count of mice online is the last thing the link-down report changes.
        ASSERT_TRUE(WaitUntil([&] { return host_->Session().State().mice_online == 0; })) << "asleep";
        ASSERT_TRUE(sim.SetBattery(kM1, 1, static_cast<uint8_t>(level)));
        ASSERT_TRUE(sim.SetLinkUp(kM1, true));
        ASSERT_TRUE(WaitUntil([&] {
            const session::DeviceState s = host_->Session().State();
            return s.receiver_link && s.battery_level == level;
        })) << "awake at "
            << level << " %";
    }

    // The cable plugged in (or out) with `level` percent: the mouse is read over it.
    void Cable(bool plugged, int level) {
        sim::SimulatedTransport& sim = *host_->Simulator();
        ASSERT_TRUE(sim.SetBattery(kM1, 1, static_cast<uint8_t>(level)));
        ASSERT_TRUE(plugged ? sim.Plug(kM1, sim::Connection::kCable)
                            : sim.Unplug(kM1, sim::Connection::kCable));
        const session::ConnectedBy by =
            plugged ? session::ConnectedBy::kCable : session::ConnectedBy::kReceiver;
        ASSERT_TRUE(WaitUntil([&] {
            const session::DeviceState s = host_->Session().State();
            return s.connected_by == by && s.battery_level == level;
        })) << (plugged ? "on the cable at " : "off the cable at ")
            << level << " %";
    }

    // Waits for `count` notices (the last one expected is what every step before it was
    // handled before) and returns them all.
    std::vector<Notice> NoticesOnceThereAre(size_t count) {
        std::vector<Notice> notices;
        EXPECT_TRUE(WaitUntil([&] {
            notices = bus_.Notices();
            return notices.size() >= count;
        })) << "only "
            << notices.size() << " notices arrived";
        return notices;
    }

    StandIns bus_;
    std::unique_ptr<host::SessionHost> host_;
    std::unique_ptr<desktop::HostDesktop> desktop_;
};

TEST_F(DesktopBusTest, TheResumeSignalWritesTheActiveProfileToTheMouse) {
    ASSERT_EQ(Run({"set", "report-rate", "250Hz"}).code, 0);
    WriteFileBytes(state, FactoryStateOnReceiver());
    StartWindowHost();
    ASSERT_EQ(host_->Simulator()->Settings(kM1)->report_rate, 4) << "written when it connected";

    // The mouse lost its settings while the computer slept (its power was cut).
    ASSERT_TRUE(host_->Simulator()->LoadState(FactoryStateOnReceiver()));
    ASSERT_EQ(host_->Simulator()->Settings(kM1)->report_rate, 1);
    bus_.PrepareForSleep(true);
    bus_.PrepareForSleep(false);
    EXPECT_TRUE(WaitUntil([&] { return host_->Simulator()->Settings(kM1)->report_rate == 4; }))
        << "the resume wrote the profile again";
}

TEST_F(DesktopBusTest, DrainAndChargeTellEachNoticeOnceReplacingThePreviousOne) {
    WriteFileBytes(state, FactoryStateOnReceiver());
    StartWindowHost();
    WakeWithBattery(40);
    WakeWithBattery(14);  // low
    WakeWithBattery(10);
    WakeWithBattery(4);  // almost empty
    WakeWithBattery(3);
    Cable(true, 60);    // charging: both notices count again
    Cable(false, 100);  // off the cable before it was read full: no charged notice
    Cable(true, 100);   // full on the cable: charged
    Cable(false, 100);
    WakeWithBattery(12);  // low again

    const std::vector<Notice> notices = NoticesOnceThereAre(4);
    ASSERT_EQ(notices.size(), 4u);
    const char* summaries[] = {"Mouse battery low", "Mouse battery almost empty", "Mouse charged",
                               "Mouse battery low"};
    for (size_t i = 0; i < notices.size(); ++i) {
        EXPECT_EQ(notices[i].app, "Whisker");
        EXPECT_EQ(notices[i].summary, summaries[i]) << "notice " << i + 1;
    }
    EXPECT_EQ(notices[0].body, "Whisker M1 has 14% battery left.");
    EXPECT_EQ(notices[1].body, "Whisker M1 has 4% battery left. Connect its cable now.");
    EXPECT_EQ(notices[2].body, "Whisker M1 is fully charged.");
    EXPECT_EQ(notices[0].replaces_id, 0u) << "the first one replaces nothing";
    for (size_t i = 1; i < notices.size(); ++i) {
        EXPECT_NE(notices[i].replaces_id, 0u) << "notice " << i + 1 << " replaces the one before";
        EXPECT_EQ(notices[i].replaces_id, notices[1].replaces_id) << "the server kept the id it gave";
    }
}

TEST_F(DesktopBusTest, NothingIsToldWhileThePreferenceIsOff) {
    ASSERT_EQ(Run({"config", "battery-notices", "off"}).code, 0);
    WriteFileBytes(state, FactoryStateOnReceiver());
    StartWindowHost();
    WakeWithBattery(14);
    WakeWithBattery(4);
    Cable(true, 60);
    // Turned on again: the charge completing is the first notice the server sees.
    ASSERT_TRUE(settings::WritePreference(settings::PreferenceId::kBatteryNotices, true));
    Cable(false, 100);
    Cable(true, 100);
    const std::vector<Notice> notices = NoticesOnceThereAre(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].summary, "Mouse charged");
}

}  // namespace
}  // namespace whisker::test
