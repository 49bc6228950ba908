/*
 * Parses KEY and VALUE words into a SettingChange, stores its writes for the active profile, then
 * runs the change's device job. Storing goes through StoreForMouse with that same job, so the
 * stored values and the write owed to the mouse are handled together. Adjustments made while
 * parsing are printed as notes before the write.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "cli/Settings.h"

// `set KEY VALUE...`: stores a setting of the active profile, then sends it.
namespace whisker::cli {

namespace {

class SetCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("set", "Store a setting of the active profile and send it to the mouse");
        sub->add_option("KEY", key_, "a setting as 'get' names it, or a configuration key")->required();
        sub->add_option("VALUE", values_,
                        "the value in the user's terms: 1000Hz, 800,1600,3200, '#ff8000', on/off, ...")
            ->required();
        sub->footer("Settings: " + SettingsSyntax() + ". A configuration key takes a whole number.");
        return sub;
    }

    int Run(CliContext& c) override {
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        std::string error;
        // On a failed parse, error holds the message; nothing is stored and no job runs.
        const std::optional<SettingChange> change = ParseSetting(c, key_, values_, error);
        if (!change) {
            return c.UsageError(error);
        }
        // All keys of the change (stages with their count and index) are stored together
        // or not at all.
        if (!c.StoreForMouse(static_cast<session::DeviceJob>(change->job),
                             [&] { c.Store().SetConfigValues(c.Profile(), change->writes); })) {
            return c.StoreError();
        }
        for (const std::string& note : change->notes) {
            c.Err() << "whiskerctl: " << note << "\n";
        }
        const session::JobResult result = c.RunWrite(change->job);
        const bool acknowledged = result.Succeeded();
        // JSON echoes exactly the key/value pairs written and the notes, acknowledged or not. Text
        // prints only after an acknowledged write, formatting the setting by the key as typed.
        if (c.Json()) {
            nlohmann::json stored = nlohmann::json::object();
            for (const auto& [key, value] : change->writes) {
                stored[key] = value;
            }
            c.Out() << nlohmann::json{{"stored", stored},
                                      {"adjusted", change->notes},
                                      {"acknowledged", acknowledged}}
                           .dump(2)
                    << "\n";
        } else if (acknowledged) {
            c.Out() << Printable(key_) << ": " << FormatSetting(c, key_) << "\n";
        }
        // WriteOutcome turns the job result into the exit code and any message about the
        // unacknowledged write.
        return c.WriteOutcome(result);
    }

private:
    std::string key_;
    std::vector<std::string> values_;
};

}  // namespace

std::unique_ptr<Command> MakeSetCommand() {
    return std::make_unique<SetCommand>();
}

}  // namespace whisker::cli
