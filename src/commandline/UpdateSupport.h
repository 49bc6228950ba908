#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "commandline/CliContext.h"
#include "session/DeviceJob.h"
#include "update/UpdateFlow.h"
#include "update/UpdateSettings.h"

// What the update and firmware commands share: the connected mouse's firmware and where
// its updates come from, and how a version check reads.
namespace whisker::commandline {

struct MouseFirmware {
    std::string product;
    std::string version;  // as the mouse reports it, e.g. "105"
    std::string base;     // its product's firmware address
    session::FirmwareTarget target;
};

// Reads the firmware version of the opened mouse (the firmware check job) and gathers the
// rest from the session and the settings.
MouseFirmware ReadMouseFirmware(CliContext& c, const update::UpdateSettings& settings);

inline bool IsNewer(const update::VersionCheck& check) {
    return check.outcome == update::VersionCheck::Outcome::kNewer;
}

// "2.0 available", "up to date", "check failed: ...".
std::string Outcome(const update::VersionCheck& check, const std::string& shownVersion);
nlohmann::json VersionJson(const update::VersionCheck& check, const std::string& installed);

}  // namespace whisker::commandline
