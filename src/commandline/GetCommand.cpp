/*
 * Implements the `get` subcommand. After the device opens, it checks every named KEY against the
 * friendly setting names and the active profile's stored configuration. It then prints either
 * stored configuration values (`--raw`) or each friendly setting as formatted text or typed JSON.
 * Register binds the KEY list and the flag into keys_ and raw_, so Run relies on the command line
 * having been parsed first. Without KEYs, the raw path walks the default configuration table and
 * the friendly path walks every friendly setting name.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "commandline/Command.h"
#include "commandline/Settings.h"
#include "settings/SettingsModel.h"
#include "settings/WholeNumber.h"
#include "storage/Schema.h"

// `get [KEY...]`: the active profile's settings, by friendly name or configuration key.
namespace whisker::commandline {

namespace {

class GetCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("get", "Show the active profile's settings (all, or the KEYs named)");
        // Each friendly name is followed by ", ", so the appended "or a configuration key" ends
        // the help sentence as "A, B, or a configuration key".
        std::string names;
        for (const std::string& name : FriendlySettingNames()) {
            names += name + ", ";
        }
        sub->add_option("KEY", keys_, names + "or a configuration key");
        sub->add_flag("--raw", raw_, "Show the configuration keys behind the settings, as stored");
        return sub;
    }

    int Run(CliContext& c) override {
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        std::string unused;
        // Every KEY is checked before anything is printed, so one unknown key gives a usage error
        // and no partial output. The stored value is only probed here, which is why it lands in
        // `unused`.
        for (const std::string& k : keys_) {
            if (!IsFriendlySetting(k) && !c.Store().GetConfigValue(c.Profile(), k, unused)) {
                return c.UsageError("unknown setting '" + Printable(k) + "'");
            }
        }
        if (raw_) {
            nlohmann::json values = nlohmann::json::object();
            for (const std::string& key : RawKeys(c)) {
                std::string stored;
                // A key the profile has no stored value for is skipped silently, in both text and
                // JSON output.
                if (c.Store().GetConfigValue(c.Profile(), key, stored)) {
                    values[key] = stored;
                    if (!c.Json()) {
                        c.Out() << Printable(key) << ": " << Printable(stored) << "\n";
                    }
                }
            }
            if (c.Json()) {
                c.Out() << values.dump(2) << "\n";
            }
            return kExitOk;
        }
        // Without KEYs every friendly setting is shown; named KEYs are shown in the order they
        // were typed.
        const std::vector<std::string>& names = keys_.empty() ? FriendlySettingNames() : keys_;
        if (c.Json()) {
            // A name typed twice collapses into one JSON member, since the object is keyed by
            // name.
            nlohmann::json values = nlohmann::json::object();
            for (const std::string& name : names) {
                values[name] = TypedValue(c, name);
            }
            c.Out() << values.dump(2) << "\n";
            return kExitOk;
        }
        for (const std::string& name : names) {
            c.Out() << Printable(name) << ": " << FormatSetting(c, name) << "\n";
        }
        return kExitOk;
    }

private:
    std::vector<std::string> RawKeys(CliContext& c) const {
        // Without KEYs this is every key of the default configuration table, in table order. With
        // KEYs it is the concatenation of each one's RawKeysOf, so a key repeats if two KEYs share
        // it.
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

    // What `get` shows as text, typed for JSON: numbers in the setting's unit (DPI, Hz, mm,
    // ms, seconds), lists as arrays, colours as "#RRGGBB", switches as true or false; a
    // stored code without a meaning as {"code": N}. A configuration key: its number.
    static nlohmann::json TypedValue(CliContext& c, const std::string& name) {
        const settings::Setting* setting = settings::FindSetting(name);
        if (setting == nullptr) {
            // A name with no Setting is a configuration key. A stored "800" becomes the number
            // 800; anything ParseWholeNumber rejects stays a string.
            const std::string stored = c.Config(name);
            const std::optional<int64_t> number = settings::ParseWholeNumber(stored);
            return number ? nlohmann::json(*number) : nlohmann::json(stored);
        }
        const settings::ShownValues shown =
            settings::ToShownValues(*setting, DeviceFactsOf(c), StoredLookupOf(c));
        // A stored code with no meaning for this setting is reported as an object holding the
        // code, not as a value.
        if (shown.unmatched_code) {
            return nlohmann::json{{"code", *shown.unmatched_code}};
        }
        nlohmann::json values = nlohmann::json::array();
        for (int64_t v : shown.values) {
            if (setting->kind == settings::SettingKind::kStageColour) {
                values.push_back(FormatColour(static_cast<int>(settings::StoredColourOfRgb(v))));
            } else if (setting->kind == settings::SettingKind::kSwitch) {
                values.push_back(v != 0);
            } else {
                values.push_back(v);
            }
        }
        const bool list = setting->kind == settings::SettingKind::kStageList ||
                          setting->kind == settings::SettingKind::kStageColour ||
                          setting->kind == settings::SettingKind::kOptionBits;
        // List kinds stay arrays even with one element. Other kinds unwrap a single value: a
        // switch whose one value is 0 gives false, while zero or several values stay an array.
        if (list || values.size() != 1) {
            return values;
        }
        return values.front();
    }

    std::vector<std::string> keys_;
    bool raw_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeGetCommand() {
    return std::make_unique<GetCommand>();
}

}  // namespace whisker::commandline
