/*
 * Implements the `button` command. Register declares list, set, reset and reset-all with CLI11,
 * filling the shared BUTTON and FUNCTION fields. Run opens the mouse, picks the parsed subcommand,
 * resolves BUTTON against the product description and hands the change to an actions function
 * through Apply. Apply turns the result into an exit code and treats macros the mouse refused as
 * not acknowledged. Only when the change was stored does it print the button's function, read back
 * from the profile through Report.
 */
#include <CLI/CLI.hpp>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "actions/ButtonActions.h"
#include "app/TextTable.h"
#include "commandline/Command.h"
#include "commandline/KeyFunctions.h"
#include "commandline/Settings.h"
#include "platform/Utf8.h"
#include "session/DeviceJob.h"
#include "settings/ExchangeRules.h"

// `button list / set BUTTON FUNCTION... / reset BUTTON / reset-all`: the key page's
// bindings. BUTTON is the button's number or its shown name.
namespace whisker::commandline {

namespace {

constexpr int kTextLockedTitle = 177;
constexpr int kTextLockedMessage = 175;

class ButtonCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("button", "List and change what the buttons do");
        // Exactly one subcommand is required, so Run treats the case where none of list, reset-all
        // and reset was parsed as `set`.
        sub->require_subcommand(1);
        list_ = sub->add_subcommand("list", "List the buttons and their functions");
        set_ = sub->add_subcommand("set", "Bind a function to BUTTON");
        set_->add_option("BUTTON", button_, "the button's number or name")->required();
        set_->add_option(
                "FUNCTION", function_,
                "left, right, middle, back, forward, key ctrl+shift+a, media play-pause, system calculator, "
                "dpi cycle|up|down, fire COUNT INTERVAL, macro NAME-or-ID, disable")
            ->required();
        reset_ = sub->add_subcommand("reset", "Give BUTTON its factory function again");
        reset_->add_option("BUTTON", button_, "the button's number or name")->required();
        resetAll_ = sub->add_subcommand("reset-all", "Give every button its factory function again");
        return sub;
    }

    int Run(CliContext& c) override {
        // The mouse is opened for every subcommand, list included, so a missing mouse or a store
        // failure ends the command before anything is read or changed.
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        if (list_->parsed()) {
            return List(c);
        }
        if (resetAll_->parsed()) {
            return Apply(c, nullptr, [&] { return actions::ResetAllButtons(c.Actions()); });
        }
        const KeyDescription* key = FindButton(c);
        // An unknown button gets a list of every button's number and name.
        if (key == nullptr) {
            std::string names;
            for (const KeyDescription& k : c.Description().keys) {
                names +=
                    (names.empty() ? "" : ", ") + std::to_string(k.key_value) + " (" + GetText(k.name) + ")";
            }
            return c.UsageError("no button '" + button_ + "'; buttons: " + names);
        }
        if (reset_->parsed()) {
            return Apply(c, key, [&] { return actions::ResetButton(c.Actions(), key->key_value); });
        }
        std::string error;
        // The function is parsed before the primary-button check, so a bad function is reported
        // first, even for that button.
        const std::optional<ParsedFunction> f = ParseKeyFunction(function_, error);
        if (!f) {
            return c.UsageError(error);
        }
        // The primary button is refused using the product's locked-button texts.
        if (key->key_value == settings::kPrimaryButton) {
            return c.UsageError(GetText(kTextLockedTitle) + ": " + GetText(kTextLockedMessage));
        }
        actions::ButtonFunction function{static_cast<KeyFunctionType>(f->type), f->value, f->value2, f->desc};
        // The user names a macro, but the binding stores its id, which is looked up in the profile
        // store.
        if (f->type == kMacroFunction) {
            const std::optional<Macro> macro = FindMacro(c.Store(), f->macro_name);
            if (!macro) {
                return c.UsageError("no macro '" + f->macro_name + "'; 'whiskerctl macro list' shows them");
            }
            function.value = macro->macro_id;
        }
        return Apply(c, key, [&] { return actions::BindButton(c.Actions(), key->key_value, function); });
    }

private:
    const KeyDescription* FindButton(CliContext& c) const {
        // A numeric BUTTON matches only the key value; other text matches the shown name
        // ASCII-case-insensitively. The first match wins.
        const std::optional<int> number = ParseInt(button_);
        for (const KeyDescription& k : c.Description().keys) {
            if ((number && k.key_value == *number) ||
                (!number && platform::LowerAscii(GetText(k.name)) == platform::LowerAscii(button_))) {
                return &k;
            }
        }
        return nullptr;
    }

    // Shows the button's function as `list` does (in text, once the mouse took it).
    static int Report(CliContext& c, const KeyDescription& key, int code) {
        KeyAssignment a;
        // The binding is read back from the store so the report shows what was kept; with none
        // stored, the factory text is shown.
        const bool custom = c.Store().GetKeyAssignment(c.Profile(), key.key_value, a);
        const std::string function = custom ? DescribeAssignment(a) : GetText(key.defaultText);
        // Text is printed only on success, since a failure was already reported on stderr. JSON is
        // always printed, with "acknowledged" giving the outcome.
        if (code == kExitOk || c.Json()) {
            c.Print(std::to_string(key.key_value) + "  " + Printable(GetText(key.name)) + ": " +
                        Printable(function),
                    nlohmann::json{{"button", key.key_value},
                                   {"name", GetText(key.name)},
                                   {"function", function},
                                   {"acknowledged", code == kExitOk}}
                        .dump(2));
        }
        return code;
    }

    // Runs a button action and, once it is stored, shows the button's function (`key`), or
    // that every button is reset (nullptr). A mouse that refused the macro a button plays
    // did not take the change.
    template <typename Action>
    static int Apply(CliContext& c, const KeyDescription* key, Action action) {
        // Sampled before the action so only refusals during it count. E.g. 2 before and 3 after
        // turns an otherwise successful exit into kExitNotAcknowledged.
        const int refusedBefore = c.Events().RefusedMacros();
        const actions::ActionResult result = action();
        int code = c.ActionOutcome(result);
        if (code == kExitOk && c.Events().RefusedMacros() != refusedBefore) {
            code = kExitNotAcknowledged;
        }
        // Nothing stored means nothing changed, so nothing is reported.
        if (!result.stored) {
            return code;
        }
        if (key != nullptr) {
            return Report(c, *key, code);
        }
        if (code == kExitOk || c.Json()) {
            c.Print("every button has its factory function again",
                    nlohmann::json{{"reset_all", true}, {"acknowledged", code == kExitOk}}.dump(2));
        }
        return code;
    }

    int List(CliContext& c) const {
        std::vector<KeyAssignment> rows;
        c.Store().ListKeyAssignments(c.Profile(), rows);
        nlohmann::json list = nlohmann::json::array();
        for (const KeyDescription& k : c.Description().keys) {
            std::string function = GetText(k.defaultText);
            bool custom = false;
            for (const KeyAssignment& a : rows) {
                // Only layer-0 rows count. If several rows match a key, the last one gives the
                // function.
                if (a.fn_layer == 0 && a.key_code == k.key_value) {
                    function = DescribeAssignment(a);
                    custom = true;
                }
            }
            list.push_back({{"button", k.key_value},
                            {"name", GetText(k.name)},
                            {"function", function},
                            {"custom", custom}});
        }
        if (c.Json()) {
            c.Out() << list.dump(2) << "\n";
            return kExitOk;
        }
        for (const nlohmann::json& b : list) {
            c.Out() << b["button"].get<int>() << "  " << Printable(b["name"].get<std::string>()) << ": "
                    << Printable(b["function"].get<std::string>()) << "\n";
        }
        return kExitOk;
    }

    CLI::App* list_ = nullptr;
    CLI::App* set_ = nullptr;
    CLI::App* reset_ = nullptr;
    CLI::App* resetAll_ = nullptr;
    // Shared by set and reset; only one of them is parsed per run.
    std::string button_;
    std::vector<std::string> function_;
};

}  // namespace

std::unique_ptr<Command> MakeButtonCommand() {
    return std::make_unique<ButtonCommand>();
}

}  // namespace whisker::commandline
