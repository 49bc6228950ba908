// The macro and button actions, each once through whiskerctl and once through the window's
// page model (the macro page, the key page), with the store (macros, events, the bindings
// of every profile, what the mouse is owed) and the mouse compared afterwards.
#include <functional>
#include <string>
#include <vector>

#include "ActionParityFixture.h"
#include "app/TextTable.h"
#include "ui/pages/keys/KeyPageModel.h"
#include "ui/pages/macro/MacroModel.h"

namespace whisker::test {
namespace {

using MacroActionsTest = ActionParityFixture;
using ui::keys::KeyPageModel;
using ui::macro::MacroModel;

// A macro bound in the active profile (button 3) and in another one (button 4), and a
// second macro bound in the active profile (button 5).
const std::vector<std::vector<std::string>> kBoundMacros = {
    {"macro", "create", "Greet", "--events", "h down, 20ms, h up"},
    {"macro", "create", "Other", "--events", "a down, 10ms, a up"},
    {"button", "set", "3", "macro", "Greet"},
    {"button", "set", "5", "macro", "Other"},
    {"profile", "switch", "2"},
    {"button", "set", "4", "macro", "Greet"},
    {"profile", "switch", "1"},
};

// The macro page with its library read and the macro called `name` selected.
void SelectMacro(MacroModel& model, const std::string& name) {
    model.Load();
    for (std::size_t i = 0; i < model.Items().size(); ++i) {
        if (model.Items()[i].name == name)
            model.Select(static_cast<int>(i));
    }
    ASSERT_EQ(model.Items()[model.SelectedIndex()].name, name);
}

int IndexOf(const MacroModel& model, const std::string& name) {
    for (std::size_t i = 0; i < model.Items().size(); ++i) {
        if (model.Items()[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// The rows of t_key_macro_data in a snapshot's store, as text.
std::string Bindings(const nlohmann::json& store) {
    std::string rows;
    for (const auto& [database, tables] : store.items()) {
        if (tables.contains("t_key_macro_data"))
            rows += tables["t_key_macro_data"].dump();
    }
    return rows;
}

TEST_F(MacroActionsTest, MacroActions) {
    struct Case {
        const char* what;
        std::vector<std::string> cli;
        std::function<void(HostPageServices&)> page;
    };
    const Case cases[] = {
        // Its buttons get their factory function back in every profile, and the mouse the
        // active profile's key table without it.
        {"delete a bound macro",
         {"macro", "delete", "Greet"},
         [](HostPageServices& services) {
             MacroModel model(services);
             SelectMacro(model, "Greet");
             EXPECT_EQ(model.DeleteSelected(), MacroModel::Deleted::kDeleted);
         }},
        // Every button that plays it shows the new name, in every profile.
        {"rename a bound macro",
         {"macro", "rename", "Greet", "Hello"},
         [](HostPageServices& services) {
             MacroModel model(services);
             model.Load();
             EXPECT_TRUE(model.Rename(IndexOf(model, "Greet"), "Hello"));
         }},
        // A name another macro has is numbered, and its buttons show that.
        {"rename a bound macro to a taken name",
         {"macro", "rename", "Other", "Greet"},
         [](HostPageServices& services) {
             MacroModel model(services);
             model.Load();
             EXPECT_TRUE(model.Rename(IndexOf(model, "Other"), "Greet"));
             EXPECT_EQ(IndexOf(model, "Greet (2)"), 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot cli = ThroughCli(kBoundMacros, c.cli);
        EXPECT_EQ(cli.exit_code, 0) << cli.err;
        const Snapshot page = ThroughPage(kBoundMacros, c.page);
        ExpectSameWorld(cli, page);
    }
}

// A name the library has already gets " (2)" from either front end, whether the macro is
// new (the page numbers new macros by count, so "Custom 2" comes round again) or imported.
TEST_F(MacroActionsTest, ATakenNameIsNumberedAlikeInBothFrontEnds) {
    ScopedTempDir folder;
    const std::string file = folder.Path() + "/custom.xml";
    const std::vector<std::vector<std::string>> setup = {
        {"macro", "create", "Custom 2", "--events", "h down, 20ms, h up"},
        {"macro", "export", file, "--macro", "Custom 2"},
    };
    struct Case {
        const char* what;
        std::vector<std::string> cli;
        std::function<void(MacroModel&)> page;
    };
    const Case cases[] = {
        {"a new macro", {"macro", "create", "Custom 2"}, [](MacroModel& model) { EXPECT_TRUE(model.Add()); }},
        {"an imported one",
         {"macro", "import", file},
         [&file](MacroModel& model) { EXPECT_TRUE(model.Import(file, false)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot cli = ThroughCli(setup, c.cli);
        EXPECT_EQ(cli.exit_code, 0) << cli.err;
        const Snapshot page = ThroughPage(setup, [&c](HostPageServices& services) {
            MacroModel model(services);
            model.Load();
            c.page(model);
            ASSERT_EQ(model.Items().size(), 2u);
            EXPECT_EQ(model.Items()[1].name, "Custom 2 (2)");
        });
        // The page saves imported events again once brought into its ranges: new row ids.
        ExpectSameWorld(cli, page, {"t_macrorecord.record_id"});
    }
}

// What the delete leaves: no button names the macro in any profile.
TEST_F(MacroActionsTest, DeletingABoundMacroLeavesNoButtonNamingIt) {
    const Snapshot cli = ThroughCli(kBoundMacros, {"macro", "delete", "Greet"});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    EXPECT_EQ(Bindings(cli.store).find("Greet"), std::string::npos) << Bindings(cli.store);
    EXPECT_NE(Bindings(cli.store).find("Other"), std::string::npos) << Bindings(cli.store);
}

// The id of the macro called `name`, as the key page's macro menu offers it.
int MacroId(KeyPageModel& model, const std::string& name) {
    for (const KeyPageModel::MacroChoice& macro : model.Macros()) {
        if (macro.name == name)
            return macro.id;
    }
    return 0;
}

TEST_F(MacroActionsTest, ButtonActions) {
    using Outcome = KeyPageModel::Outcome;
    struct Case {
        const char* what;
        std::vector<std::string> cli;
        std::function<Outcome(KeyPageModel&)> page;
    };
    const Case cases[] = {
        {"bind a mouse function",
         {"button", "set", "3", "middle"},
         [](KeyPageModel& model) { return model.Assign(3, kMouseFunction, 2, GetText(108)); }},
        {"bind a macro",
         {"button", "set", "4", "macro", "Other"},
         [](KeyPageModel& model) {
             return model.Assign(4, kMacroFunction, MacroId(model, "Other"), "Other");
         }},
        {"disable",
         {"button", "set", "2", "disable"},
         [](KeyPageModel& model) { return model.AssignDisabled(2); }},
        {"fire",
         {"button", "set", "2", "fire", "3", "40"},
         [](KeyPageModel& model) { return model.AssignFire(2, "3", "40"); }},
        {"reset a button", {"button", "reset", "3"}, [](KeyPageModel& model) { return model.ResetKey(3); }},
        {"reset every button", {"button", "reset-all"}, [](KeyPageModel& model) { return model.ResetAll(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Snapshot cli = ThroughCli(kBoundMacros, c.cli);
        EXPECT_EQ(cli.exit_code, 0) << cli.err;
        const Snapshot page = ThroughPage(kBoundMacros, [&c](HostPageServices& services) {
            KeyPageModel model(services);
            model.Reload();
            EXPECT_EQ(c.page(model), Outcome::kStored);
        });
        ExpectSameWorld(cli, page);
    }
}

}  // namespace
}  // namespace whisker::test
