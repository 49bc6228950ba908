/*
 * Prints the active profile's stored settings: readable values by friendly name as text, or raw
 * configuration key/value pairs as JSON. Every named key is checked first, so one unknown key
 * stops the command before anything is printed. In JSON mode, friendly names expand to their
 * configuration keys through RawKeysOf.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "cli/Settings.h"
#include "storage/Schema.h"

// `get [KEY...]`: the active profile's settings, by friendly name or configuration key.
namespace whisker::cli {

namespace {

class GetCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("get", "Show the active profile's settings (all, or the KEYs named)");
        // The help text lists every friendly name followed by ", ", so the trailing "or a
        // configuration key" completes the list.
        std::string names;
        for (const std::string& name : FriendlySettingNames()) {
            names += name + ", ";
        }
        sub->add_option("KEY", keys_, names + "or a configuration key");
        return sub;
    }

    int Run(CliContext& c) override {
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        std::string unused;
        for (const std::string& k : keys_) {
            // A key counts as known when it is a friendly name or when the store holds a value for
            // it in the active profile. The value read here is thrown away.
            if (!IsFriendlySetting(k) && !c.Store().GetConfigValue(c.Profile(), k, unused)) {
                return c.UsageError("unknown setting '" + k + "'");
            }
        }
        if (c.Json()) {
            nlohmann::json values = nlohmann::json::object();
            for (const std::string& key : RawKeys(c)) {
                std::string stored;
                // Keys with no stored value are left out of the JSON object rather than printed
                // empty.
                if (c.Store().GetConfigValue(c.Profile(), key, stored)) {
                    values[key] = stored;
                }
            }
            c.Out() << values.dump(2) << "\n";
            return kExitOk;
        }
        for (const std::string& name : keys_.empty() ? FriendlySettingNames() : keys_) {
            c.Out() << name << ": " << FormatSetting(c, name) << "\n";
        }
        return kExitOk;
    }

private:
    // With no keys named, this yields every key of the default configuration table. Otherwise it
    // yields the expansion of each named key in order, with duplicates kept.
    std::vector<std::string> RawKeys(CliContext& c) const {
        std::vector<std::string> raw;
        if (keys_.empty()) {
            size_t count = 0;
            const schema::ConfigDefault* defaults = schema::DefaultConfiguration(&count);
            for (size_t i = 0; i < count; ++i) {
                raw.emplace_back(defaults[i].key);
            }
            return raw;
        }
        for (const std::string& k : keys_) {
            for (const std::string& r : RawKeysOf(c, k)) {
                raw.push_back(r);
            }
        }
        return raw;
    }

    std::vector<std::string> keys_;
};

}  // namespace

std::unique_ptr<Command> MakeGetCommand() {
    return std::make_unique<GetCommand>();
}

}  // namespace whisker::cli
