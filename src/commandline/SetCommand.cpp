/*
 * Registers the `set` subcommand, which reads KEY and VALUE words and writes them to the active
 * profile and the mouse. Run opens the device and then takes one of two paths. A friendly setting
 * goes through ParseSettingValues and actions::WriteSetting. Any other name must be an existing
 * configuration key and goes through ParseConfigKeyValue and actions::WriteConfigKey. Both paths
 * build the refusal text ahead of time. Show then picks between a usage error, a store error or
 * the printed result, and WriteOutcome turns the first sent job into the exit code.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "actions/SettingActions.h"
#include "commandline/Command.h"
#include "commandline/Settings.h"

// `set KEY VALUE...`: reads the words as a setting's values (or a configuration key's
// number) and hands them to the settings write action, which checks, stores and sends.
namespace whisker::commandline {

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
        // An open failure returns its code before any word is parsed, so a bad value goes
        // unreported while the mouse cannot be reached.
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        const settings::DeviceFacts facts = DeviceFactsOf(c);
        std::string error;
        actions::SettingWrite details;
        actions::ActionResult result;
        if (const settings::Setting* setting = settings::FindSetting(key_)) {
            const std::optional<std::vector<int64_t>> values =
                ParseSettingValues(*setting, values_, facts, error);
            if (!values) {
                return c.UsageError(error);
            }
            result = actions::WriteSetting(c.Actions(), facts, setting->id, *values, &details);
            // The refusal text is built even when nothing was refused; Show reads it only when
            // details.refusal.kind is not kNone.
            error = RefusalText(*setting, values_, facts, details.refusal);
        } else {
            // A name that is not a friendly setting must already exist in the active profile;
            // otherwise the error lists the friendly names.
            if (!IsConfigKeyOf(c, key_, error)) {
                return c.UsageError(error);
            }
            const std::optional<int64_t> value = ParseConfigKeyValue(key_, values_, facts, error);
            if (!value) {
                return c.UsageError(error);
            }
            result = actions::WriteConfigKey(c.Actions(), facts, key_, *value, &details);
            error = KeyRefusalText(key_, facts);
        }
        return Show(c, result, details, error);
    }

private:
    int Show(CliContext& c, const actions::ActionResult& result, const actions::SettingWrite& details,
             const std::string& refusalText) {
        // A refusal by the setting's rule is a usage error and is checked before the store result.
        if (details.refusal.kind != settings::ErrorKind::kNone) {
            return c.UsageError(refusalText);
        }
        if (!result.stored) {
            // Only a kStore failure maps to StoreError; any other failure is reported as a usage
            // error with its own message.
            return result.failure.Code() == ErrorCode::kStore ? c.StoreError()
                                                              : c.UsageError(result.failure.Message());
        }
        // Adjustment notes go to standard error, so they do not mix with the value or JSON on
        // standard output.
        for (const std::string& note : result.adjusted) {
            c.Err() << "whiskerctl: " << note << "\n";
        }
        // Only the first sent job counts; with nothing sent, or no result recorded, a
        // default-constructed JobResult decides `acknowledged`.
        const session::JobResult job = result.sent.empty() || !result.sent.front().result
                                           ? session::JobResult{}
                                           : *result.sent.front().result;
        const bool acknowledged = job.Succeeded();
        if (c.Json()) {
            nlohmann::json stored = nlohmann::json::object();
            // JSON lists each written key and value from details.change.writes, whether or not the
            // mouse acknowledged.
            for (const auto& [key, value] : details.change.writes) {
                stored[key] = value;
            }
            c.Out() << nlohmann::json{{"stored", stored},
                                      {"adjusted", result.adjusted},
                                      {"acknowledged", acknowledged}}
                           .dump(2)
                    << "\n";
        } else if (acknowledged) {
            // Plain output reads the stored value back through FormatSetting, so it shows any
            // adjustment, and prints only when acknowledged.
            c.Out() << Printable(key_) << ": " << FormatSetting(c, key_) << "\n";
        }
        // The exit code is WriteOutcome's verdict on the first job, not on the store.
        return c.WriteOutcome(job);
    }

    // Holds KEY as typed: a friendly name or a configuration key.
    std::string key_;
    // Every VALUE word as given; the parsers may split them at commas.
    std::vector<std::string> values_;
};

}  // namespace

std::unique_ptr<Command> MakeSetCommand() {
    return std::make_unique<SetCommand>();
}

}  // namespace whisker::commandline
