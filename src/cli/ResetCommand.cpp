#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "session/DeviceJob.h"

// `reset --yes`: the factory reset of the mouse and of every stored profile.
namespace whisker::cli {

namespace {

class ResetCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("reset", "Reset the mouse and every profile to the factory settings");
        sub->add_flag("--yes", yes_, "confirm: every profile, binding and lighting effect is lost");
        return sub;
    }

    int Run(CliContext& c) override {
        if (!yes_) {
            return c.UsageError("reset clears every profile; add --yes to go ahead");
        }
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        // The mouse may reset itself before it answers, so its answer decides nothing; the
        // store's does. The mouse resets first: when the profiles cannot follow, they stay
        // as they were and are owed to the mouse, which gets them at its next opening.
        const session::JobResult result = c.RunWrite(session::kJobFactoryReset);
        if (result.failure == session::JobFailure::kStore) {
            c.Err() << "whiskerctl: the mouse was reset, but the stored profiles could not be: "
                    << result.detail << "; they are kept and go to the mouse the next time it is opened\n";
            return kExitStore;
        }
        if (c.Json()) {
            c.Out() << nlohmann::json{{"reset", true}}.dump(2) << "\n";
        } else {
            c.Out() << "factory settings restored\n";
        }
        return kExitOk;
    }

private:
    bool yes_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeResetCommand() {
    return std::make_unique<ResetCommand>();
}

}  // namespace whisker::cli
