// Feeds arbitrary bytes to the profile and macro imports as the content of an exchange
// file. One product database in a private temporary folder serves every input: each input
// runs inside a transaction the imports join, is checked while the rows are still there,
// and is rolled back, so that the next input starts from the same store.
//
// Checked after the imports: no macro event without its macro, the macros that came back
// are the ones added, the profile keeps its rows and is renamed only by an import that
// succeeded, only stored-worthy key rows of the mouse's buttons (never the primary one)
// exist, and nothing ended the outer transaction.

#include "exchange/ExchangeFile.h"
#include "exchange/MacroExchange.h"
#include "exchange/ProfileExchange.h"
#include "platform/Folders.h"
#include "platform/Utf8.h"
#include "storage/SettingsDatabase.h"

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using whisker::Macro;
using whisker::ProfileId;
using whisker::SettingsDatabase;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

int CountCallback(void* argument, int columns, char** values, char** /*names*/) {
    if (columns > 0 && values[0] != nullptr) {
        *static_cast<long*>(argument) = std::atol(values[0]);
    }
    return 0;
}

long Count(SettingsDatabase& store, const std::string& sql) {
    long value = -1;
    Require(store.Execute(sql.c_str(), CountCallback, &value) == 0);
    return value;
}

struct Counts {
    long profiles = 0;
    long config = 0;
    long lights = 0;
    long keys = 0;
    long macros = 0;
    long events = 0;

    static Counts Of(SettingsDatabase& store) {
        Counts c;
        c.profiles = Count(store, "SELECT count(*) FROM t_profile_data");
        c.config = Count(store, "SELECT count(*) FROM t_configdata");
        c.lights = Count(store, "SELECT count(*) FROM t_light_data");
        c.keys = Count(store, "SELECT count(*) FROM t_key_macro_data");
        c.macros = Count(store, "SELECT count(*) FROM t_macro_data");
        c.events = Count(store, "SELECT count(*) FROM t_macrorecord");
        return c;
    }
    bool operator==(const Counts& o) const {
        return profiles == o.profiles && config == o.config && lights == o.lights && keys == o.keys &&
               macros == o.macros && events == o.events;
    }
};

const char* const kProfileName = "Before";
const char* const kFileStem = "Imported \xC3\xA9";  // the profile's name after an import

struct World {
    std::string folder;
    std::string file;
    SettingsDatabase store;
    ProfileId profile = 0;
    Counts initial;

    World() {
        // Memory-backed where possible: the store's journal costs a disk far more.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/whisker-fuzz-exchange-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        folder = pattern;
        // Nothing of the user's own folders is touched.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            const std::string path = folder + "/" + name;
            Require(whisker::platform::CreateFolderTree(path));
            setenv(name, path.c_str(), 1);
        }
        Require(whisker::platform::CreateFolderTree(folder + "/data/db"));
        Require(store.OpenProductDatabase(folder + "/data/", "fuzz"));
        file = folder + "/XDG_DATA_HOME/" + kFileStem + ".xml";

        profile = store.AddProfile(kProfileName, "");
        Require(profile != 0);
        for (int mode = 0; mode < 4; ++mode) {
            whisker::LightSetting light;
            light.profile = profile;
            light.mode = mode;
            light.name = "mode";
            Require(store.AddLight(light) != 0);
        }
        whisker::KeyAssignment key;
        key.profile = profile;
        key.key_code = 1;
        key.macro_value = 7;
        Require(store.SetKeyAssignment(key) != 0);
        const int macro = store.AddMacro("kept");
        Require(macro != 0);
        whisker::MacroEvent event;
        event.macro_id = macro;
        event.value = 4;
        Require(store.AddMacroEvent(event) != 0);
        initial = Counts::Of(store);
    }
};

World& TheWorld() {
    static World* world = new World();  // left to the process's end, like the files
    return *world;
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr);
    Require(std::fwrite(data, 1, size, f) == size || size == 0);
    Require(std::fclose(f) == 0);
}

void RequireAdded(SettingsDatabase& store, const std::vector<Macro>& added) {
    for (const Macro& macro : added) {
        Require(macro.macro_id != 0);
        Macro stored;
        Require(store.GetMacro(macro.macro_id, stored));
        Require(stored.name == macro.name && stored.play_type == macro.play_type &&
                stored.play_times == macro.play_times && stored.delay_type == macro.delay_type &&
                stored.delay_time == macro.delay_time);
    }
}

// Whole characters of a valid name are dropped, never a part of one.
void CheckNameFromFileName(const std::string& bytes) {
    if (!whisker::platform::IsValidUtf8(bytes)) {
        return;
    }
    const std::string name = whisker::exchange::NameFromFileName(bytes);
    Require(whisker::platform::IsValidUtf8(name));
    const std::size_t slash = bytes.find_last_of('/');
    const std::string base = slash == std::string::npos ? bytes : bytes.substr(slash + 1);
    Require(base.compare(0, name.size(), name) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    World& world = TheWorld();
    SettingsDatabase& store = world.store;
    CheckNameFromFileName(std::string(reinterpret_cast<const char*>(data), size));
    WriteFile(world.file, data, size);

    Require(store.Execute("BEGIN") == 0);
    // A mouse of six buttons, with or without a lighting page.
    whisker::MouseDescription mouse;
    mouse.lightingPageShown = size % 2 == 0;
    for (int button = 0; button < 6; ++button) {
        whisker::KeyDescription key;
        key.key_value = button;
        mouse.keys.push_back(key);
    }
    const whisker::ProfileImportResult profile =
        whisker::ImportProfile(store, world.profile, mouse, world.file);
    const std::vector<Macro> single = whisker::ImportMacro(store, world.file);
    const std::vector<Macro> library = whisker::ImportMacroLibrary(store, world.file);
    Require(store.InTransaction());

    const Counts now = Counts::Of(store);
    Require(now.profiles == world.initial.profiles);
    Require(now.config == world.initial.config);
    Require(now.lights == world.initial.lights);
    Require(single.size() <= 1);
    Require(now.macros == world.initial.macros + static_cast<long>(single.size() + library.size()));
    RequireAdded(store, single);
    RequireAdded(store, library);
    Require(Count(store,
                  "SELECT count(*) FROM t_macrorecord WHERE macro_id NOT IN "
                  "(SELECT macro_id FROM t_macro_data)") == 0);
    Require(Count(store,
                  "SELECT count(*) FROM t_key_macro_data WHERE profile <> " + std::to_string(world.profile) +
                      " OR (macro_value = 0 AND macro_value2 = 0) OR key_code NOT BETWEEN 1 AND 5") == 0);
    const std::string name = store.ReadProfileName(world.profile);
    if (profile.imported) {
        Require(profile.storedName == kFileStem && name == kFileStem);
    } else {
        Require(name == kProfileName && now.keys == world.initial.keys);
    }

    Require(store.Execute("ROLLBACK") == 0);
    Require(!store.InTransaction());
    Require(Counts::Of(store) == world.initial);
    return 0;
}
