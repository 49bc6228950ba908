/*
 * Implements `info`: it opens the device, asks the session to read the firmware version, then
 * reports the session's device state together with the manager's current device and mode. One JSON
 * object is built first and serves both outputs. It is printed whole with --json, or read back for
 * the product, mode and device id lines of the text layout.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commandline/Command.h"
#include "commandline/Settings.h"
#include "session/DeviceJob.h"

// `info`: the current mouse as the device session read it.
namespace whisker::commandline {

namespace {

class InfoCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        return app.add_subcommand("info",
                                  "Show the current mouse: identity, firmware, sensor, DPI limits, battery");
    }

    int Run(CliContext& c) override {
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        // The read leaves the firmware version to the firmware check; `info` reads the version
        // only: a window that serves the command checks online after its own reads, or when
        // its user asks, not for this.
        (void)c.Session().Execute(session::JobRequest::ReadFirmwareVersion());
        const session::DeviceState s = c.Session().State();
        // With no current device, device_id is reported as an empty string rather than left out.
        const std::optional<link::DeviceRecord> device = c.Manager().CurrentDevice();
        nlohmann::json rates = nlohmann::json::array();
        // Only the rates OfferedReportRates gives for report_rate_count are listed, as plain Hz
        // numbers.
        for (const ReportRate& r : OfferedReportRates(s.report_rate_count)) {
            rates.push_back(r.hz);
        }
        const nlohmann::json info = {
            {"product", c.ProductName(s.device_type)},
            {"device_type", s.device_type},
            {"mode", c.Manager().CurrentMode()},
            {"device_id", device ? device->device_id : std::string()},
            {"firmware_version", s.firmware_text},
            {"sensor_code", s.sensor_code},
            {"dpi_min", s.dpi_min},
            {"dpi_max", s.dpi_max},
            {"report_rates", rates},
            {"battery_level", s.battery_level},
            {"battery_status", s.battery_status},
            {"link", s.link_state},
        };
        if (c.Json()) {
            c.Out() << info.dump(2) << "\n";
            return kExitOk;
        }
        std::string rateText;
        for (const nlohmann::json& r : rates) {
            // Joins the rates with commas: 125 and 1000 give "125Hz, 1000Hz", and no rates give an
            // empty line.
            rateText += (rateText.empty() ? "" : ", ") + std::to_string(r.get<int>()) + "Hz";
        }
        // Any mode other than kModeReceiver is printed as "usb", and any nonzero link_state as
        // "up".
        c.Out() << "product:      " << Printable(info["product"].get<std::string>()) << " (type "
                << s.device_type << ")\n"
                << "mode:         " << (info["mode"].get<int>() == kModeReceiver ? "receiver" : "usb") << "\n"
                << "device id:    " << Printable(info["device_id"].get<std::string>()) << "\n"
                << "firmware:     " << Printable(s.firmware_text) << "\n"
                << "sensor:       " << s.sensor_code << " (" << s.dpi_min << " to " << s.dpi_max << " DPI)\n"
                << "report rates: " << rateText << "\n"
                << "battery:      " << s.battery_level << "% (status " << s.battery_status << ")\n"
                << "link:         " << (s.link_state != 0 ? "up" : "down") << "\n";
        return kExitOk;
    }
};

}  // namespace

std::unique_ptr<Command> MakeInfoCommand() {
    return std::make_unique<InfoCommand>();
}

}  // namespace whisker::commandline
