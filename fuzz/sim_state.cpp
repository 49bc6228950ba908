// Feeds arbitrary bytes to the simulator's state-file loader, both as text handed to the
// transport and as the file a simulation starts from. Loading must never throw or crash;
// refused text must change nothing; accepted text may give the mice only what they would
// accept over the cable themselves, and must save to a state that loads back to itself.
// The mice are then used with whatever the file gave them: the DPI button, and the read
// commands on every configuration interface.

#include "device_link/ReportFrame.h"
#include "platform/Folders.h"
#include "sim/Simulation.h"

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using whisker::sim::Connection;
using whisker::sim::SimProductConfig;
using whisker::sim::SimulatedTransport;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::vector<SimProductConfig> Products() {
    SimProductConfig both;
    both.name = "Whisker M1";
    both.identity.device_id = "0A1B";
    both.vid = 0x1234;
    both.cable_pid = 0x0001;
    both.receiver_pid = 0x0002;
    SimProductConfig cable;
    cable.name = "Whisker M2";
    cable.identity.device_id = "0C2D";
    cable.vid = 0x1234;
    cable.cable_pid = 0x0003;
    cable.config_usage_page = 0x0001;
    cable.config_usage = 0x0000;
    return {both, cable};
}

std::vector<whisker::ModeEntry> Modes() {
    std::vector<whisker::ModeEntry> modes;
    for (const SimProductConfig& p : Products()) {
        whisker::ModeEntry entry;
        entry.product.name = p.name;
        entry.vid = p.vid;
        entry.dev_id = p.identity.device_id;
        if (p.cable_pid) {
            entry.mode = whisker::kModeUsbCable;
            entry.pid = *p.cable_pid;
            modes.push_back(entry);
        }
        if (p.receiver_pid) {
            entry.mode = whisker::kModeReceiver;
            entry.pid = *p.receiver_pid;
            modes.push_back(entry);
        }
    }
    return modes;
}

// What the mouse itself would accept: macros of existing keys, as whole 4-byte records.
void RequireMouseValues(const SimulatedTransport& transport) {
    for (const std::string& name : transport.ProductNames()) {
        const std::optional<whisker::sim::MouseSettings> settings = transport.Settings(name);
        Require(settings.has_value());
        for (const auto& [key, events] : settings->macros) {
            Require(key >= 0 && key < 21);
            Require(events.size() % 4 == 0);
        }
    }
}

// Sends the read commands to every configuration interface and reads what comes back
// without waiting. Faults are cleared first: a loaded fault plan may ask for real delays.
void UseMice(SimulatedTransport& transport) {
    for (const std::string& name : transport.ProductNames()) {
        transport.SetFaults(name, Connection::kCable, {});
        transport.SetFaults(name, Connection::kReceiver, {});
        transport.PressDpiButton(name);
    }
    for (const whisker::link::HidDeviceInfo& info : transport.Enumerate()) {
        const bool config = (info.usage_page == 0xFF01 && info.usage == 0x0010) ||
                            (info.usage_page == 0x0001 && info.usage == 0x0000);
        if (!config) {
            continue;
        }
        std::unique_ptr<whisker::link::HidDevice> device = transport.Open(info.path);
        if (!device) {
            continue;
        }
        for (std::uint8_t command : {0x10, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x20}) {
            whisker::link::ReportFrame frame = whisker::link::MakeFrame(command);
            whisker::link::WriteChecksum(frame);
            device->Write(frame.data(), whisker::link::kCommandTransfer);
            std::uint8_t reply[whisker::link::kFrameSize];
            while (device->Read(reply, sizeof reply, 0) > 0) {
            }
        }
    }
}

// A memory-backed folder where there is one: the state file is written with fsync, which
// on a disk would cost more than everything else an input does.
std::string TempFolder() {
    static const std::string folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/whisker-fuzz-sim-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    SimulatedTransport transport(Products());
    const std::string defaults = transport.SaveState();
    if (!transport.LoadState(text)) {
        Require(transport.SaveState() == defaults);
        return 0;
    }
    RequireMouseValues(transport);
    const std::string saved = transport.SaveState();

    SimulatedTransport reloaded(Products());
    Require(reloaded.LoadState(saved));
    Require(reloaded.SaveState() == saved);

    UseMice(transport);
    // What the mice did is state like any other.
    const std::string used = transport.SaveState();
    SimulatedTransport again(Products());
    Require(again.LoadState(used));
    Require(again.SaveState() == used);

    // The same text as the state file of a simulation, which writes it back at its end.
    const std::string path = TempFolder() + "/state.json";
    Require(whisker::platform::WriteFileAtomically(path, text));
    {
        whisker::sim::Simulation simulation(Modes(), path);
        Require(simulation.Transport()->SaveState() == saved);
    }
    const std::optional<std::string> written = whisker::platform::ReadFile(path);
    Require(written && *written == saved);
    return 0;
}
