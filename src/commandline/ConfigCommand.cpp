/*
 * Implements the config verb. With no name it prints every preference from the settings model with
 * its current state; with a name it prints that one; with a name and a value it first writes the
 * value and then prints what reading it back gives. No mouse is opened on any path. An unknown
 * name or an unrecognised value ends with kExitUsage, and a failed write ends with kExitStore.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "app/AppRegistry.h"
#include "commandline/Command.h"
#include "settings/Preferences.h"

// `config [NAME [on|off]]`: the program's own preferences, from the settings model. They
// belong to the user, not to a profile or a mouse, so no mouse is needed.
namespace whisker::commandline {

namespace {

class ConfigCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        std::string names;
        // The help text names each preference with its summary and its default, joined by "; ", so
        // the parser's help shows every choice.
        for (const settings::Preference& p : settings::AllPreferences()) {
            names += std::string(names.empty() ? "" : "; ") + p.name + ": " + p.summary + " (" +
                     (p.default_on ? "on" : "off") + " unless changed)";
        }
        CLI::App* sub = app.add_subcommand("config", "Show or change the program's preferences");
        sub->add_option("NAME", name_, "the preference; " + names);
        sub->add_option("VALUE", value_, "on or off");
        return sub;
    }

    int Run(CliContext& c) override {
        if (name_.empty()) {
            nlohmann::json all = nlohmann::json::object();
            std::string text;
            for (const settings::Preference& p : settings::AllPreferences()) {
                const bool on = settings::ReadPreference(p.id);
                all[p.name] = on;
                text += (text.empty() ? "" : "\n") + std::string(p.name) + ": " + (on ? "on" : "off");
            }
            c.Print(text, all.dump(2));
            return kExitOk;
        }
        const settings::Preference* preference = settings::FindPreference(name_);
        if (preference == nullptr) {
            std::string names;
            for (const settings::Preference& p : settings::AllPreferences()) {
                names += (names.empty() ? "" : ", ") + std::string(p.name);
            }
            // The refusal lists every known preference so the user can correct the name.
            return c.UsageError("no preference '" + name_ + "'; preferences: " + names);
        }
        if (!value_.empty()) {
            const std::optional<bool> on = Switch(value_);
            if (!on) {
                return c.UsageError(std::string(preference->name) + " takes on or off, not '" + value_ + "'");
            }
            if (!settings::WritePreference(preference->id, *on)) {
                return PreferenceNotStored(c);
            }
        }
        // The preference is read back rather than echoing the parsed value, so what is printed is
        // what the store now holds.
        const bool on = settings::ReadPreference(preference->id);
        c.Print(std::string(preference->name) + ": " + (on ? "on" : "off"),
                nlohmann::json{{preference->name, on}}.dump(2));
        return kExitOk;
    }

private:
    // A store failure like any other: the preferences file is named, and nothing changed.
    static int PreferenceNotStored(CliContext& c) {
        const platform::Registry registry = ApplicationRegistry();
        // The registry's own account of the problem is preferred; the generic message naming the
        // file is used only when it gives none.
        std::string why = registry.Problem();
        if (why.empty()) {
            why = "the preferences file '" + registry.FilePath() + "' could not be written";
        }
        c.Err() << "whiskerctl: " << Printable(why) << "; the preference was not changed\n";
        return kExitStore;
    }

    // Matching is exact and case-sensitive. "on", "yes", "true" and "1" give true, and their
    // opposites give false. Anything else, such as "On" or "2", gives nullopt and so a usage
    // error.
    static std::optional<bool> Switch(const std::string& text) {
        for (const char* word : {"on", "yes", "true", "1"}) {
            if (text == word) {
                return true;
            }
        }
        for (const char* word : {"off", "no", "false", "0"}) {
            if (text == word) {
                return false;
            }
        }
        return std::nullopt;
    }

    std::string name_;
    std::string value_;
};

}  // namespace

std::unique_ptr<Command> MakeConfigCommand() {
    return std::make_unique<ConfigCommand>();
}

}  // namespace whisker::commandline
