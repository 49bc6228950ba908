#include "sim/Simulation.h"

#include <algorithm>
#include <optional>

#include "platform/Folders.h"

namespace whisker::sim {

std::vector<SimProductConfig> DemoProducts(const std::vector<ModeEntry>& modes) {
    std::vector<SimProductConfig> configs;
    for (const ModeEntry& m : modes) {
        auto it = std::find_if(configs.begin(), configs.end(),
                               [&](const SimProductConfig& s) { return s.name == m.product.name; });
        if (it == configs.end()) {
            SimProductConfig config;
            config.name = m.product.name;
            config.vid = static_cast<uint16_t>(m.vid);
            // Every other product answers on the generic-desktop form of the configuration
            // collection, so that both forms are exercised.
            if (configs.size() % 2 == 1) {
                config.config_usage_page = 0x0001;
                config.config_usage = 0x0000;
            }
            configs.push_back(config);
            it = configs.end() - 1;
        }
        if (it->identity.device_id.empty() && m.dev_id.size() == 4) {
            it->identity.device_id = m.dev_id;
        }
        if (m.mode == kModeUsbCable && !it->cable_pid) {
            it->cable_pid = static_cast<uint16_t>(m.pid);
        } else if (m.mode == kModeReceiver && !it->receiver_pid) {
            it->receiver_pid = static_cast<uint16_t>(m.pid);
        }
    }
    return configs;
}

Simulation::Simulation(const std::vector<ModeEntry>& modes, std::string stateFile)
    : transport_(std::make_shared<SimulatedTransport>(DemoProducts(modes))),
      state_file_(std::move(stateFile)) {
    if (!state_file_.empty()) {
        // A run killed while saving left its temporary file beside the state file.
        platform::RemoveStaleTemporaries(state_file_);
        const std::optional<std::string> text = platform::ReadFile(state_file_);
        if (text && !transport_->LoadState(*text)) {
            // Kept for the user to look at; the fresh state is saved in its place.
            moved_aside_ = platform::MoveBrokenFileAside(state_file_);
            if (moved_aside_.empty()) {
                state_file_.clear();  // never overwrite what could not be kept
            }
        }
    }
}

Simulation::~Simulation() {
    Save();
}

bool Simulation::Save() const {
    return !state_file_.empty() && platform::WriteFileAtomically(state_file_, transport_->SaveState());
}

}  // namespace whisker::sim
