/*
 * Builds the simulator the program runs. DemoProducts turns catalogue modes into one product
 * config per product name, and takes factory settings from mouse descriptions through
 * FactoryFromDescription when a module folder is given. The constructor hands those configs to a
 * new SimulatedTransport and then applies the state file on top, so loaded values override the
 * description's factory values. The destructor writes the state back through Save.
 */
#include "sim/Simulation.h"

#include <algorithm>
#include <optional>

#include "descriptions/ConfigKeys.h"
#include "descriptions/MouseDescription.h"
#include "platform/Folders.h"

namespace whisker::sim {

namespace {

// The state of every simulated mouse is a few kilobytes of JSON.
constexpr std::size_t kMaxStateFileBytes = 4 * 1024 * 1024;

// Stores a colour low byte first: 0x0000FF becomes FF 00 00 in at[0..2]. The caller must supply
// three writable bytes.
void PutColour(uint8_t* at, int colour) {
    at[0] = static_cast<uint8_t>(colour & 0xFF);
    at[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    at[2] = static_cast<uint8_t>((colour >> 16) & 0xFF);
}

// Keeps only the low byte of the decimal value, so "300" gives 300 & 0xFF = 44.
uint8_t Byte(const std::string& text) {
    return static_cast<uint8_t>(ParseDecimal(text) & 0xFF);
}

}  // namespace

std::optional<MouseSettings> FactoryFromDescription(const std::string& path) {
    MouseDescription description;
    if (!LoadMouseDescription(path, description)) {
        return std::nullopt;
    }
    MouseSettings s = MouseSettings::Factory();
    // Red, green, blue, cyan, yellow, magenta, white.
    constexpr int kColours[7] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    for (size_t i = 0; i < 7; ++i) {
        PutColour(&s.light_colours[3 * i], kColours[i]);
    }
    s.light_mode = static_cast<uint8_t>(description.defaultLightMode);
    s.light_level = 0x42;
    s.sensor_options = {0, 1};
    // Starts from the built-in current stage (high nibble) and stage count (low nibble), so a
    // description that gives only one of them keeps the other; 0x25 gives index 2 and count 5.
    int index = s.dpi_stage >> 4;
    int count = s.dpi_stage & 0x0F;
    for (const auto& [key, value] : ReadFactoryValues(path, false).writes) {
        if (key == config::kDpiIndex) {
            index = ParseDecimal(value);
        } else if (key == config::kDpiCount) {
            count = ParseDecimal(value);
        } else if (const std::optional<config::StageKeyParts> part = config::ParseStageKey(key)) {
            const size_t stage = static_cast<size_t>(part->stage);
            // Only stages 0 to 5 are taken; a key for any later stage is skipped.
            if (stage >= 6) {
                continue;
            }
            // Each stage holds its sensor code twice, in two adjacent bytes; any stage field other
            // than the value is taken as that stage's colour.
            if (part->field == config::kStageValue) {
                s.dpi_codes[2 * stage] = SensorCodeOfDpi(ParseDecimal(value));
                s.dpi_codes[2 * stage + 1] = s.dpi_codes[2 * stage];
            } else {
                PutColour(&s.dpi_colours[3 * stage], ParseDecimal(value));
            }
        } else if (key == config::kReportRate) {
            s.report_rate = Byte(value);
        } else if (key == config::kLiftoffHeight) {
            s.liftoff = Byte(value);
        } else if (key == config::kSleepLight) {
            s.power[0] = Byte(value);
        } else if (key == config::kMoveWakeup) {
            s.power[1] = Byte(value);
        } else if (key == config::kMoveCloseLight) {
            s.power[2] = Byte(value);
        } else if (key == config::kButtonRespondTime) {
            s.power[3] = Byte(value);
        }
    }
    // Both are cut to four bits before they are joined: index 3 and count 6 give 0x36, and a count
    // of 17 would become 1.
    s.dpi_stage = static_cast<uint8_t>(((index & 0x0F) << 4) | (count & 0x0F));
    return s;
}

std::vector<SimProductConfig> DemoProducts(const std::vector<ModeEntry>& modes,
                                           const std::string& moduleFolder) {
    std::vector<SimProductConfig> configs;
    for (const ModeEntry& m : modes) {
        // Modes are grouped by product name: the first mode of a name creates its config, and
        // later ones only fill what is still unset.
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
            if (!moduleFolder.empty()) {
                if (std::optional<MouseSettings> factory =
                        FactoryFromDescription(MouseDescriptionPath(moduleFolder, m.product.device_attr))) {
                    config.factory = *factory;
                }
            }
            configs.push_back(config);
            // push_back can reallocate, so the iterator is taken afresh from the end.
            it = configs.end() - 1;
        }
        if (it->identity.device_id.empty() && m.dev_id.size() == 4) {
            it->identity.device_id = m.dev_id;
        }
        // The first cable mode and the first receiver mode of a product give its two PIDs; later
        // modes of the same kind are ignored, and other modes add only a device id.
        if (m.mode == kModeUsbCable && !it->cable_pid) {
            it->cable_pid = static_cast<uint16_t>(m.pid);
        } else if (m.mode == kModeReceiver && !it->receiver_pid) {
            it->receiver_pid = static_cast<uint16_t>(m.pid);
        }
    }
    return configs;
}

Simulation::Simulation(const std::vector<ModeEntry>& modes, std::string stateFile,
                       const std::string& moduleFolder)
    : transport_(std::make_shared<SimulatedTransport>(DemoProducts(modes, moduleFolder))),
      state_file_(std::move(stateFile)) {
    if (!state_file_.empty()) {
        // A run killed while saving left its temporary file beside the state file.
        platform::RemoveStaleTemporaries(state_file_);
        // The read is bounded by kMaxStateFileBytes; a larger file comes back with a refusal and
        // is handled like a damaged one.
        const platform::BoundedFile file = platform::ReadBoundedFile(state_file_, kMaxStateFileBytes);
        const bool missing = file.refusal == platform::FileRefusal::kMissing;
        if (!missing &&
            (file.refusal != platform::FileRefusal::kNone || !transport_->LoadState(file.bytes))) {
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
    return state_file_.empty() || platform::WriteFileAtomically(state_file_, transport_->SaveState());
}

}  // namespace whisker::sim
