/*
 * Implements `update check` and `update download` on top of the update library. Both load the
 * update settings from the catalogue, build one HTTP client from them and ask the server for the
 * software version. Check then adds the firmware check for an opened mouse and reports both
 * outcomes as text or JSON; a failed check becomes kExitUpdate. Download fetches a newer package
 * with progress events and reports where it was saved.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commandline/Command.h"
#include "commandline/UpdateSupport.h"
#include "session/DeviceJob.h"
#include "update/UpdateFlow.h"
#include "update/Versions.h"

// `update check`: the software's version on its server, and the connected mouse's
// firmware on the product's server. `update download`: the newer software package,
// verified and unpacked into the download folder; it is never run.
namespace whisker::commandline {

namespace {

class UpdateCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("update", "Check for new software and firmware, fetch the software");
        sub->require_subcommand(1);
        check_ = sub->add_subcommand(
            "check", "Compare the installed software and the mouse's firmware with the servers");
        // No handle is kept for download. Run treats any parse that is not check as download,
        // which holds because exactly one action must be given.
        sub->add_subcommand("download", "Fetch and verify the newer software package (it is not installed)");
        return sub;
    }

    // Chooses between the two actions by the only handle kept.
    int Run(CliContext& c) override { return check_->parsed() ? Check(c) : Download(c); }

private:
    int Check(CliContext& c) {
        const update::UpdateSettings settings = update::LoadUpdateSettings(c.Catalogue());
        const update::HttpClient http(settings.http);
        const update::VersionCheck software = update::CheckSoftwareVersion(http, settings);
        nlohmann::json report;
        report["software"] = VersionJson(software, settings.installed_version);
        // A failed software check sets the exit code but does not stop the firmware check.
        int code = software.outcome == update::VersionCheck::Outcome::kFailed ? kExitUpdate : kExitOk;
        std::string text = "software: " + settings.installed_version + " installed, " +
                           Outcome(software, software.server_version) +
                           (IsNewer(software) ? " (whiskerctl update download)" : "") + "\n";

        // The firmware of the mouse that is there; none is no failure here.
        report["firmware"] = nullptr;
        // Any open failure other than "no device" ends the command with that code before anything
        // is printed. With no device, firmware stays null.
        const int opened = c.OpenDevice();
        if (opened != kExitOk && opened != kExitNoDevice) {
            return opened;
        }
        if (opened == kExitOk) {
            // The version comes from the mouse itself. The server address comes from the settings
            // or the product description.
            const MouseFirmware mouse = ReadMouseFirmware(c, settings);
            const update::VersionCheck firmware =
                update::CheckFirmwareVersion(http, mouse.base, mouse.version);
            nlohmann::json f = VersionJson(firmware, mouse.version);
            f["product"] = mouse.product;
            report["firmware"] = f;
            text += "firmware: " + mouse.product + " " + update::FirmwareVersionText(mouse.version) + ", " +
                    Outcome(firmware, update::FirmwareVersionText(firmware.server_version)) +
                    (IsNewer(firmware) ? " (whiskerctl firmware update --yes)" : "") + "\n";
            // A failed firmware check also gives kExitUpdate, even when the software check
            // succeeded.
            if (firmware.outcome == update::VersionCheck::Outcome::kFailed) {
                code = kExitUpdate;
            }
        } else {
            text += "firmware: no mouse is connected\n";
        }
        // Every line ends in a newline, and the last one is cut before printing. The software line
        // is always there, so there is always a newline to drop.
        c.Print(text.substr(0, text.size() - 1), report.dump(2));
        return code;
    }

    int Download(CliContext& c) {
        const update::UpdateSettings settings = update::LoadUpdateSettings(c.Catalogue());
        const update::HttpClient http(settings.http);
        const update::VersionCheck check = update::CheckSoftwareVersion(http, settings);
        // Without a server version there is nothing to compare or fetch.
        if (check.outcome == update::VersionCheck::Outcome::kFailed) {
            c.Err() << "whiskerctl: the software check failed: " << check.problem.detail << "\n";
            return kExitUpdate;
        }
        // Up to date also prints JSON, with a null package so the document keeps the same keys.
        if (!IsNewer(check)) {
            c.Print("software " + settings.installed_version + " is up to date; nothing was downloaded",
                    nlohmann::json{{"installed", settings.installed_version},
                                   {"available", check.server_version},
                                   {"package", nullptr}}
                        .dump(2));
            return kExitOk;
        }
        // Progress is shown only for text output. It is switched off again once the fetch returns,
        // whether or not the fetch succeeded.
        c.Events().SetProgressShown(!c.Json());
        const update::FetchedSoftware fetched =
            update::FetchSoftware(http, settings, check.server_version,
                                  [&c](int text, int percent) { c.Events().Progress(text, percent); });
        c.Events().SetProgressShown(false);
        // A failed fetch prints the problem and exits with kExitUpdate.
        if (!fetched.problem.Ok()) {
            c.Err() << "whiskerctl: " << fetched.problem.detail << "; nothing was installed\n";
            return kExitUpdate;
        }
        std::string text =
            "software " + check.server_version + " downloaded and verified:\n  " + fetched.package_path +
            "\ninstall it with your package manager, e.g. sudo apt install " + fetched.package_path;
        // Release notes are named only when the settings give a download page.
        if (!settings.download_page.empty()) {
            text += "\nrelease notes: " + settings.download_page;
        }
        c.Print(text, nlohmann::json{{"installed", settings.installed_version},
                                     {"available", check.server_version},
                                     {"package", fetched.package_path}}
                          .dump(2));
        return kExitOk;
    }

    CLI::App* check_ = nullptr;
};

}  // namespace

std::unique_ptr<Command> MakeUpdateCommand() {
    return std::make_unique<UpdateCommand>();
}

}  // namespace whisker::commandline
