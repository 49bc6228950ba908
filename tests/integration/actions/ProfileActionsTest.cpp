// The profile, lighting and reset actions once through whiskerctl and once through the
// window's models: the store and the mouse end alike.
#include <functional>
#include <string>
#include <vector>

#include "ActionParityFixture.h"
#include "support/TestSupport.h"
#include "ui/pages/lighting/LightingModel.h"
#include "ui/pages/profile/ProfileModel.h"
#include "ui/pages/settings/AppSettingsModel.h"

namespace whisker::test {
namespace {

using Args = std::vector<std::string>;

// A profile file as another computer may have written it: a binding, a DPI off the
// sensor's grid, a report rate.
std::string ProfileFile() {
    // Both front ends import this same file in the "adjusted" case below, so whatever they change
    // in its values on the way into the store has to match for the worlds to compare equal.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<profile><profileinfo name="elsewhere">
<keyitems><item key_code="3" macro_type="3" macro_value="6" macro_value2="0" macro_value3="0" macro_desc="Volume+"/></keyitems>
<Mouse_DPI dpi_flag="2" dpi_index="1" dpi_count="2"><DPI1 value="1237" color="255"/><DPI2 value="3200" color="65280"/></Mouse_DPI>
<Mouse><report_rate value="2"/></Mouse>
</profileinfo></profile>
)";
}

// The lighting page as the window drives it: each change's job finishes before the next.
void OnLightingPage(HostPageServices& services, const std::function<void(ui::LightingModel&)>& change) {
    // A fresh model per run, loaded from the services, so the CLI run and the page run start from
    // the same stored state.
    ui::LightingModel model(services);
    model.Load();
    change(model);
    // The loop ends once the model reports no write in flight, or at once if the change queued no
    // job and so left no result.
    while (model.WriteInFlight() && !services.results.empty()) {
        // The newest result is taken as the one finishing the model's pending job.
        session::JobResult finished = services.results.back();
        // The ticket is the count of results so far, so the n-th result carries ticket n.
        finished.ticket = services.results.size();
        model.OnJobFinished(finished);
    }
}

// Adds a temporary folder that holds the profile files the cases import and export.
class ProfileActionsTest : public ActionParityFixture {
protected:
    // Joins `name` onto the temporary folder. Both runs of a case get the same path, so an export
    // from each lands in the same file.
    std::string File(const char* name) const { return files_ / name; }
    ScopedTempDir files_;
};

// Each case runs its setup and action first with whiskerctl, then with the page models, and
// compares the two results.
TEST_F(ProfileActionsTest, EachActionLeavesTheSameStoreAndMouseFromEitherFrontEnd) {
    // Written once before the loop; the import case reads it on both runs.
    WriteFileBytes(File("offgrid.xml"), ProfileFile());
    // A bound button gives the profile a non-default binding, so switching, importing, exporting
    // and resetting have something to carry or undo.
    const Args bound = {"button", "set", "4", "key", "ctrl+v"};
    const struct {
        const char* what;
        std::vector<Args> setup;
        Args cli;
        std::function<void(HostPageServices&)> page;
    } cases[] = {
        {"switch",
         {bound},
         {"profile", "switch", "2"},
         [](HostPageServices& s) { ui::ProfileActions(s).Select(2); }},
        {"switch to the active one",
         {bound},
         {"profile", "switch", "1"},
         [](HostPageServices& s) { ui::ProfileActions(s).Select(1); }},
        {"rename",
         {},
         {"profile", "rename", "3", "Work"},
         [](HostPageServices& s) { ui::ProfileDialogModel(s.Store(), s.State().profile).Rename(3, "Work"); }},
        {"import into the active profile, adjusted",
         {bound},
         {"profile", "import", "1", File("offgrid.xml")},
         [this](HostPageServices& s) { ui::ProfileActions(s).Import(1, File("offgrid.xml")); }},
        {"export",
         {bound},
         {"profile", "export", "2", File("out.xml")},
         [this](HostPageServices& s) { ui::ProfileActions(s).Export(2, File("out.xml")); }},
        {"factory reset",
         {bound, {"set", "dpi", "800,1600"}, {"lighting", "set", "breathing"}, {"profile", "switch", "2"}},
         {"reset", "--yes"},
         [](HostPageServices& s) { ui::RequestFactoryReset(s); }},
        {"lighting effect and level",
         {},
         {"lighting", "set", "breathing", "--brightness", "1"},
         [](HostPageServices& s) {
             // The page takes mode numbers where the CLI takes names: 2 stands for "breathing", as
             // the CLI's dump reports mode 2 after `lighting set breathing`.
             OnLightingPage(s, [](ui::LightingModel& m) {
                 m.ChooseMode(2);
                 m.SetBrightness(1);
             });
         }},
        {"lighting colour",
         {},
         {"lighting", "set", "steady", "--color", "#123456"},
         [](HostPageServices& s) {
             OnLightingPage(s, [](ui::LightingModel& m) {
                 m.ChooseMode(3);
                 // The three channels join into the same colour the CLI is given as "#123456".
                 m.ApplyColour(ui::JoinColour(0x12, 0x34, 0x56));
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every `cli` vector has at least two words, so indexing `[1]` below is in range; for the
        // reset case that word is "--yes".
        const Snapshot cli = ThroughCli(c.setup, c.cli);
        // Read before the page run, which exports to the same path and would overwrite the CLI's
        // file.
        const std::string cliFile = c.cli[1] == "export" ? ReadFileBytes(File("out.xml")) : "";
        const Snapshot page = ThroughPage(c.setup, c.page);
        ExpectSameWorld(cli, page);
        if (c.cli[1] == "export") {
            // Both front ends must write byte-identical export files, not just leave equal worlds.
            EXPECT_EQ(ReadFileBytes(File("out.xml")), cliFile);
        }
    }
}

}  // namespace
}  // namespace whisker::test
