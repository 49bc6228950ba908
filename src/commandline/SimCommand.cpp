/*
 * Adds the `sim` group of subcommands, which change the simulated mouse behind --simulate through
 * SimulatedTransport. Register creates a handle for each action and binds the option fields that
 * parsing fills. Run checks which handle parsed and calls the matching transport method; replug
 * and dump go to their own helpers. Each successful change is reported as a line of text and as a
 * JSON object through CliContext::Print. Register must run and the arguments must be parsed before
 * Run, because Run reads the handles and fields that parsing filled.
 */
#include <CLI/CLI.hpp>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "commandline/Command.h"
#include "commandline/Settings.h"
#include "sim/SimulatedTransport.h"

// `sim press-dpi / unplug / replug / link on|off / battery LEVEL / dump`: drives the
// simulated mouse of --simulate; the state file carries the change to the next run.
namespace whisker::commandline {

namespace {

// Formats bytes as upper-case hex pairs separated by single spaces, so {0x0A, 0xFF} gives "0A FF"
// and a count of zero gives an empty string. `pair` holds the two digits and the terminator.
std::string Hex(const uint8_t* bytes, size_t count) {
    std::string text;
    char pair[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += (i == 0 ? "" : " ") + std::string(pair);
    }
    return text;
}

// Reads exactly three bytes from `rgb`. The eight-byte buffer fits '#', six hex digits and the
// terminator, so {255, 0, 16} gives "#FF0010".
std::string RgbText(const uint8_t* rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", rgb[0], rgb[1], rgb[2]);
    return text;
}

class SimCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("sim", "Drive the simulated mouse (with --simulate only)");
        // Exactly one action must follow `sim`, so Run finds exactly one parsed handle.
        sub->require_subcommand(1);
        press_ = sub->add_subcommand("press-dpi", "Press the mouse's DPI button");
        unplug_ = sub->add_subcommand("unplug", "Unplug the cable (or, with --receiver, the receiver)");
        // This flag and replug's --receiver both write receiver_. Only one action parses per run,
        // so the two flags never meet.
        unplug_->add_flag("--receiver", receiver_, "the receiver instead of the cable");
        replug_ = sub->add_subcommand(
            "replug", "Plug in again what was unplugged (with --receiver, only the receiver)");
        replug_->add_flag("--receiver", receiver_, "only the receiver");
        link_ = sub->add_subcommand("link", "Switch the radio link between mouse and receiver");
        // CLI11 rejects anything but on or off here, so Run only needs to compare state_ with
        // "on".
        link_->add_option("STATE", state_, "on or off")->required()->check(CLI::IsMember({"on", "off"}));
        battery_ = sub->add_subcommand("battery", "Set the battery level");
        battery_->add_option("LEVEL", level_, "0 to 100")->required()->check(CLI::Range(0, 100));
        // Without --status, status_ keeps its initial 1.
        battery_->add_option("--status", status_, "the battery status byte (default 1)")
            ->check(CLI::Range(0, 255));
        dump_ = sub->add_subcommand("dump", "Print the simulated mouse's state as JSON");
        return sub;
    }

    // `done` stays true unless a transport call reports failure. A failure ends in a usage error
    // instead of the report.
    int Run(CliContext& c) override {
        sim::SimulatedTransport* sim = c.Simulator();
        // Without --simulate the context has no simulator, so no action can run.
        if (sim == nullptr) {
            return c.UsageError("sim commands need --simulate");
        }
        const std::string product = c.SimulatedProductName();
        const sim::Connection connection = receiver_ ? sim::Connection::kReceiver : sim::Connection::kCable;
        // The failure message below uses this word for every action, not only unplug, so it reads
        // "cable" unless --receiver was given.
        const char* part = receiver_ ? "receiver" : "cable";
        bool done = true;
        std::string changed;
        if (press_->parsed()) {
            done = sim->PressDpiButton(product);
            const std::optional<sim::MouseSettings> s = sim->Settings(product);
            // The stage is the high nibble of the stage byte, counted from 1: a byte of 0x20 reads
            // as stage 3. If the settings cannot be read, the suffix is left off.
            changed = "DPI button pressed" +
                      (s ? ": stage " + std::to_string((s->dpi_stage >> 4) + 1) : std::string());
        } else if (unplug_->parsed()) {
            done = sim->Unplug(product, connection);
            changed = std::string(part) + " unplugged";
        } else if (replug_->parsed()) {
            return Replug(c, *sim);
        } else if (link_->parsed()) {
            done = sim->SetLinkUp(product, state_ == "on");
            changed = "radio link " + state_;
        } else if (battery_->parsed()) {
            done = sim->SetBattery(product, static_cast<uint8_t>(status_), static_cast<uint8_t>(level_));
            changed = "battery at " + std::to_string(level_) + "%";
        } else {
            // Exactly one action is required, so dump is the only one left here.
            return Dump(c, *sim, product);
        }
        if (!done) {
            return c.UsageError(product + " has no " + part + " to do that with");
        }
        c.Print(product + ": " + changed, nlohmann::json{{"product", product}, {"changed", changed}}.dump(2));
        return kExitOk;
    }

private:
    // Puts back what `unplug` took: every unplugged cable and receiver (only receivers with
    // --receiver), of every product or, with --product, of that one. Unplugging names its
    // product, so the mouse current now may not be the one that is out.
    int Replug(CliContext& c, sim::SimulatedTransport& sim) const {
        std::vector<std::string> products = sim.ProductNames();
        // A --product of zero counts as not given, and every simulated product is visited.
        if (c.Options().product != 0) {
            products = {c.SimulatedProductName()};
        }
        std::vector<sim::Connection> parts = {sim::Connection::kCable, sim::Connection::kReceiver};
        if (receiver_) {
            parts = {sim::Connection::kReceiver};
        }
        std::string text;
        nlohmann::json json = nlohmann::json::array();
        bool hasPart = false;
        for (const std::string& product : products) {
            std::vector<std::string> plugged;
            for (const sim::Connection part : parts) {
                // Plugged gives no value for a part the product lacks, so `in == false` holds only
                // for a part that exists and is out. Parts already plugged in are left alone.
                const std::optional<bool> in = sim.Plugged(product, part);
                hasPart = hasPart || in.has_value();
                if (in == false && sim.Plug(product, part)) {
                    plugged.emplace_back(part == sim::Connection::kCable ? "cable" : "receiver");
                }
            }
            // A product with nothing put back adds neither a line nor a JSON entry.
            if (plugged.empty()) {
                continue;
            }
            // Parts are tried cable first, so both together read "cable and receiver plugged in".
            const std::string changed =
                (plugged.size() == 2 ? plugged[0] + " and " + plugged[1] : plugged[0]) + " plugged in";
            text += (text.empty() ? "" : "\n") + product + ": " + changed;
            json.push_back({{"product", product}, {"changed", changed}});
        }
        if (!hasPart) {  // only --receiver asks for a part a product may lack
            return c.UsageError(products.size() == 1 ? products.front() + " has no receiver to do that with"
                                                     : std::string("no simulated product has a receiver"));
        }
        // When nothing was out, the text says so and the JSON is an empty array.
        c.Print(text.empty() ? "nothing was unplugged" : text, json.dump(2));
        return kExitOk;
    }

    // Writes the state as JSON straight to the output stream, whether or not --json was given. A
    // product without settings or identity is a usage error.
    static int Dump(CliContext& c, const sim::SimulatedTransport& sim, const std::string& product) {
        const std::optional<sim::MouseSettings> s = sim.Settings(product);
        const std::optional<sim::MouseIdentity> id = sim.Identity(product);
        if (!s || !id) {
            return c.UsageError("no simulated product " + product);
        }
        nlohmann::json dpiCodes = nlohmann::json::array();
        nlohmann::json dpiColours = nlohmann::json::array();
        // Six stages are shown. Each stage takes two codes and three colour bytes, hence the 2 *
        // stage and 3 * stage offsets.
        for (size_t stage = 0; stage < 6; ++stage) {
            dpiCodes.push_back(s->dpi_codes[2 * stage]);  // X; Y follows it
            dpiColours.push_back(RgbText(&s->dpi_colours[3 * stage]));
        }
        nlohmann::json lightColours = nlohmann::json::array();
        // Three bytes make one colour. Integer division drops trailing bytes that do not form a
        // whole colour.
        for (size_t i = 0; i < s->light_colours.size() / 3; ++i) {
            lightColours.push_back(RgbText(&s->light_colours[3 * i]));
        }
        nlohmann::json macros = nlohmann::json::object();
        for (const auto& [key, buffer] : s->macros) {
            // JSON object keys are strings, so a numeric macro key such as 3 becomes "3".
            macros[std::to_string(key)] = Hex(buffer.data(), buffer.size());
        }
        const std::optional<sim::KeptImage> image = sim.LastUpgrade(product);
        // The lighting level byte splits into brightness (high nibble) and speed (low nibble):
        // 0x53 gives 5 and 3. With no kept upgrade image, the hash field is an empty string.
        const nlohmann::json dump = {
            {"product", product},
            {"report_rate", s->report_rate},
            {"dpi_stage_byte", s->dpi_stage},
            {"dpi_codes", dpiCodes},
            {"dpi_colors", dpiColours},
            {"lighting",
             {{"mode", s->light_mode},
              {"brightness", s->light_level >> 4},
              {"speed", s->light_level & 0x0F},
              {"colors", lightColours}}},
            {"lift_off", s->liftoff},
            {"sensor_options", s->sensor_options},
            {"power", s->power},
            {"key_table", Hex(s->key_table.data(), s->key_table.size())},
            {"macros", macros},
            {"firmware_version", id->firmware_version},
            {"firmware_image_sha256", image ? image->sha256_hex : std::string()},
        };
        c.Out() << dump.dump(2) << "\n";
        return kExitOk;
    }

    // Handles filled by Register. Run asks each one whether it parsed.
    CLI::App* press_ = nullptr;
    CLI::App* unplug_ = nullptr;
    CLI::App* replug_ = nullptr;
    CLI::App* link_ = nullptr;
    CLI::App* battery_ = nullptr;
    CLI::App* dump_ = nullptr;
    // Set by either action's --receiver flag. Run uses it to choose the connection, the part name
    // and, in Replug, the parts to try.
    bool receiver_ = false;
    std::string state_;
    int level_ = 0;
    // Used as the status byte when --status is not given.
    int status_ = 1;
};

}  // namespace

// Factory through which AllCommands registers this command.
std::unique_ptr<Command> MakeSimCommand() {
    return std::make_unique<SimCommand>();
}

}  // namespace whisker::commandline
