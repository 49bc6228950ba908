/*
 * Runs start-up in a fixed order. ReadIdentity comes first because the single-instance object is
 * built from the application name, and SelectLanguage checks its choice against the supported set.
 * RunApplication then settles the instance role. A later start only forwards a request or stops on
 * --quit. Only the first instance, or one whose lock failed, calls PrepareRun to choose the
 * language, create folders and clear leftovers before the host's modal run. ExitCodeOf turns the
 * outcome into the process exit code.
 */
#include "app/Startup.h"

#include <cstdio>

#include "app/AppFolders.h"
#include "app/AppIdentity.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "descriptions/ProductCatalogue.h"
#include "platform/TraceLog.h"

namespace whisker {

void ReadIdentity() {
    const CatalogueIdentity identity = ReadCatalogueIdentity(GetModuleFolder());
    if (identity.applicationName) {
        SetApplicationName(*identity.applicationName);
    }
    // This must run before SelectLanguage, which falls back to English for any language outside
    // this set.
    SetSupportedLanguages(identity.languages);
}

StartupDecisions PrepareRun() {
    StartupDecisions decisions;
    decisions.applicationName = ApplicationName();
    decisions.language = SelectLanguage();
    // Checked after the choice, so a missing or textless pack produces a notice while GetText
    // falls back to the built-in English texts.
    decisions.languageNotice = LanguagePackProblem(decisions.language);
    // A folder that cannot be created is not reported here: opening the settings
    // database fails later and says so.
    CreateDataFolders();
    RemoveLeftoversOfKilledRuns();
    return decisions;
}

StartupOutcome RunApplication(const std::vector<std::string>& arguments, MainWindowHost& host) {
    const StartOptions options = ParseStartOptions(arguments);
    ReadIdentity();

    platform::SingleInstance instance(ApplicationName());
    const platform::SingleInstance::Role role = instance.Acquire();
    // A later start never runs the window: it forwards Quit or Show, and a failed send becomes
    // RunningInstanceMute (exit code 1).
    if (role == platform::SingleInstance::Role::Secondary) {
        const platform::InstanceRequest request =
            options.quit ? platform::InstanceRequest::Quit : platform::InstanceRequest::Show;
        if (!instance.Send(request)) {
            return StartupOutcome::RunningInstanceMute;
        }
        return options.quit ? StartupOutcome::QuitSent : StartupOutcome::HandedOver;
    }
    // --quit with no other instance returns before PrepareRun, so no language is stored and no
    // folder is created.
    if (options.quit) {
        return StartupOutcome::NothingToQuit;
    }
    // Failed still runs the window, only without protection against a second start.
    if (role == platform::SingleInstance::Role::Failed) {
        TraceLog(2, "single instance lock unavailable, running without it");
    }

    const StartupDecisions decisions = PrepareRun();
    TraceLog(2, "start: %s, language %d", decisions.applicationName.c_str(), decisions.language);
    if (!decisions.languageNotice.empty()) {
        std::fprintf(stderr, "whisker: %s\n", decisions.languageNotice.c_str());
    }
    host.RunModal(options, instance);
    return StartupOutcome::Ran;
}

int ExitCodeOf(StartupOutcome outcome) {
    switch (outcome) {
        case StartupOutcome::Ran:
        case StartupOutcome::HandedOver:
        case StartupOutcome::QuitSent:
            return 0;
        case StartupOutcome::NothingToQuit:
        case StartupOutcome::RunningInstanceMute:
            return 1;
    }
    // Reached only for a value outside the listed enumerators, such as one made by a cast.
    return 1;
}

}  // namespace whisker
