#pragma once

#include <memory>
#include <string>
#include <vector>

#include "descriptions/ProductCatalogue.h"
#include "sim/SimulatedTransport.h"

// The simulator as the program starts it for --simulate[=STATE_FILE]: one virtual mouse
// per catalogue product, reachable over the identities the catalogue gives it, with the
// state file's contents applied and written back when the simulation ends.
namespace whisker::sim {

// One product per catalogue product: its cable and receiver modes become the virtual
// mouse's cable and receiver, and its first 4-character device id the mouse's id.
std::vector<SimProductConfig> DemoProducts(const std::vector<ModeEntry>& modes);

class Simulation {
public:
    // An empty `stateFile` keeps nothing between runs. A missing file starts from the
    // defaults; so does a damaged one, which is first moved aside (MovedAside).
    Simulation(const std::vector<ModeEntry>& modes, std::string stateFile);
    ~Simulation();  // saves
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    std::shared_ptr<SimulatedTransport> Transport() const { return transport_; }
    // Writes the state file now; false when there is none or it cannot be written.
    bool Save() const;
    // Where a state file that could not be read was kept ("<file>.broken-<time>"); empty
    // when the file was read or missing.
    const std::string& MovedAside() const { return moved_aside_; }

private:
    std::shared_ptr<SimulatedTransport> transport_;
    std::string state_file_;
    std::string moved_aside_;
};

}  // namespace whisker::sim
