#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "device_link/DeviceChange.h"
#include "sim/SimulatedTransport.h"

// The simulator's inside: products, their USB devices and interfaces, and the queues of
// input reports. One mutex guards all of it; one condition variable wakes readers.
namespace whisker::sim {

using Clock = std::chrono::steady_clock;

enum class InterfaceRole { kPointer, kConfig, kUpgrade };

struct PendingReport {
    Report bytes;
    Clock::time_point ready;
};

struct SimInterface {
    InterfaceRole role = InterfaceRole::kConfig;
    int number = 0;
    uint16_t usage_page = 0;
    uint16_t usage = 0;
    std::string path;
    std::deque<PendingReport> input;
    int open_handles = 0;  // reports reach an interface only while someone has it open
};

struct SimUsbDevice {
    Connection kind = Connection::kCable;
    uint16_t vid = 0;
    uint16_t pid = 0;
    uint16_t release = 0;
    bool plugged = true;
    unsigned generation = 1;  // handles of an earlier plug-in are dead
    FaultPlan faults;
    InterfaceCounters counters;
    std::vector<SimInterface> interfaces;
    std::minstd_rand garbage{12345};

    SimInterface* Find(InterfaceRole role);
};

struct SimProduct {
    std::string name;
    VirtualMouse mouse;
    UpgradeInterface upgrade;
    std::optional<SimUsbDevice> cable;
    std::optional<SimUsbDevice> receiver;
    bool link_wanted = true;  // the radio link, when nothing else stops it
    bool linked = false;      // the state the receiver last reported
    std::optional<uint16_t> firmware_after_upgrade;

    SimProduct(std::string productName, MouseIdentity identity, MouseSettings factory)
        : name(std::move(productName)), mouse(std::move(identity), std::move(factory)) {}
    SimUsbDevice* Device(Connection c) { return c == Connection::kCable ? Ptr(cable) : Ptr(receiver); }
    bool LinkActive() const { return receiver && receiver->plugged && mouse.Powered() && link_wanted; }

private:
    static SimUsbDevice* Ptr(std::optional<SimUsbDevice>& d) { return d ? &*d : nullptr; }
};

struct SimWorld {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::unique_ptr<SimProduct>> products;
    std::function<void(const link::DeviceChangeEvent&)> listener;

    SimProduct* FindProduct(const std::string& name) const;
    // The interface with that path, and its device and product; false when none.
    bool FindPath(const std::string& path, SimProduct*& product, SimUsbDevice*& device,
                  SimInterface*& iface) const;

    // Queues a report for readers of `iface`; dropped when nobody has it open.
    void Deliver(SimInterface& iface, Report report, int delayMs = 0);
    // Sends the receiver's link report when the link state changed.
    void UpdateLink(SimProduct& product);
    // Handles a command frame written to a configuration interface.
    void HandleCommand(SimProduct& product, SimUsbDevice& device, SimInterface& iface, const uint8_t* data,
                       size_t length);
    // The receiver's own answer while its mouse cannot be reached.
    Report ReceiverAnswer(const SimUsbDevice& receiver, const uint8_t* data) const;
};

std::vector<uint8_t> SynthesizeDescriptor(const SimInterface& iface);

// JSON form of the world (StateFile.cpp); callers hold the world's mutex.
std::string WorldToJson(const SimWorld& world);
bool WorldFromJson(SimWorld& world, const std::string& text);

}  // namespace whisker::sim
