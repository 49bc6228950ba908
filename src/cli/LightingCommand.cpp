/*
 * Shows a profile's lighting rows, or edits one row and makes it the active mode before writing
 * lighting to the mouse. Run opens the device and refuses products whose description hides the
 * lighting page. It then fills a profile that has no rows through SeedLights, so both subcommands
 * work on a full list. kModes maps each stored mode number to its command-line word, stored name,
 * text id and config bits. Those bits decide which of brightness, speed and colours a row shows
 * and accepts.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "app/TextTable.h"
#include "cli/Command.h"
#include "cli/Settings.h"
#include "session/DeviceJob.h"

// `lighting show / set MODE [--brightness N] [--speed N] [--color #RRGGBB]...`, for
// products with lighting. Like the lighting page, a profile without lighting rows first
// gets the modes its mouse offers, with their factory effects.
namespace whisker::cli {

namespace {

// Bits of a row's config_func. For example, breathing's 0x813 carries all four bits, steady's
// 0x011 has brightness and palette, and flow's 0x003 has brightness and speed but no colours.
constexpr int kUsesBrightness = 0x001;
constexpr int kUsesSpeed = 0x002;
constexpr int kUsesPalette = 0x010;
constexpr int kUsesColourSlots = 0x800;
// Highest brightness and speed level; set accepts 0 through this value.
constexpr int kLevelMax = 4;

struct LightModeInfo {
    int mode;
    const char* word;        // the command line's name
    const char* storedName;  // the name rows carry in every database
    int configFunc;
    int nameText;
    // Only modes whose flag at this index of lightModeEnabled is set get a seeded row.
    int enableSlot;  // index into the description's light_1 .. light_6 flags
};

// Off has mode number 0 and no config bits, so set accepts no brightness, speed or colour for it.
constexpr LightModeInfo kModes[] = {
    {1, "flow", "流光", 0x003, 280, 0},     {2, "breathing", "呼吸", 0x813, 281, 1},
    {3, "steady", "常亮", 0x011, 282, 2},   {4, "neon", "霓虹", 0x003, 283, 3},
    {5, "wave", "七彩波浪", 0x003, 284, 4}, {0, "off", "关闭", 0x000, 285, 5},
};

// Every seeded row starts with these colours, copied into color_value from slot 0.
constexpr int kSeedColours[kLightColourCount] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00,
                                                 0x00FFFF, 0xFF00FF, 0xFFFFFF};

// Linear lookup. A mode number absent from the table gives nullptr, and callers then print the
// number itself instead of a word.
const LightModeInfo* ModeInfo(int mode) {
    for (const LightModeInfo& m : kModes) {
        if (m.mode == mode) {
            return &m;
        }
    }
    return nullptr;
}

// Acts only on a profile with no lighting rows at all, so rows already present are left as they
// are. New rows get brightness 4, speed 2, the seed colours, and the mode's bits and text id. The
// lock covers the count and the inserts together. The active mode is set to the description's
// default even if no mode flag was set.
void SeedLights(SettingsDatabase& store, ProfileId profile, const MouseDescription& d) {
    StoreLock lock(store);
    if (store.CountLights(profile) >= 1) {
        return;
    }
    for (const LightModeInfo& m : kModes) {
        if (!d.lightModeEnabled[m.enableSlot]) {
            continue;
        }
        LightSetting s;
        s.profile = profile;
        s.name = m.storedName;
        s.mode = m.mode;
        s.brightness = 4;
        s.speed = 2;
        s.colorful = 1;
        std::copy(std::begin(kSeedColours), std::end(kSeedColours), s.color_value);
        s.config_func = m.configFunc;
        s.reserved = m.nameText;
        store.AddLight(s);
    }
    store.SetActiveLightMode(profile, d.defaultLightMode);
}

class LightingCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub =
            app.add_subcommand("lighting", "Show and set the lighting effect (mice with lighting)");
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
        if (!c.Description().lightingPageShown) {
            return c.UsageError(c.ProductName(c.Session().State().device_type) + " has no lighting");
        }
        SeedLights(c.Store(), c.Profile(), c.Description());
        std::vector<LightSetting> rows;
        c.Store().ListLights(c.Profile(), rows);
        return show_->parsed() ? Show(c, rows) : Set(c, rows);
    }

private:
    static nlohmann::json RowJson(const LightSetting& l) {
        const LightModeInfo* info = ModeInfo(l.mode);
        // JSON lists every colour slot regardless of the bits; only the text view trims them.
        nlohmann::json colours = nlohmann::json::array();
        for (int colour : l.color_value) {
            colours.push_back(FormatColour(colour));
        }
        return {{"mode", info != nullptr ? info->word : std::to_string(l.mode)},
                {"name", GetText(l.reserved)},
                {"active", l.status == 1},
                {"brightness", l.brightness},
                {"speed", l.speed},
                {"colors", colours}};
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
            c.Out() << (l.status == 1 ? "* " : "  ") << j["mode"].get<std::string>() << " ("
                    << j["name"].get<std::string>() << ")";
            if ((l.config_func & kUsesBrightness) != 0) {
                c.Out() << " brightness " << l.brightness;
            }
            if ((l.config_func & kUsesSpeed) != 0) {
                c.Out() << " speed " << l.speed;
            }
            // Colours shown: all slots when the slot bit is set, one when only the palette bit is,
            // otherwise none. For example, steady's 0x011 shows one colour and flow's 0x003 shows
            // none.
            const int shown = (l.config_func & kUsesColourSlots) != 0 ? kLightColourCount
                              : (l.config_func & kUsesPalette) != 0   ? 1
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
            const LightModeInfo* info = ModeInfo(l.mode);
            const std::string word = info != nullptr ? info->word : std::to_string(l.mode);
            offered += (offered.empty() ? "" : ", ") + word;
            // A mode may be named by its word or its number; if several rows match, the last one
            // wins. offered collects every row's name for the error message.
            if (word == mode_ || std::to_string(l.mode) == mode_) {
                row = &l;
            }
        }
        if (row == nullptr) {
            return c.UsageError("no lighting mode '" + mode_ + "'; this mouse offers " + offered);
        }
        LightSetting changed = *row;
        const int flags = row->config_func;
        // Each option is checked against the row's bits and the 0 to 4 range before anything is
        // stored, so a rejected value leaves the store untouched.
        if (brightness_) {
            if ((flags & kUsesBrightness) == 0 || *brightness_ < 0 || *brightness_ > kLevelMax) {
                return c.UsageError((flags & kUsesBrightness) == 0 ? mode_ + " has no brightness"
                                                                   : "brightness goes from 0 to 4");
            }
            changed.brightness = *brightness_;
        }
        if (speed_) {
            if ((flags & kUsesSpeed) == 0 || *speed_ < 0 || *speed_ > kLevelMax) {
                return c.UsageError((flags & kUsesSpeed) == 0 ? mode_ + " has no speed"
                                                              : "speed goes from 0 to 4");
            }
            changed.speed = *speed_;
        }
        const size_t slots = (flags & kUsesColourSlots) != 0 ? kLightColourCount
                             : (flags & kUsesPalette) != 0   ? 1
                                                             : 0;
        if (colours_.size() > slots) {
            return c.UsageError(mode_ + " takes " + std::to_string(slots) + " colour" +
                                (slots == 1 ? "" : "s"));
        }
        // Colours fill slots from 0 upward. Slots not given keep their current values; more
        // colours than slots were refused above.
        for (size_t i = 0; i < colours_.size(); ++i) {
            const std::optional<int> colour = ParseColour(colours_[i]);
            if (!colour) {
                return c.UsageError("'" + colours_[i] + "' is not a colour; write #RRGGBB, e.g. '#ff8000'");
            }
            changed.color_value[i] = *colour;
        }
        {
            // The row and the active-mode choice are written under one lock. The session's current
            // mode is then set before the lighting job runs.
            StoreLock lock(c.Store());
            c.Store().UpdateLight(row->mode, changed);
            c.Store().SetActiveLightMode(c.Profile(), row->mode);
        }
        c.Session().SetCurrentLightMode(row->mode);
        const bool acknowledged = c.RunWrite(session::kJobWriteLighting);
        // Text confirms only an acknowledged write; WriteOutcome then supplies the exit code and
        // any message.
        if (acknowledged || c.Json()) {
            c.Print("lighting: " + mode_,
                    nlohmann::json{{"mode", mode_}, {"acknowledged", acknowledged}}.dump(2));
        }
        return c.WriteOutcome(acknowledged);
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

}  // namespace whisker::cli
