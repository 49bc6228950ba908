/*
 * Reads a local firmware image into memory, opens the mouse and hands the bytes to a
 * firmware-update device job. The file is checked before the device is opened, so a bad or empty
 * path never reaches the mouse. Progress output is switched on only around the job, and only for
 * text output.
 */
#include <CLI/CLI.hpp>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "commands/FirmwareTransfer.h"
#include "session/DeviceJob.h"

// `firmware flash IMAGE`: writes a local firmware image into the mouse, with progress.
namespace whisker::cli {

namespace {

class FirmwareCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("firmware", "Write firmware into the mouse");
        sub->require_subcommand(1);
        CLI::App* flash = sub->add_subcommand("flash", "Transfer a local firmware image, with progress");
        flash->add_option("IMAGE", image_, "the firmware image file")->required();
        return sub;
    }

    int Run(CliContext& c) override {
        std::ifstream in(c.Path(image_), std::ios::binary);
        // Reads the whole file as raw bytes. Afterwards, a stream in a failed state other than
        // end-of-file counts as unreadable, and a file with no bytes is refused below.
        std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            return c.UsageError("cannot read '" + image_ + "'");
        }
        if (image.empty()) {
            return c.UsageError("'" + image_ + "' is missing or empty");
        }
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        // The size is taken here because the image is moved into the job request on the next line.
        const size_t size = image.size();
        c.Events().SetProgressShown(!c.Json());
        const session::JobResult result = c.RunWrite(session::JobRequest::FirmwareUpdate(std::move(image)));
        c.Events().SetProgressShown(false);
        const bool complete = result.Succeeded();
        // JSON always reports the byte count and whether the transfer completed. Text prints only
        // on success. A failure also goes to the error stream and returns kExitNotAcknowledged
        // either way.
        if (c.Json()) {
            c.Out() << nlohmann::json{{"bytes", size}, {"complete", complete}}.dump(2) << "\n";
        } else if (complete) {
            c.Out() << "firmware image of " << size << " bytes transferred\n";
        }
        if (!complete) {
            c.Err() << "whiskerctl: the firmware transfer did not complete (" << result.Describe()
                    << "); the mouse keeps its firmware\n";
            return kExitNotAcknowledged;
        }
        return kExitOk;
    }

private:
    std::string image_;
};

}  // namespace

std::unique_ptr<Command> MakeFirmwareCommand() {
    return std::make_unique<FirmwareCommand>();
}

}  // namespace whisker::cli
