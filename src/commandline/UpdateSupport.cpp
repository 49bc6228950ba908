/*
 * Helpers shared by the update and firmware commands. They gather the opened mouse's product,
 * firmware version and update source, and turn a VersionCheck into a text phrase or a JSON object.
 */
#include "commandline/UpdateSupport.h"

namespace whisker::commandline {

MouseFirmware ReadMouseFirmware(CliContext& c, const update::UpdateSettings& settings) {
    // The version only: the command checks online itself, not through a serving window.
    (void)c.Session().Execute(session::JobRequest::ReadFirmwareVersion());
    const session::DeviceState state = c.Session().State();
    MouseFirmware mouse;
    mouse.product = c.ProductName(state.device_type);
    mouse.version = state.firmware_text;
    // A non-empty override in the settings wins over the firmware address in the product
    // description.
    mouse.base = settings.firmware_base_override.empty() ? c.Session().Description().firmwareUrl
                                                         : settings.firmware_base_override;
    // When the manager has no current device, target stays default-constructed.
    if (const std::optional<link::DeviceRecord> device = c.Manager().CurrentDevice()) {
        mouse.target = session::FirmwareTarget{device->device_type, device->vid, device->pid, device->mode};
    }
    return mouse;
}

std::string Outcome(const update::VersionCheck& check, const std::string& shownVersion) {
    switch (check.outcome) {
        case update::VersionCheck::Outcome::kNewer:
            return shownVersion + " available";
        case update::VersionCheck::Outcome::kUpToDate:
            return "up to date";
        case update::VersionCheck::Outcome::kFailed:
            // kFailed, and any value the switch does not list, falls through to the failure text
            // with the problem's detail.
            break;
    }
    return "check failed: " + check.problem.detail;
}

nlohmann::json VersionJson(const update::VersionCheck& check, const std::string& installed) {
    // For example, an up-to-date check against server "2.0" gives update false, available "2.0"
    // and error null.
    nlohmann::json j{{"installed", installed}, {"update", IsNewer(check)}};
    // An empty server version becomes null rather than an empty string.
    j["available"] =
        check.server_version.empty() ? nlohmann::json(nullptr) : nlohmann::json(check.server_version);
    j["error"] = check.problem.Ok() ? nlohmann::json(nullptr) : nlohmann::json(check.problem.detail);
    return j;
}

}  // namespace whisker::commandline
