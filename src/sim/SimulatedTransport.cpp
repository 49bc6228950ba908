/*
 * Implements the transport over one SimWorld that the transport and every opened handle share.
 * Enumerate, Open and ReportDescriptor look interfaces up by path. A SimHandle routes writes to
 * the world's command handling or to the upgrade interface, and reads by waiting on the world's
 * condition variable for queued reports. Plug and Unplug change a device's plugged state, and each
 * plug-in starts a new generation that kills handles opened before it. The other calls read or
 * change a product's state under the world's mutex; device-change listeners run only after that
 * mutex is released.
 */
#include "sim/SimulatedTransport.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <thread>

#include "sim/SimWorld.h"

namespace whisker::sim {

namespace {

// A latency of zero or below means no sleep at all.
void Sleep(int ms) {
    if (ms > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// nextNode runs across every device of every product, so each interface gets its own path: a
// product with cable and receiver gets nodes 0 to 2 for the cable and 3 and 4 for the receiver.
SimUsbDevice MakeDevice(Connection kind, uint16_t vid, uint16_t pid, uint16_t release,
                        const SimProductConfig& config, int& nextNode) {
    SimUsbDevice d;
    d.kind = kind;
    d.vid = vid;
    d.pid = pid;
    d.release = release;
    auto add = [&](InterfaceRole role, int number, uint16_t page, uint16_t usage) {
        SimInterface i;
        i.role = role;
        i.number = number;
        i.usage_page = page;
        i.usage = usage;
        i.path = "/dev/sim-hidraw" + std::to_string(nextNode++);
        d.interfaces.push_back(std::move(i));
    };
    // The plain pointer collection comes first, as on the real mice, so that discovery has
    // to pass it by.
    add(InterfaceRole::kPointer, 0, 0x0001, 0x0002);
    // Both connections expose the configuration interface with the usage the product config names;
    // only the cable gets the upgrade interface.
    add(InterfaceRole::kConfig, 2, config.config_usage_page, config.config_usage);
    if (kind == Connection::kCable) {
        add(InterfaceRole::kUpgrade, 3, 0xFFEF, 0x0000);
    }
    return d;
}

// One event per interface, each with the device's ids and that interface's number and path.
std::vector<link::DeviceChangeEvent> PlugEvents(const SimUsbDevice& d, link::DeviceChangeEvent::Kind kind) {
    std::vector<link::DeviceChangeEvent> events;
    for (const SimInterface& i : d.interfaces) {
        events.push_back(link::DeviceChangeEvent{kind, d.vid, d.pid, i.number, i.path});
    }
    return events;
}

// An opened simulated interface. It stays valid after the simulator's device goes away:
// it then fails every call, as a handle of an unplugged device does.
class SimHandle : public link::HidDevice {
public:
    // The shared_ptr keeps the world alive as long as any handle does, even after the transport is
    // destroyed; generation is the device's generation at the moment of opening.
    SimHandle(std::shared_ptr<SimWorld> world, std::string path, unsigned generation)
        : world_(std::move(world)), path_(std::move(path)), generation_(generation) {}

    ~SimHandle() override {
        std::lock_guard<std::mutex> lock(world_->mutex);
        SimProduct* p = nullptr;
        SimUsbDevice* d = nullptr;
        SimInterface* i = nullptr;
        // Only a handle of the current generation gives back its count, since a plug-in resets the
        // count and older handles must not lower it. The last close empties the queue, so the next
        // opener starts with no stale reports.
        if (world_->FindPath(path_, p, d, i) && d->generation == generation_ && i->open_handles > 0) {
            if (--i->open_handles == 0) {
                i->input.clear();
            }
        }
    }

    int Write(const uint8_t* data, size_t length) override {
        int latency = 0;
        int result = -1;
        {
            std::lock_guard<std::mutex> lock(world_->mutex);
            SimProduct* p = nullptr;
            SimUsbDevice* d = nullptr;
            SimInterface* i = nullptr;
            // A null or empty write, or one on a dead handle, fails with -1 before the device is
            // touched.
            if (data == nullptr || length == 0 || !Alive(p, d, i)) {
                return -1;
            }
            latency = d->faults.latency_ms;
            result = WriteLocked(*p, *d, *i, data, length);
        }
        // The latency sleep comes after the mutex is released, so a slow device does not hold up
        // other handles.
        Sleep(latency);
        return result;
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        // A negative timeout waits up to a day, 86400000 ms. A zero timeout returns a ready report
        // or 0 at once, because stop is already true on the first look.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 86400000 : timeoutMs);
        std::unique_lock<std::mutex> lock(world_->mutex);
        return AwaitReport(
            lock, buffer, length, [&] { return Clock::now() >= deadline; }, deadline);
    }

    // Sleeps on the world's condition variable: a report, an unplug and the signal all
    // notify it. The signal's callback takes the world's mutex before notifying, and the
    // signal is looked at under that mutex, so a Signal() cannot slip between the look and
    // the wait. The subscription outlives the lock (declared first), so it is never
    // detached under the world's mutex, which a running callback may be waiting for.
    int ReadUntil(uint8_t* buffer, size_t length, link::WakeSignal& wake) override {
        const link::WakeSignal::Subscription subscription = wake.Attach([world = world_] {
            std::lock_guard<std::mutex> lock(world->mutex);
            world->wake.notify_all();
        });
        std::unique_lock<std::mutex> lock(world_->mutex);
        return AwaitReport(
            lock, buffer, length, [&] { return wake.IsSignalled(); }, std::nullopt);
    }

private:
    // Waits under `lock` until a report is readable (copied, its size returned), the
    // device is gone (-1) or `stop` says so (0). `deadline` bounds a wait on nothing.
    template <typename Stop>
    int AwaitReport(std::unique_lock<std::mutex>& lock, uint8_t* buffer, size_t length, Stop stop,
                    std::optional<Clock::time_point> deadline) {
        SimProduct* p = nullptr;
        SimUsbDevice* d = nullptr;
        SimInterface* i = nullptr;
        if (!Alive(p, d, i)) {
            return -1;
        }
        ++d->counters.reads;
        for (;;) {
            // Checked again after every wake, since an unplug or replug notifies the same
            // condition variable.
            if (!Alive(p, d, i)) {
                return -1;
            }
            const auto now = Clock::now();
            // Only the front report is looked at, so a delayed report at the front holds back any
            // report queued behind it.
            if (!i->input.empty() && i->input.front().ready <= now) {
                Report report = std::move(i->input.front().bytes);
                i->input.pop_front();
                const int latency = d->faults.latency_ms;
                lock.unlock();
                // A report longer than the buffer is cut to the buffer's length and the copied
                // size is returned; the rest of it is lost.
                const size_t n = std::min(length, report.size());
                std::memcpy(buffer, report.data(), n);
                Sleep(latency);
                return static_cast<int>(n);
            }
            // The stop test comes after the queue test, so a report that is already ready wins
            // over a timeout or a signal.
            if (stop()) {
                return 0;
            }
            // A report that becomes readable later (a reply delay) bounds the wait.
            std::optional<Clock::time_point> until = deadline;
            if (!i->input.empty()) {
                // The wait ends at the earlier of the deadline and the front report's ready time,
                // so a delayed reply is picked up when it becomes readable even though nothing
                // notifies at that moment.
                until = until ? std::min(*until, i->input.front().ready) : i->input.front().ready;
            }
            if (until) {
                world_->wake.wait_until(lock, *until);
            } else {
                // With no deadline and nothing queued, only a notify ends this wait.
                world_->wake.wait(lock);
            }
        }
    }

    bool Alive(SimProduct*& p, SimUsbDevice*& d, SimInterface*& i) const {
        // A handle is dead once its device is unplugged, and also after a replug, which raises the
        // generation.
        return world_->FindPath(path_, p, d, i) && d->plugged && d->generation == generation_;
    }

    int WriteLocked(SimProduct& p, SimUsbDevice& d, SimInterface& i, const uint8_t* data, size_t length) {
        switch (i.role) {
            case InterfaceRole::kConfig:
                world_->HandleCommand(p, d, i, data, length);
                break;
            case InterfaceRole::kUpgrade:
                // A report the upgrade interface refuses fails the write. Once an upgrade
                // completes, the mouse takes the version set by SetFirmwareAfterUpgrade, if one
                // was set.
                if (!p.upgrade.Receive(data, length)) {
                    return -1;
                }
                if (p.upgrade.TakeCompleted() && p.firmware_after_upgrade) {
                    p.mouse.Identity().firmware_version = *p.firmware_after_upgrade;
                }
                break;
            case InterfaceRole::kPointer:
                break;  // output reports of a pointer change nothing
        }
        // A successful write returns the whole length, even when the command gets no reply.
        return static_cast<int>(length);
    }

    std::shared_ptr<SimWorld> world_;
    std::string path_;
    unsigned generation_;
};

}  // namespace

SimulatedTransport::SimulatedTransport(const std::vector<SimProductConfig>& products)
    : world_(std::make_shared<SimWorld>()) {
    int nextNode = 0;
    for (const SimProductConfig& config : products) {
        auto p = std::make_unique<SimProduct>(config.name, config.identity, config.factory);
        // A product may lack either connection; its optional then stays empty, and every call
        // naming that connection fails.
        if (config.cable_pid) {
            p->cable = MakeDevice(Connection::kCable, config.vid, *config.cable_pid, config.cable_release,
                                  config, nextNode);
        }
        if (config.receiver_pid) {
            p->receiver = MakeDevice(Connection::kReceiver, config.vid, *config.receiver_pid,
                                     config.receiver_release, config, nextNode);
        }
        // The first link state is set directly and no link report is sent, since nobody can have
        // the interface open yet.
        p->linked = p->LinkActive();
        world_->products.push_back(std::move(p));
    }
}

SimulatedTransport::~SimulatedTransport() = default;

std::vector<link::HidDeviceInfo> SimulatedTransport::Enumerate() {
    std::lock_guard<std::mutex> lock(world_->mutex);
    std::vector<link::HidDeviceInfo> list;
    for (const auto& p : world_->products) {
        for (SimUsbDevice* d : {p->Device(Connection::kCable), p->Device(Connection::kReceiver)}) {
            // Unplugged devices are hidden; every interface of a plugged device is listed, the
            // pointer collection included.
            if (d == nullptr || !d->plugged) {
                continue;
            }
            for (const SimInterface& i : d->interfaces) {
                list.push_back(
                    link::HidDeviceInfo{i.path, d->vid, d->pid, d->release, i.usage_page, i.usage, i.number});
            }
        }
    }
    return list;
}

std::unique_ptr<link::HidDevice> SimulatedTransport::Open(const std::string& path) {
    std::lock_guard<std::mutex> lock(world_->mutex);
    SimProduct* p = nullptr;
    SimUsbDevice* d = nullptr;
    SimInterface* i = nullptr;
    if (!world_->FindPath(path, p, d, i) || !d->plugged) {
        return nullptr;
    }
    // Each Open raises the interface's count; reports are queued for the interface only while the
    // count is above 0.
    ++i->open_handles;
    return std::make_unique<SimHandle>(world_, path, d->generation);
}

std::vector<uint8_t> SimulatedTransport::ReportDescriptor(const std::string& path) {
    std::lock_guard<std::mutex> lock(world_->mutex);
    SimProduct* p = nullptr;
    SimUsbDevice* d = nullptr;
    SimInterface* i = nullptr;
    if (!world_->FindPath(path, p, d, i) || !d->plugged) {
        return {};
    }
    return SynthesizeDescriptor(*i);
}

bool SimulatedTransport::Plug(const std::string& product, Connection connection) {
    std::vector<link::DeviceChangeEvent> events;
    std::function<void(const link::DeviceChangeEvent&)> listener;
    {
        std::lock_guard<std::mutex> lock(world_->mutex);
        SimProduct* p = world_->FindProduct(product);
        SimUsbDevice* d = p != nullptr ? p->Device(connection) : nullptr;
        if (d == nullptr) {
            return false;
        }
        // Plugging a device that is already plugged changes nothing and sends no events, but still
        // returns true.
        if (!d->plugged) {
            d->plugged = true;
            // The new generation kills every handle opened before the unplug, and queues and
            // counts start empty for the new plug-in.
            ++d->generation;
            for (SimInterface& i : d->interfaces) {
                i.input.clear();
                i.open_handles = 0;
            }
            events = PlugEvents(*d, link::DeviceChangeEvent::Kind::kArrival);
            world_->UpdateLink(*p);
        }
        // The listener is copied under the lock and called after the lock is released, so a
        // listener that calls back into the transport does not block on the world's mutex.
        listener = world_->listener;
    }
    for (const auto& e : events) {
        if (listener) {
            listener(e);
        }
    }
    return true;
}

bool SimulatedTransport::Unplug(const std::string& product, Connection connection) {
    std::vector<link::DeviceChangeEvent> events;
    std::function<void(const link::DeviceChangeEvent&)> listener;
    {
        std::lock_guard<std::mutex> lock(world_->mutex);
        SimProduct* p = world_->FindProduct(product);
        SimUsbDevice* d = p != nullptr ? p->Device(connection) : nullptr;
        if (d == nullptr) {
            return false;
        }
        if (d->plugged) {
            // The generation is not raised here: Alive already fails on the unplugged flag, and
            // Plug raises it when the device comes back.
            d->plugged = false;
            events = PlugEvents(*d, link::DeviceChangeEvent::Kind::kRemoval);
            world_->UpdateLink(*p);
            world_->wake.notify_all();  // readers of the gone device fail now
        }
        listener = world_->listener;
    }
    for (const auto& e : events) {
        if (listener) {
            listener(e);
        }
    }
    return true;
}

namespace {

// Runs fn under the world's mutex; for an unknown product name it returns false and fn is not run.
template <typename Fn>
bool WithProduct(SimWorld& world, const std::string& name, Fn fn) {
    std::lock_guard<std::mutex> lock(world.mutex);
    SimProduct* p = world.FindProduct(name);
    if (p == nullptr) {
        return false;
    }
    fn(*p);
    return true;
}

}  // namespace

bool SimulatedTransport::SetMousePower(const std::string& product, bool on) {
    return WithProduct(*world_, product, [&](SimProduct& p) {
        p.mouse.SetPowered(on);
        // This may queue a link report on the receiver when the change starts or ends the link.
        world_->UpdateLink(p);
    });
}

bool SimulatedTransport::SetLinkUp(const std::string& product, bool up) {
    return WithProduct(*world_, product, [&](SimProduct& p) {
        p.link_wanted = up;
        world_->UpdateLink(p);
    });
}

bool SimulatedTransport::PressDpiButton(const std::string& product) {
    return WithProduct(*world_, product, [&](SimProduct& p) {
        Report report = p.mouse.PressDpiButton();
        // The report travels the way the mouse is connected: cable first, else the radio.
        SimUsbDevice* route = p.cable && p.cable->plugged ? &*p.cable : (p.linked ? &*p.receiver : nullptr);
        SimInterface* config = route != nullptr ? route->Find(InterfaceRole::kConfig) : nullptr;
        if (config != nullptr) {
            world_->Deliver(*config, std::move(report));
        }
    });
}

bool SimulatedTransport::SetBattery(const std::string& product, uint8_t status, uint8_t level) {
    return WithProduct(*world_, product, [&](SimProduct& p) {
        // No report is sent here; the new values show up only in what is reported later, such as
        // the next link report.
        p.mouse.BatteryState() = Battery{status, level};
    });
}

bool SimulatedTransport::SetFaults(const std::string& product, Connection connection,
                                   const FaultPlan& faults) {
    std::lock_guard<std::mutex> lock(world_->mutex);
    SimProduct* p = world_->FindProduct(product);
    SimUsbDevice* d = p != nullptr ? p->Device(connection) : nullptr;
    if (d == nullptr) {
        return false;
    }
    // Replaces the whole plan; the faults apply to frames written and reads made from now on.
    d->faults = faults;
    return true;
}

bool SimulatedTransport::SetFirmwareAfterUpgrade(const std::string& product, uint16_t version) {
    return WithProduct(*world_, product, [&](SimProduct& p) { p.firmware_after_upgrade = version; });
}

std::optional<InterfaceCounters> SimulatedTransport::Counters(const std::string& product,
                                                              Connection connection) const {
    std::lock_guard<std::mutex> lock(world_->mutex);
    SimProduct* p = world_->FindProduct(product);
    SimUsbDevice* d = p != nullptr ? p->Device(connection) : nullptr;
    if (d == nullptr) {
        return std::nullopt;
    }
    // Returned as a copy, so the caller's counters do not change with later frames.
    return d->counters;
}

std::optional<bool> SimulatedTransport::Plugged(const std::string& product, Connection connection) const {
    std::optional<bool> plugged;
    // nullopt both for an unknown product and for a connection the product lacks.
    WithProduct(*world_, product, [&](SimProduct& p) {
        if (const SimUsbDevice* d = p.Device(connection)) {
            plugged = d->plugged;
        }
    });
    return plugged;
}

std::optional<MouseSettings> SimulatedTransport::Settings(const std::string& product) const {
    std::optional<MouseSettings> s;
    WithProduct(*world_, product, [&](SimProduct& p) { s = p.mouse.Settings(); });
    return s;
}

std::optional<MouseIdentity> SimulatedTransport::Identity(const std::string& product) const {
    std::optional<MouseIdentity> id;
    WithProduct(*world_, product, [&](SimProduct& p) { id = p.mouse.Identity(); });
    return id;
}

std::optional<KeptImage> SimulatedTransport::LastUpgrade(const std::string& product) const {
    std::optional<KeptImage> image;
    WithProduct(*world_, product, [&](SimProduct& p) { image = p.upgrade.LastImage(); });
    return image;
}

std::optional<int> SimulatedTransport::RefusedUpgradeReports(const std::string& product) const {
    std::optional<int> refused;
    WithProduct(*world_, product, [&](SimProduct& p) { refused = p.upgrade.RefusedReports(); });
    return refused;
}

std::vector<std::string> SimulatedTransport::ProductNames() const {
    std::lock_guard<std::mutex> lock(world_->mutex);
    std::vector<std::string> names;
    for (const auto& p : world_->products) {
        names.push_back(p->name);
    }
    return names;
}

void SimulatedTransport::SetDeviceChangeListener(
    std::function<void(const link::DeviceChangeEvent&)> listener) {
    std::lock_guard<std::mutex> lock(world_->mutex);
    world_->listener = std::move(listener);
}

std::string SimulatedTransport::SaveState() const {
    std::lock_guard<std::mutex> lock(world_->mutex);
    return WorldToJson(*world_);
}

bool SimulatedTransport::LoadState(const std::string& json) {
    // The mutex is held for the whole load, so no handle sees a half-loaded world.
    std::lock_guard<std::mutex> lock(world_->mutex);
    return WorldFromJson(*world_, json);
}

}  // namespace whisker::sim
