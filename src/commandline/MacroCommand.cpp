/*
 * Implements the `macro` subcommands over the settings store's macro library. Register binds every
 * subcommand's arguments into shared fields (macro_, name_, file_, events_, library_); they can be
 * shared because exactly one subcommand is parsed. Run opens the device, then handles list,
 * create, import and library export, which need no existing macro. The remaining subcommands first
 * resolve MACRO by id or name through FindMacro, then show, export, rename or delete it. Create,
 * rename and delete go through the actions layer, while import wraps file reading in a store
 * transaction so a refused file stores nothing.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <utility>

#include "actions/MacroActions.h"
#include "commandline/Command.h"
#include "commandline/KeyFunctions.h"
#include "commandline/MacroEvents.h"
#include "exchange/ExchangeFile.h"
#include "exchange/MacroExchange.h"
#include "platform/Folders.h"
#include "storage/SQLiteAutoTransaction.h"

// `macro list / show / create / rename / delete / import / export`: the macro library.
// Macros belong to no profile; one reaches the mouse when a button is bound to it.
namespace whisker::commandline {

namespace {

class MacroCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("macro", "Keep the macro library");
        // Exactly one subcommand runs per call, which is what lets them share the argument fields
        // below.
        sub->require_subcommand(1);
        list_ = sub->add_subcommand("list", "List the macros");
        show_ = sub->add_subcommand("show", "Show a macro's events");
        show_->add_option("MACRO", macro_, "the macro's name or id")->required();
        create_ = sub->add_subcommand("create", "Add a macro, empty or with --events");
        create_->add_option("NAME", name_, "its name (one no other macro has)")->required();
        create_->add_option("--events", events_,
                            "its events, e.g. \"r down, 30ms, r up\": KEY down|up (key names as for "
                            "button set), mouse-left|right|middle|back|forward down|up, and delays such as "
                            "30ms, separated by commas");
        rename_ = sub->add_subcommand("rename", "Rename a macro");
        rename_->add_option("MACRO", macro_, "the macro's name or id")->required();
        rename_->add_option("NAME", name_, "the new name")->required();
        delete_ = sub->add_subcommand(
            "delete", "Delete a macro; the buttons that play it get their factory function back");
        delete_->add_option("MACRO", macro_, "the macro's name or id")->required();
        import_ = sub->add_subcommand("import", "Add the macros of a macro file");
        import_->add_option("FILE", file_, "a macro file")->required();
        import_->add_flag("--library", library_, "the file holds a whole library");
        export_ =
            sub->add_subcommand("export", "Write one macro (--macro) or the library (--library) to a file");
        export_->add_option("FILE", file_, "the file to write")->required();
        export_->add_flag("--library", library_, "write every macro");
        // --macro is optional when parsing; Run refuses an export that has neither it nor
        // --library.
        export_->add_option("--macro", macro_, "the macro's name or id");
        return sub;
    }

    int Run(CliContext& c) override {
        // The device is opened even for library-only work such as list or export.
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        SettingsDatabase& store = c.Store();
        if (list_->parsed()) {
            return List(c);
        }
        if (create_->parsed()) {
            // The command line finds macros by name: a taken name gets " (2)" (then
            // " (3)", ...), as in the window and in an import, and that is said.
            std::vector<MacroEvent> events;
            // count tells an absent --events apart from an empty one; without the option the macro
            // is created with no events.
            if (create_->count("--events") > 0) {
                std::string error;
                const std::optional<std::vector<MacroEvent>> parsed = ParseMacroEvents(events_, error);
                if (!parsed) {
                    return c.UsageError("--events: " + error);
                }
                events = *parsed;
            }
            const actions::MacroResult created = actions::CreateMacro(c.Actions(), name_, std::move(events));
            if (!created.Ok()) {
                return c.ActionOutcome(created);
            }
            // Notes about adjusted values go to stderr, so stdout carries only the result line or
            // JSON.
            for (const std::string& note : created.adjusted) {
                c.Err() << "whiskerctl: " << Printable(note) << "\n";
            }
            c.Print("macro " + std::to_string(created.id) + ": " + Printable(created.name),
                    nlohmann::json{{"id", created.id}, {"name", created.name}, {"adjusted", created.adjusted}}
                        .dump(2));
            return kExitOk;
        }
        if (import_->parsed()) {
            // The file is checked before the store is locked, so a refused file touches nothing.
            if (const std::string refused = exchange::ExchangeFileRefusal(c.Path(file_), Printable(file_));
                !refused.empty()) {
                return c.UsageError(refused + "; nothing was changed");
            }
            StoreLock lock(store);
            // The file's own transaction joins this one. A macro the mouse cannot play is
            // a problem of the file, found before anything is stored.
            SQLiteAutoTransaction transaction(&store);
            std::string problem;
            const std::vector<Macro> added = library_ ? ImportMacroLibrary(store, c.Path(file_), &problem)
                                                      : ImportMacro(store, c.Path(file_), &problem);
            // The checks run in order: store failure, then a file problem, then nothing added.
            // Each one rolls back, so a partly read file leaves no macros behind.
            if (c.StoreFailed()) {
                transaction.Rollback();
                return c.StoreError();
            }
            if (!problem.empty()) {
                transaction.Rollback();
                return c.UsageError("'" + Printable(file_) + "' refused: " + problem +
                                    "; nothing was changed");
            }
            if (added.empty()) {
                transaction.Rollback();
                return c.UsageError("'" + Printable(file_) + "' is not a " +
                                    (library_ ? "macro library" : "macro") + " file; nothing was changed");
            }
            // A failed commit is reported as a store error, even though the file was read.
            if (!transaction.End()) {
                return c.StoreError();
            }
            std::string text;
            nlohmann::json list = nlohmann::json::array();
            for (const Macro& m : added) {
                // One line per added macro, e.g. "macro 4: A" and then "macro 5: B".
                text += (text.empty() ? "" : "\n") +
                        ("macro " + std::to_string(m.macro_id) + ": " + Printable(m.name));
                list.push_back({{"id", m.macro_id}, {"name", m.name}});
            }
            c.Print(text, list.dump(2));
            return kExitOk;
        }
        // When --library is given the whole library is written, and any --macro is ignored.
        if (export_->parsed() && library_) {
            if (!ExportMacroLibrary(store, c.Path(file_))) {
                return c.UsageError("cannot write '" + Printable(file_) + "'");
            }
            c.Print("macro library written to " + Printable(file_), nlohmann::json{{"file", file_}}.dump(2));
            return kExitOk;
        }
        if (export_->parsed() && macro_.empty()) {
            return c.UsageError("export needs --macro NAME-or-ID, or --library");
        }
        // show, export, rename and delete all need an existing macro. A number is tried as an id
        // before it is tried as a name.
        const std::optional<Macro> macro = FindMacro(store, macro_);
        if (!macro) {
            return c.UsageError("no macro '" + Printable(macro_) + "'; 'whiskerctl macro list' shows them");
        }
        if (show_->parsed()) {
            return Show(c, *macro);
        }
        if (export_->parsed()) {
            if (!ExportMacro(store, macro->macro_id, c.Path(file_))) {
                return c.UsageError("cannot write '" + Printable(file_) + "'");
            }
            c.Print("macro " + Printable(macro->name) + " written to " + Printable(file_),
                    nlohmann::json{{"id", macro->macro_id}, {"file", file_}}.dump(2));
            return kExitOk;
        }
        if (rename_->parsed()) {
            // A name another macro has gets " (2)", ..., as for a new macro.
            const actions::MacroResult renamed = actions::RenameMacro(c.Actions(), macro->macro_id, name_);
            if (!renamed.Ok()) {
                return c.ActionOutcome(renamed);
            }
            for (const std::string& note : renamed.adjusted) {
                c.Err() << "whiskerctl: " << Printable(note) << "\n";
            }
            c.Print("macro " + std::to_string(macro->macro_id) + ": " + Printable(renamed.name),
                    nlohmann::json{
                        {"id", macro->macro_id}, {"name", renamed.name}, {"adjusted", renamed.adjusted}}
                        .dump(2));
            return kExitOk;
        }
        // Its buttons get their factory function back; the mouse gets the key table again
        // when the active profile had one.
        const actions::MacroResult deleted = actions::DeleteMacro(c.Actions(), macro->macro_id);
        const int code = c.ActionOutcome(deleted);
        // The deletion is printed when it was stored and either the outcome is clean or JSON is
        // requested; the JSON then records whether the mouse acknowledged it.
        if (deleted.stored && (code == kExitOk || c.Json())) {
            c.Print(
                "macro " + std::to_string(macro->macro_id) + " deleted",
                nlohmann::json{{"id", macro->macro_id}, {"deleted", true}, {"acknowledged", code == kExitOk}}
                    .dump(2));
        }
        return code;
    }

private:
    // Each macro's event count comes from its own ListMacroEvents query; JSON and text show the
    // same list.
    int List(CliContext& c) const {
        std::vector<Macro> macros;
        c.Store().ListMacros(macros);
        nlohmann::json list = nlohmann::json::array();
        for (const Macro& m : macros) {
            std::vector<MacroEvent> events;
            c.Store().ListMacroEvents(m.macro_id, events);
            list.push_back({{"id", m.macro_id}, {"name", m.name}, {"events", events.size()}});
        }
        if (c.Json()) {
            c.Out() << list.dump(2) << "\n";
            return kExitOk;
        }
        for (const nlohmann::json& m : list) {
            c.Out() << m["id"].get<int>() << "  " << Printable(m["name"].get<std::string>()) << " ("
                    << m["events"].get<size_t>() << " events)\n";
        }
        return kExitOk;
    }

    // The events as the macro page's list shows them: each row's own text, in order.
    static int Show(CliContext& c, const Macro& macro) {
        std::vector<MacroEvent> events;
        // JSON adds each event's text, type and value plus the macro's play and delay settings;
        // text shows only the name, id and events.
        c.Store().ListMacroEvents(macro.macro_id, events);
        if (c.Json()) {
            nlohmann::json list = nlohmann::json::array();
            for (const MacroEvent& e : events) {
                list.push_back({{"text", e.desc}, {"type", e.type}, {"value", e.value}});
            }
            c.Out() << nlohmann::json{{"id", macro.macro_id},
                                      {"name", macro.name},
                                      {"form", FormatMacroEvents(events)},
                                      {"play_type", macro.play_type},
                                      {"play_times", macro.play_times},
                                      {"delay_type", macro.delay_type},
                                      {"delay_time", macro.delay_time},
                                      {"events", list}}
                           .dump(2)
                    << "\n";
            return kExitOk;
        }
        // The events in the form `macro create --events` takes.
        c.Out() << Printable(macro.name) << " (id " << macro.macro_id << ")\n"
                << "  " << FormatMacroEvents(events) << "\n";
        return kExitOk;
    }

    CLI::App* list_ = nullptr;
    CLI::App* show_ = nullptr;
    CLI::App* create_ = nullptr;
    CLI::App* rename_ = nullptr;
    CLI::App* delete_ = nullptr;
    CLI::App* import_ = nullptr;
    CLI::App* export_ = nullptr;
    // Shared by show, rename, delete and export's --macro.
    std::string macro_;
    // Shared by create's NAME and rename's new NAME.
    std::string name_;
    // Shared by import and export.
    std::string file_;
    std::string events_;
    // For import the file holds a whole library; for export every macro is written.
    bool library_ = false;
};

}  // namespace

std::unique_ptr<Command> MakeMacroCommand() {
    return std::make_unique<MacroCommand>();
}

}  // namespace whisker::commandline
