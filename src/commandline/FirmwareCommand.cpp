/*
 * Both verbs end in the same firmware device job. update opens the mouse and asks whether its
 * product has a newer version. Only with --yes and a cable connection does it fetch, verify and
 * send the image. flash reads a local image and its ".sig" statement and checks both before the
 * mouse is opened. It verifies a present statement against the pinned key, then sends the image.
 * Both show the worker's progress only for text output, and switch it off again once the job
 * returns or the fetch fails.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commandline/Command.h"
#include "commandline/UpdateSupport.h"
#include "commands/FirmwareTransfer.h"
#include "platform/Folders.h"
#include "session/DeviceJob.h"
#include "update/Signing.h"
#include "update/UpdateFlow.h"
#include "update/Versions.h"

// `firmware update`: the newer firmware of the mouse's product, downloaded, verified for
// this mouse and written into it. `firmware flash IMAGE`: a local image, only with a
// valid signed statement beside it (IMAGE.sig) unless --allow-unsigned --yes.
namespace whisker::commandline {

namespace {

class FirmwareCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("firmware", "Update the mouse's firmware");
        // Exactly one of update and flash is required, which Run relies on when it takes Flash
        // whenever update was not parsed.
        sub->require_subcommand(1);
        update_ = sub->add_subcommand("update",
                                      "Download the newer firmware, verify it and write it into the mouse");
        update_->add_flag("--yes", yes_, "write it (without: only say what would be written)");
        flash_ = sub->add_subcommand(
            "flash", "Write a local firmware image signed for the mouse (IMAGE.sig beside it)");
        flash_->add_option("IMAGE", image_, "the firmware image file")->required();
        flash_->add_flag("--allow-unsigned", allowUnsigned_,
                         "write an image without IMAGE.sig (firmware development only; needs --yes)");
        // Both subcommands bind --yes to the same yes_ member, and only the parsed one sets it.
        flash_->add_flag("--yes", yes_, "confirm --allow-unsigned");
        return sub;
    }

    int Run(CliContext& c) override { return update_->parsed() ? Update(c) : Flash(c); }

private:
    int Update(CliContext& c) {
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        const update::UpdateSettings settings = update::LoadUpdateSettings(c.Catalogue());
        const update::HttpClient http(settings.http);
        const MouseFirmware mouse = ReadMouseFirmware(c, settings);
        // A kFailed outcome ends here with kExitUpdate; any other outcome goes on to IsNewer.
        const update::VersionCheck check = update::CheckFirmwareVersion(http, mouse.base, mouse.version);
        if (check.outcome == update::VersionCheck::Outcome::kFailed) {
            c.Err() << "whiskerctl: the firmware check failed: " << check.problem.detail << "\n";
            return kExitUpdate;
        }
        nlohmann::json report{{"product", mouse.product},
                              {"installed", mouse.version},
                              {"available", check.server_version},
                              {"updated", false}};
        // A current version prints the report with updated false and ends kExitOk without writing
        // anything.
        if (!IsNewer(check)) {
            c.Print("firmware " + update::FirmwareVersionText(mouse.version) + " of " + mouse.product +
                        " is up to date",
                    report.dump(2));
            return kExitOk;
        }
        const std::string available = update::FirmwareVersionText(check.server_version);
        // Without --yes the available version is only announced, and the command ends kExitUsage,
        // so a plain run never writes.
        if (!yes_) {
            c.Err() << "whiskerctl: firmware " << available << " is available for " << mouse.product
                    << "; add --yes to write it into the mouse (keep it connected by its cable meanwhile)\n";
            return kExitUsage;
        }
        // This is checked only once a write was confirmed. A receiver connection ends with
        // kExitNotAcknowledged before anything is downloaded.
        if (mouse.target.mode != kModeUsbCable) {
            c.Err() << "whiskerctl: connect " << mouse.product
                    << " with its USB cable: firmware is not updated over the receiver\n";
            return kExitNotAcknowledged;
        }
        c.Events().SetProgressShown(!c.Json());
        update::FetchedFirmware fetched =
            update::FetchFirmware(http, settings, mouse.base, check.server_version, mouse.target,
                                  [&c](int text, int percent) { c.Events().Progress(text, percent); });
        if (!fetched.problem.Ok()) {
            // Progress is switched off on this early return as well, so no later worker event
            // prints a bar.
            c.Events().SetProgressShown(false);
            c.Err() << "whiskerctl: " << fetched.problem.detail << "; nothing was written into the mouse\n";
            return kExitUpdate;
        }
        // The size is taken before the image is moved into the request, since the vector is empty
        // afterwards.
        const size_t size = fetched.image.size();
        const session::JobResult result =
            c.RunWrite(session::JobRequest::FirmwareUpdate(std::move(fetched.image), mouse.target));
        c.Events().SetProgressShown(false);
        if (!result.Succeeded()) {
            return TransferFailed(c, result);
        }
        report["updated"] = true;
        report["bytes"] = size;
        c.Print("firmware " + available + " written into " + mouse.product, report.dump(2));
        return kExitOk;
    }

    int Flash(CliContext& c) {
        const std::string path = c.Path(image_);
        // Kind and size are checked before a byte is read: a device such as /dev/zero or a
        // file larger than the upgrade interface addresses is never read at all.
        platform::BoundedFile file = platform::ReadBoundedFile(path, commands::kMaxUpgradeImage);
        if (file.refusal == platform::FileRefusal::kTooLarge) {
            return c.UsageError("'" + Printable(image_) +
                                "' is larger than the mouse's upgrade interface takes (" +
                                std::to_string(commands::kMaxUpgradeImage) + " bytes)");
        }
        if (file.refusal != platform::FileRefusal::kNone) {
            return c.UsageError(
                platform::DescribeRefusal(file.refusal, Printable(image_), commands::kMaxUpgradeImage));
        }
        std::vector<uint8_t> image(file.bytes.begin(), file.bytes.end());
        // The bytes now live in the vector, and the read buffer is emptied.
        file.bytes.clear();
        if (image.empty()) {
            return c.UsageError("'" + Printable(image_) + "' is empty");
        }
        // The statement beside it: a missing one is no statement, any other refusal (a
        // directory, a device, more than a statement holds) is a statement that fails.
        std::optional<std::string> statement;
        // The statement has its own size cap, update::kStatementCap, separate from the image's.
        const platform::BoundedFile sig = platform::ReadBoundedFile(path + ".sig", update::kStatementCap);
        if (sig.refusal == platform::FileRefusal::kNone) {
            statement = sig.bytes;
        } else if (sig.refusal != platform::FileRefusal::kMissing) {
            c.Err() << "whiskerctl: "
                    << platform::DescribeRefusal(sig.refusal, Printable(image_) + ".sig",
                                                 update::kStatementCap)
                    << "; nothing was written\n";
            return kExitUpdate;
        }
        // Refusals come in order. With no statement and no --allow-unsigned, the command ends
        // kExitUpdate. With --allow-unsigned but no --yes, it ends kExitUsage. Only with both
        // flags does it go on, with a warning.
        if (!statement && !allowUnsigned_) {
            c.Err()
                << "whiskerctl: '" << Printable(image_) << "' has no signature beside it ('"
                << Printable(image_)
                << ".sig'); nothing was written. --allow-unsigned --yes writes an unsigned image anyway\n";
            return kExitUpdate;
        }
        if (!statement && !yes_) {
            return c.UsageError("--allow-unsigned writes an image nobody vouched for: add --yes to confirm");
        }
        // The mouse is opened only after every file check passed, so a bad image or statement ends
        // without a device scan.
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        // The target stays default-constructed when the manager reports no current device.
        // Otherwise it takes the device's type, vid, pid and mode.
        session::FirmwareTarget target;
        if (const std::optional<link::DeviceRecord> device = c.Manager().CurrentDevice()) {
            target = session::FirmwareTarget{device->device_type, device->vid, device->pid, device->mode};
        }
        if (statement) {
            // A present signature is always checked: --allow-unsigned never passes a bad one.
            const update::UpdateSettings settings = update::LoadUpdateSettings(c.Catalogue());
            // With no pinned key the check fails as kNoKey, so a signed image is refused rather
            // than written unverified.
            const update::UpdateProblem problem =
                settings.public_key
                    ? update::VerifyFirmwareImage(image, *statement, *settings.public_key, target)
                    : update::UpdateProblem{update::UpdateError::kNoKey, "no valid signing key is pinned"};
            if (!problem.Ok()) {
                c.Err() << "whiskerctl: '" << Printable(image_) << "' refused: " << problem.detail
                        << "; nothing was written\n";
                return kExitUpdate;
            }
        } else {
            c.Err() << "whiskerctl: warning: writing the unsigned image '" << Printable(image_)
                    << "'; a wrong image can leave the mouse unusable\n";
        }
        const size_t size = image.size();
        c.Events().SetProgressShown(!c.Json());
        const session::JobResult result =
            c.RunWrite(session::JobRequest::FirmwareUpdate(std::move(image), target));
        c.Events().SetProgressShown(false);
        const bool complete = result.Succeeded();
        // With --json the summary is printed whether or not the transfer completed. A failure
        // still adds TransferFailed's message on the error stream and its exit code.
        if (c.Json()) {
            c.Out() << nlohmann::json{{"bytes", size},
                                      {"complete", complete},
                                      {"signed", statement.has_value()}}
                           .dump(2)
                    << "\n";
        } else if (complete) {
            c.Out() << "firmware image of " << size << " bytes transferred\n";
        }
        return complete ? kExitOk : TransferFailed(c, result);
    }

    // The shared ending of a failed transfer is the job result's own description and
    // kExitNotAcknowledged.
    static int TransferFailed(CliContext& c, const session::JobResult& result) {
        c.Err() << "whiskerctl: the firmware transfer did not complete (" << result.Describe() << ")\n";
        return kExitNotAcknowledged;
    }

    CLI::App* update_ = nullptr;
    CLI::App* flash_ = nullptr;
    std::string image_;
    bool yes_ = false;
    bool allowUnsigned_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeFirmwareCommand() {
    return std::make_unique<FirmwareCommand>();
}

}  // namespace whisker::commandline
