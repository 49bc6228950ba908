#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device_link/DeviceChange.h"
#include "device_link/HidTransport.h"
#include "sim/UpgradeInterface.h"
#include "sim/VirtualMouse.h"

// Simulated mice and receivers, in process, behind the same transport interface as real
// hardware. Each product is one virtual mouse that can be reached over its cable (a USB
// device with a pointer, a configuration and an upgrade interface) and over its receiver
// (a USB device of its own product id that relays to the mouse while the radio link is up).
//
// The world can be changed while the device worker talks to it (plug, unplug, power, link,
// the DPI button, faults); every call is thread-safe.
namespace whisker::sim {

enum class Connection { kCable, kReceiver };

// Per USB device: what goes wrong with its configuration interface.
struct FaultPlan {
    bool no_reply = false;    // frames are swallowed
    int busy_replies = 0;     // reports with status 1 before each answer
    int reply_delay_ms = 0;   // answers become readable this much later
    int garbage_replies = 0;  // corrupted reports before each answer
    int latency_ms = 0;       // every report written or read costs this much (a USB interval)
};

struct InterfaceCounters {
    int frames = 0;    // command frames written to the configuration interface
    int rejected = 0;  // of those, answered with a non-zero status by the firmware's checks
    int reads = 0;     // reads (timed or until woken), including those that found nothing
};

struct SimProductConfig {
    std::string name;
    MouseIdentity identity;
    MouseSettings factory = MouseSettings::Factory();
    uint16_t vid = 0;
    std::optional<uint16_t> cable_pid;
    std::optional<uint16_t> receiver_pid;
    uint16_t cable_release = 0x0105;
    uint16_t receiver_release = 0x0210;
    // The configuration collection's usage page and usage (either form of the rule).
    uint16_t config_usage_page = 0xFF01;
    uint16_t config_usage = 0x0010;
};

struct SimWorld;

class SimulatedTransport : public link::HidTransport {
public:
    explicit SimulatedTransport(const std::vector<SimProductConfig>& products);
    ~SimulatedTransport() override;
    SimulatedTransport(const SimulatedTransport&) = delete;
    SimulatedTransport& operator=(const SimulatedTransport&) = delete;

    std::vector<link::HidDeviceInfo> Enumerate() override;
    std::unique_ptr<link::HidDevice> Open(const std::string& path) override;
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override;

    // Each returns false when the product (or that connection of it) does not exist.
    bool Plug(const std::string& product, Connection connection);
    bool Unplug(const std::string& product, Connection connection);
    bool SetMousePower(const std::string& product, bool on);
    bool SetLinkUp(const std::string& product, bool up);  // the radio link, mouse powered
    bool PressDpiButton(const std::string& product);
    bool SetBattery(const std::string& product, uint8_t status, uint8_t level);
    bool SetFaults(const std::string& product, Connection connection, const FaultPlan& faults);
    // The firmware version the mouse reports after a completed transfer.
    bool SetFirmwareAfterUpgrade(const std::string& product, uint16_t version);

    // Whether that connection of the product is plugged in; nothing when it has none.
    std::optional<bool> Plugged(const std::string& product, Connection connection) const;
    std::optional<InterfaceCounters> Counters(const std::string& product, Connection connection) const;
    std::optional<MouseSettings> Settings(const std::string& product) const;
    std::optional<MouseIdentity> Identity(const std::string& product) const;
    std::optional<KeptImage> LastUpgrade(const std::string& product) const;
    std::optional<int> RefusedUpgradeReports(const std::string& product) const;
    std::vector<std::string> ProductNames() const;

    // Plug events as the system's hot-plug monitor would deliver them; called without any
    // lock of the simulator held, from the thread that changed the world.
    void SetDeviceChangeListener(std::function<void(const link::DeviceChangeEvent&)> listener);

    // The whole state as readable JSON, and back. Loading matches products by name and
    // ignores what it does not know; malformed text changes nothing and returns false.
    std::string SaveState() const;
    bool LoadState(const std::string& json);

private:
    std::shared_ptr<SimWorld> world_;
};

}  // namespace whisker::sim
