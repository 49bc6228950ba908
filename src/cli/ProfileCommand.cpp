/*
 * Handles the profile subcommands over the store's profile list, which Run reads once after
 * opening the device and numbers from 1. List and rename touch only the store, and switch runs a
 * switch-profile job. Export and import go through the exchange file code, seeding lighting rows
 * first when the product shows lighting. Import runs inside one store transaction and writes to
 * the mouse only when the target is the active profile.
 */
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "cli/Command.h"
#include "cli/Settings.h"
#include "exchange/ExchangeFile.h"
#include "exchange/ProfileExchange.h"
#include "platform/Folders.h"
#include "session/DeviceJob.h"
#include "storage/LightingDefaults.h"
#include "storage/ProfileNames.h"
#include "storage/SQLiteAutoTransaction.h"

// `profile list / switch N / rename N NAME / export N FILE / import N FILE`. N is the
// profile's place in the list, from 1, as the profile list shows them.
namespace whisker::cli {

namespace {

class ProfileCommand : public Command {
public:
    CLI::App* Register(CLI::App& app) override {
        CLI::App* sub = app.add_subcommand("profile", "List, switch, rename, export and import profiles");
        sub->require_subcommand(1);
        list_ = sub->add_subcommand("list", "List the profiles; the active one is marked");
        switch_ = sub->add_subcommand("switch", "Make profile N active and write all of it to the mouse");
        // number_, name_ and file_ are shared by the subcommands, since only one subcommand is
        // parsed per run.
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
        if (const int code = c.OpenDevice(); code != kExitOk) {
            return code;
        }
        // Read before any branch, so List and the range check see the same order; profile N is
        // profiles_[N-1].
        c.Store().ListProfiles(profiles_);
        if (list_->parsed()) {
            return List(c);
        }
        // Applies to every subcommand except list. With three profiles, 0 and 4 are refused and 2
        // selects profiles_[1].
        if (number_ < 1 || static_cast<size_t>(number_) > profiles_.size()) {
            return c.UsageError("there is no profile " + std::to_string(number_) +
                                "; profiles go from 1 to " + std::to_string(profiles_.size()));
        }
        const ProfileId profile = profiles_[static_cast<size_t>(number_ - 1)].profile;
        if (switch_->parsed()) {
            return Switch(c, profile);
        }
        if (rename_->parsed()) {
            // An empty string from NameProblem means the name is accepted; any other text becomes
            // the usage message.
            if (const std::string problem = NameProblem("profile", name_); !problem.empty()) {
                return c.UsageError(problem);
            }
            if (!c.Store().RenameProfile(profile, name_)) {
                return c.StoreError();
            }
            c.Print("profile " + std::to_string(number_) + ": " + name_,
                    nlohmann::json{{"number", number_}, {"name", name_}}.dump(2));
            return kExitOk;
        }
        // The lighting flag drives both the seeding and what ExportProfile and the import seeding
        // see, so products without lighting get neither.
        const bool lighting = c.Description().lightingPageShown;
        if (export_->parsed()) {
            if (lighting) {
                // Every mode of the product has its row, so that the file carries all of them.
                SeedProfileLights(c.Store(), profile, c.Description());
            }
            if (!ExportProfile(c.Store(), profile, lighting, c.Path(file_))) {
                return c.UsageError("cannot write '" + file_ + "'");
            }
            c.Print("profile " + std::to_string(number_) + " written to " + Printable(file_),
                    nlohmann::json{{"number", number_}, {"file", file_}}.dump(2));
            return kExitOk;
        }
        // The file is checked before the store is touched; an empty refusal string means it may be
        // read.
        if (const std::string refused = exchange::ExchangeFileRefusal(c.Path(file_), Printable(file_));
            !refused.empty()) {
            return c.UsageError(refused + "; nothing was changed");
        }
        // Facts of the open mouse go to ImportProfile. Bindings for buttons this mouse lacks come
        // back in leftOutButtons instead of refusing the file.
        const settings::DeviceFacts facts = DeviceFactsOf(c);
        ProfileImportResult result;
        {
            // One transaction with the file's own: a refused file leaves not even the
            // seeded lighting rows behind.
            StoreLock lock(c.Store());
            SQLiteAutoTransaction transaction(&c.Store());
            if (lighting) {
                // Every mode of the product has its row, so that every mode of the file
                // finds its row.
                SeedProfileLights(c.Store(), profile, c.Description());
            }
            result = ImportProfile(c.Store(), profile, c.Description(), c.Path(file_), &facts);
            // Every failure rolls back before returning, checked in this order: store failure, a
            // problem found in the file's contents, then a file that is no profile file at all.
            if (c.StoreFailed()) {
                transaction.Rollback();
                return c.StoreError();
            }
            if (!result.problem.empty()) {
                transaction.Rollback();
                return c.UsageError("'" + Printable(file_) + "' refused: " + result.problem +
                                    "; nothing was changed");
            }
            if (!result.imported) {
                transaction.Rollback();
                return c.UsageError("'" + Printable(file_) + "' is not a profile file; nothing was changed");
            }
            // The active profile is owed to the mouse from the moment it is stored.
            if (profile == c.Profile() && !c.Store().MarkPendingWrite(session::kJobWriteProfile)) {
                // Rolling back here also undoes the import, so the stored profile and the write
                // owed to the mouse commit together or not at all.
                transaction.Rollback();
                return c.StoreError();
            }
            // A failed commit is reported as a store error and nothing after it runs.
            if (!transaction.End()) {
                return c.StoreError();
            }
        }
        // Warnings about dropped bindings are printed only after the commit succeeded.
        for (const int button : result.leftOutButtons) {
            c.Err() << "whiskerctl: this mouse has no button " << button
                    << "; the file's binding for it was left out\n";
        }
        // A profile that is not active reaches the mouse when it is switched to.
        const bool active = profile == c.Profile();
        // An inactive profile skips the job and keeps a default-constructed JobResult.
        const session::JobResult written =
            active ? c.RunWrite(session::kJobWriteProfile) : session::JobResult{};
        const bool acknowledged = written.Succeeded();
        c.Print(
            "profile " + std::to_string(number_) + " imported as " + result.storedName,
            nlohmann::json{{"number", number_}, {"name", result.storedName}, {"acknowledged", acknowledged}}
                .dump(2));
        return c.WriteOutcome(written);
    }

private:
    // Builds the JSON list first and prints the text view from it, so both show the same numbers,
    // names and active marker. Shown names go through DisplayProfileName with ProfileWord.
    int List(CliContext& c) {
        const std::string word = ProfileWord();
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
            c.Out() << (p["active"].get<bool>() ? "* " : "  ") << p["number"].get<int>() << "  "
                    << Printable(p["name"].get<std::string>()) << "\n";
        }
        return kExitOk;
    }

    int Switch(CliContext& c, ProfileId profile) {
        // As the profile list does it: store the choice, then write the whole profile.
        const session::JobResult result = c.RunWrite(session::JobRequest::SwitchProfile(profile));
        const bool acknowledged = result.Succeeded();
        // The name is read back from the store after the job and printed even when the mouse did
        // not acknowledge; the exit code tells the outcome.
        const std::string name = DisplayProfileName(c.Store().ReadProfileName(profile), ProfileWord());
        c.Print("active profile: " + std::to_string(number_) + " " + Printable(name),
                nlohmann::json{{"number", number_}, {"name", name}, {"acknowledged", acknowledged}}.dump(2));
        return c.WriteOutcome(result);
    }

    CLI::App* list_ = nullptr;
    CLI::App* switch_ = nullptr;
    CLI::App* rename_ = nullptr;
    CLI::App* export_ = nullptr;
    CLI::App* import_ = nullptr;
    int number_ = 0;
    std::string name_;
    std::string file_;
    std::vector<ProfileRecord> profiles_;
};

}  // namespace

std::unique_ptr<Command> MakeProfileCommand() {
    return std::make_unique<ProfileCommand>();
}

}  // namespace whisker::cli
