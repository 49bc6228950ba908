#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "actions/ProfileActions.h"
#include "commandline/Command.h"

// `reset --yes`: the factory reset of the mouse and of every stored profile.
namespace whisker::commandline {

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
        // The profiles are reset first: when the store cannot take it, the mouse is not
        // reset either. The mouse may reset itself before it answers, so its answer decides
        // nothing.
        const actions::ActionResult result = actions::FactoryReset(c.Actions());
        if (!result.Ok()) {
            c.Err() << (result.stored ? "whiskerctl: the mouse was reset, but the store failed after it: "
                                      : "whiskerctl: the stored profiles could not be reset: ")
                    << result.failure.Message()
                    << (result.stored ? "" : "; nothing was changed, the mouse was not reset") << "\n";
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

}  // namespace whisker::commandline
