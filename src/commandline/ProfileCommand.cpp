/*
 * Implements the profile subcommand. Register declares five subcommands that share the number_,
 * name_ and file_ fields. Run, called after parsing, opens the mouse, reads the store's profile
 * list into profiles_ and dispatches on the subcommand that was parsed. Every subcommand except
 * list first turns the 1-based number into a ProfileId taken from that list, then hands it to an
 * actions function. Output goes through CliContext as text or JSON, and failures become exit codes
 * through Refused or WriteOutcome.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "actions/ProfileActions.h"
#include "commandline/Command.h"
#include "commandline/Settings.h"
#include "session/DeviceJob.h"
#include "storage/ProfileNames.h"

// `profile list / switch N / rename N NAME / export N FILE / import N FILE`. N is the
// profile's place in the list, from 1, as the profile list shows them.
namespace whisker::commandline {

namespace {

class ProfileCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("profile", "List, switch, rename, export and import profiles");
        // Exactly one of the five must be given, so the four N options below can all write number_
        // without clashing.
        sub->require_subcommand(1);
        list_ = sub->add_subcommand("list", "List the profiles; the active one is marked");
        switch_ = sub->add_subcommand("switch", "Make profile N active and write all of it to the mouse");
        switch_->add_option("N", number_, "the profile's number in the list")->required();
        rename_ = sub->add_subcommand("rename", "Rename profile N");
        rename_->add_option("N", number_, "the profile's number in the list")->required();
        rename_->add_option("NAME", name_, "the new name")->required();
        export_ = sub->add_subcommand("export", "Write profile N to a profile file");
        export_->add_option("N", number_, "the profile's number in the list")->required();
        export_->add_option("FILE", file_, "the file to write")->required();
        import_ = sub->add_subcommand("import", "Read a profile file into profile N");
        import_->add_option("N", number_, "the profile's number in the list")->required();
        import_->add_option("FILE", file_, "the profile file")->required();
        return sub;
    }

    int Run(CliContext& c) override {
        // A nonzero code from OpenDevice ends every subcommand, list included, before the store is
        // read.
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        c.Store().ListProfiles(profiles_);
        if (list_->parsed()) {
            return List(c);
        }
        // This check comes after list has returned, because list takes no N. With three profiles,
        // 0 and 4 are refused and 3 picks profiles_[2]; with none, the message reads "from 1 to
        // 0".
        if (number_ < 1 || static_cast<size_t>(number_) > profiles_.size()) {
            return c.UsageError("there is no profile " + std::to_string(number_) +
                                "; profiles go from 1 to " + std::to_string(profiles_.size()));
        }
        const ProfileId profile = profiles_[static_cast<size_t>(number_ - 1)].profile;
        if (switch_->parsed()) {
            return Switch(c, profile);
        }
        if (rename_->parsed()) {
            return Rename(c, profile);
        }
        if (export_->parsed()) {
            return Export(c, profile);
        }
        // Reached when switch, rename and export were not parsed, which with exactly one
        // subcommand required means import.
        return Import(c, profile);
    }

private:
    int List(CliContext& c) {
        const std::string word = ProfileWord();
        // One array feeds both outputs: it is dumped as it stands for JSON and read back row by
        // row for text, so both show the same numbers, names and marks.
        nlohmann::json list = nlohmann::json::array();
        for (size_t i = 0; i < profiles_.size(); ++i) {
            list.push_back({{"number", i + 1},
                            {"name", DisplayProfileName(profiles_[i].name, word)},
                            {"active", profiles_[i].profile == c.Profile()}});
        }
        if (c.Json()) {
            c.Out() << list.dump(2) << "\n";
            return kExitOk;
        }
        for (const nlohmann::json& p : list) {
            // The profile equal to c.Profile() gets "* " and the others get two blanks, which
            // keeps the numbers in one column.
            c.Out() << (p["active"].get<bool>() ? "* " : "  ") << p["number"].get<int>() << "  "
                    << Printable(p["name"].get<std::string>()) << "\n";
        }
        return kExitOk;
    }

    int Switch(CliContext& c, ProfileId profile) {
        const actions::ActionResult result = actions::SwitchProfile(c.Actions(), profile);
        // Only the first sent job's result counts. When nothing was sent, or that job has no
        // result, a default JobResult is used, and both "acknowledged" and the exit code come from
        // it.
        const session::JobResult written = result.sent.empty()
                                               ? session::JobResult{}
                                               : result.sent.front().result.value_or(session::JobResult{});
        // The name is read back from the store after the switch rather than taken from profiles_.
        const std::string name = DisplayProfileName(c.Store().ReadProfileName(profile), ProfileWord());
        c.Print(
            "active profile: " + std::to_string(number_) + " " + Printable(name),
            nlohmann::json{{"number", number_}, {"name", name}, {"acknowledged", written.Succeeded()}}.dump(
                2));
        return c.WriteOutcome(written);
    }

    int Rename(CliContext& c, ProfileId profile) {
        const actions::ActionResult result = actions::RenameProfile(c.Actions(), profile, name_);
        if (!result.Ok()) {
            return Refused(c, result);
        }
        c.Print("profile " + std::to_string(number_) + ": " + Printable(name_),
                nlohmann::json{{"number", number_}, {"name", name_}}.dump(2));
        return kExitOk;
    }

    int Export(CliContext& c, ProfileId profile) {
        // c.Path(file_) is the path opened; Printable(file_) is the spelling shown in messages.
        const actions::ActionResult result =
            actions::ExportProfile(c.Actions(), profile, c.Path(file_), Printable(file_));
        if (!result.Ok()) {
            return Refused(c, result);
        }
        c.Print("profile " + std::to_string(number_) + " written to " + Printable(file_),
                nlohmann::json{{"number", number_}, {"file", file_}}.dump(2));
        return kExitOk;
    }

    int Import(CliContext& c, ProfileId profile) {
        const actions::ImportResult result = actions::ImportProfileFile(c.Actions(), profile, c.Path(file_),
                                                                        Printable(file_), DeviceFactsOf(c));
        // Only stored decides refusal; adjustments and job outcomes are looked at after it.
        if (!result.stored) {
            return Refused(c, result);
        }
        // Adjustment notes go to Err, which leaves Out holding just the one printed result.
        for (const std::string& note : result.adjusted) {
            c.Err() << "whiskerctl: " << Printable(note) << "\n";
        }
        // A profile that is not active reaches the mouse when it is switched to.
        const session::JobResult* failed = result.FailedJob();
        // With no failed job, a default JobResult decides the exit code. "acknowledged" needs at
        // least one job sent and none failed.
        const session::JobResult written = failed != nullptr ? *failed : session::JobResult{};
        c.Print("profile " + std::to_string(number_) + " imported as " + Printable(result.name),
                nlohmann::json{{"number", number_},
                               {"name", result.name},
                               {"acknowledged", !result.sent.empty() && failed == nullptr},
                               {"adjusted", result.adjusted}}
                    .dump(2));
        return c.WriteOutcome(written);
    }

    // An action that changed nothing: kExitStore when the store failed, else kExitUsage.
    static int Refused(CliContext& c, const actions::ActionResult& result) {
        if (result.failure.Code() == ErrorCode::kStore) {
            c.Err() << "whiskerctl: " << result.failure.Message() << "; nothing was changed on the mouse\n";
            return kExitStore;
        }
        return c.UsageError(result.failure.Message() + "; nothing was changed");
    }

    CLI::App* list_ = nullptr;
    CLI::App* switch_ = nullptr;
    CLI::App* rename_ = nullptr;
    CLI::App* export_ = nullptr;
    CLI::App* import_ = nullptr;
    // 1-based and shared by switch, rename, export and import; it stays 0 for list, which never
    // reads it.
    int number_ = 0;
    std::string name_;
    std::string file_;
    // Filled in Run before dispatch; its order defines the numbers N.
    std::vector<ProfileRecord> profiles_;
};

}  // namespace

std::unique_ptr<Command> MakeProfileCommand() {
    return std::make_unique<ProfileCommand>();
}

}  // namespace whisker::commandline
