#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "descriptions/ProductCatalogue.h"
#include "sim/SimulatedTransport.h"

// The simulator as the program starts it for --simulate[=STATE_FILE]: one virtual mouse
// per catalogue product, reachable over the identities the catalogue gives it, with the
// state file's contents applied and written back when the simulation ends.
namespace whisker::sim {

// One product per catalogue product: its cable and receiver modes become the virtual
// mouse's cable and receiver, and its first 4-character device id the mouse's id. With a
// module folder, each mouse's factory settings are the ones its mouse description gives
// (FactoryFromDescription); without, the firmware's built-in ones.
std::vector<SimProductConfig> DemoProducts(const std::vector<ModeEntry>& modes,
                                           const std::string& moduleFolder = {});

// The factory settings of a mouse whose description is at `path`: its DPI stages and their
// colours, current stage, report rate, lift-off, power options and default lighting mode.
// What a description does not give keeps the built-in value; the lighting level (brightness
// 4, speed 2), the seven colours and the sensor options (the second on) are those a new
// profile starts with. Nothing when the file cannot be read.
std::optional<MouseSettings> FactoryFromDescription(const std::string& path);

class Simulation {
public:
    // An empty `stateFile` keeps nothing between runs. A missing file starts from the
    // defaults; so does one that cannot be read or is damaged, which is first moved aside
    // (MovedAside).
    Simulation(const std::vector<ModeEntry>& modes, std::string stateFile,
               const std::string& moduleFolder = {});
    ~Simulation();  // saves
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    std::shared_ptr<SimulatedTransport> Transport() const { return transport_; }
    // Writes the state file now; false when it cannot be written, true when it was or
    // there is none.
    bool Save() const;
    // Where a state file that could not be read was kept ("<file>.broken-<time>"); empty
    // when the file was read or missing.
    const std::string& MovedAside() const { return movedAside_; }

private:
    std::shared_ptr<SimulatedTransport> transport_;
    std::string stateFile_;
    std::string movedAside_;
};

}  // namespace whisker::sim
