/*
 * Implements `lighting show` and `lighting set` for products whose description shows a lighting
 * page. Run opens the device, calls SeedProfileLights for the active profile, lists its lighting
 * rows, and hands them to Show or Set according to the parsed subcommand. Show prints each mode
 * with the parameters its config_func bits say it uses. Set turns the matching row and the options
 * into a LightingChange, applies it through SetLighting, and reports whether the mouse
 * acknowledged it.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "actions/LightingActions.h"
#include "app/TextTable.h"
#include "commandline/Command.h"
#include "commandline/Settings.h"
#include "session/DeviceJob.h"
#include "storage/LightingDefaults.h"

// `lighting show / set MODE [--brightness N] [--speed N] [--color #RRGGBB]...`, for
// products with lighting. Like the lighting page, a profile without lighting rows first
// gets the modes its mouse offers, with their factory effects.
namespace whisker::commandline {

namespace {

// The command line's word for each lighting mode.
struct ModeWord {
    int mode;
    const char* word;
};

// Numeric lighting mode codes paired with the words the command line uses; mode 0 is "off".
constexpr ModeWord kModeWords[] = {
    {1, "flow"}, {2, "breathing"}, {3, "steady"}, {4, "neon"}, {5, "wave"}, {0, "off"},
};

// An unknown mode is shown by number, e.g. 7 gives "7", and Set accepts that number back.
std::string WordOf(int mode) {
    for (const ModeWord& m : kModeWords) {
        if (m.mode == mode) {
            return m.word;
        }
    }
    return std::to_string(mode);
}

class LightingCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("lighting", "Show and set the lighting effect (mice with lighting)");
        // Exactly one of show or set must be given, so Run can treat anything that is not show as
        // set.
        sub->require_subcommand(1);
        show_ = sub->add_subcommand("show", "Show the lighting modes and the active one");
        set_ = sub->add_subcommand("set", "Make MODE the active effect and change it");
        set_->add_option("MODE", mode_, "flow, breathing, steady, neon, wave or off")->required();
        set_->add_option("--brightness", brightness_, "0 to 4");
        set_->add_option("--speed", speed_, "0 to 4");
        set_->add_option("--color", colours_, "#RRGGBB; repeat for the colour slots of the mode");
        return sub;
    }

    int Run(CliContext& c) override {
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        // Checked before seeding, so a product without lighting never reaches SeedProfileLights.
        if (!c.Description().lightingPageShown) {
            return c.UsageError(c.ProductName(c.Session().State().device_type) + " has no lighting");
        }
        SeedProfileLights(c.Store(), c.Profile(), c.Description());
        std::vector<LightSetting> rows;
        c.Store().ListLights(c.Profile(), rows);
        return show_->parsed() ? Show(c, rows) : Set(c, rows);
    }

private:
    static nlohmann::json RowJson(const LightSetting& l) {
        nlohmann::json colours = nlohmann::json::array();
        for (int colour : l.color_value) {
            colours.push_back(FormatColour(colour));
        }
        // name is the text GetText gives for the row's reserved field; a row counts as active when
        // its status is 1.
        return {{"mode", WordOf(l.mode)},  {"name", GetText(l.reserved)},
                {"active", l.status == 1}, {"brightness", l.brightness},
                {"speed", l.speed},        {"colors", colours}};
    }

    static int Show(CliContext& c, const std::vector<LightSetting>& rows) {
        nlohmann::json list = nlohmann::json::array();
        for (const LightSetting& l : rows) {
            list.push_back(RowJson(l));
        }
        if (c.Json()) {
            c.Out() << list.dump(2) << "\n";
            return kExitOk;
        }
        for (const LightSetting& l : rows) {
            const nlohmann::json j = RowJson(l);
            c.Out() << (l.status == 1 ? "* " : "  ") << Printable(j["mode"].get<std::string>()) << " ("
                    << Printable(j["name"].get<std::string>()) << ")";
            if ((l.config_func & kLightUsesBrightness) != 0) {
                c.Out() << " brightness " << l.brightness;
            }
            if ((l.config_func & kLightUsesSpeed) != 0) {
                c.Out() << " speed " << l.speed;
            }
            // Colour-slot modes print all kLightColourCount colours and palette modes only the
            // first; other modes print none. Colour slots win when both bits are set.
            const int shown = (l.config_func & kLightUsesColourSlots) != 0 ? kLightColourCount
                              : (l.config_func & kLightUsesPalette) != 0   ? 1
                                                                           : 0;
            for (int i = 0; i < shown; ++i) {
                c.Out() << (i == 0 ? " colors " : ",") << FormatColour(l.color_value[i]);
            }
            c.Out() << "\n";
        }
        return kExitOk;
    }

    int Set(CliContext& c, const std::vector<LightSetting>& rows) {
        std::string offered;
        const LightSetting* row = nullptr;
        for (const LightSetting& l : rows) {
            const std::string word = WordOf(l.mode);
            offered += (offered.empty() ? "" : ", ") + word;
            // Every row is added to the offered list, and the loop does not stop at a match, so a
            // later matching row replaces an earlier one.
            if (word == mode_ || std::to_string(l.mode) == mode_) {
                row = &l;
            }
        }
        if (row == nullptr) {
            return c.UsageError("no lighting mode '" + mode_ + "'; this mouse offers " + offered);
        }
        actions::LightingChange change;
        change.mode = row->mode;
        // No 0 to 4 check happens here; brightness and speed go to SetLighting as typed, or unset
        // when not given.
        change.brightness = brightness_;
        change.speed = speed_;
        // Each --color fills the slot of its position, starting at slot 0. One colour that does
        // not parse stops the command before anything is applied.
        for (size_t i = 0; i < colours_.size(); ++i) {
            const std::optional<int> colour = ParseColour(colours_[i]);
            if (!colour) {
                return c.UsageError("'" + colours_[i] + "' is not a colour; write #RRGGBB, e.g. '#ff8000'");
            }
            change.colours.emplace_back(static_cast<int>(i), *colour);
        }
        const actions::ActionResult result = actions::SetLighting(c.Actions(), change);
        // A store failure gets its own exit code and says the mouse was not changed. Any other
        // refusal is a usage error prefixed by the mode word.
        if (!result.stored) {
            if (result.failure.Code() == ErrorCode::kStore) {
                c.Err() << "whiskerctl: " << result.failure.Message()
                        << "; nothing was changed on the mouse\n";
                return kExitStore;
            }
            return c.UsageError(Error(result.failure).Prefix(mode_).Message());
        }
        const session::JobResult* failed = result.FailedJob();
        const bool acknowledged = failed == nullptr;
        // If a job failed, the text confirmation is skipped and only WriteOutcome reports; JSON
        // still prints, with acknowledged false.
        if (acknowledged || c.Json()) {
            c.Print("lighting: " + mode_,
                    nlohmann::json{{"mode", mode_}, {"acknowledged", acknowledged}}.dump(2));
        }
        // A default JobResult stands in for the case where no job failed.
        return c.WriteOutcome(failed != nullptr ? *failed : session::JobResult{});
    }

    CLI::App* show_ = nullptr;
    CLI::App* set_ = nullptr;
    std::string mode_;
    std::optional<int> brightness_;
    std::optional<int> speed_;
    std::vector<std::string> colours_;
};

}  // namespace

std::unique_ptr<Command> MakeLightingCommand() {
    return std::make_unique<LightingCommand>();
}

}  // namespace whisker::commandline
