#include "ui/pages/profile/ProfileModel.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <map>

#include "descriptions/ConfigKeys.h"
#include "descriptions/XmlDocument.h"
#include "exchange/ExchangeFile.h"
#include "exchange/ProfileExchange.h"
#include "platform/Folders.h"
#include "settings/ConfigKeyRules.h"
#include "settings/SettingsModel.h"
#include "storage/LightingDefaults.h"
#include "storage/ProfileNames.h"
#include "storage/SQLiteAutoTransaction.h"
#include "storage/SettingsDatabase.h"
#include "ui/pages/settings/SettingsTexts.h"

namespace whisker::ui {

namespace texts = settings_texts;

namespace {

// The configuration keys a profile file sets, the stage count first: the rules of the
// others depend on it. dpi_flag is not among them: it is given the count that was kept.
std::vector<std::string> ImportedKeys() {
    std::vector<std::string> keys = {config::kDpiCount, config::kDpiIndex};
    for (int stage = 0; stage < settings::kStageSlots; ++stage) {
        keys.push_back(config::StageKey(stage, config::kStageValue));
        keys.push_back(config::StageKey(stage, config::kStageRgb));
    }
    for (const char* key : kProfileMouseSettings) {
        keys.emplace_back(key);
    }
    return keys;
}

bool IsBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// The number a stored text starts with, as the store's readers see it (leading blanks,
// a sign, digits), but at 64 bits and saturated instead of wrapped; nothing when the
// text does not start with a number.
std::optional<int64_t> LeadingInteger(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
        return std::nullopt;
    constexpr int64_t kLimit = std::numeric_limits<int64_t>::max();
    int64_t value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        const int digit = text[i] - '0';
        value = value > (kLimit - digit) / 10 ? kLimit : value * 10 + digit;
    }
    return negative ? -value : value;
}

// A value brought into a key's rule; nothing when the rule has no place for it (a code
// that no choice has), and the key keeps what it held before the import.
std::optional<int64_t> WithinRule(const settings::KeyRule& rule, int64_t value, int sensorCode) {
    switch (rule.kind) {
        case settings::KeyRuleKind::kRange: {
            const settings::ValueRange& r = rule.range;
            const int64_t clamped = std::clamp(value, r.min, r.max);
            return r.step > 1 ? r.min + (clamped - r.min) / r.step * r.step : clamped;
        }
        case settings::KeyRuleKind::kCodes:
            if (std::find(rule.codes.begin(), rule.codes.end(), value) != rule.codes.end())
                return value;
            return std::nullopt;
        case settings::KeyRuleKind::kStageDpi: {
            const std::optional<int> dpi =
                settings::DpiForStage(sensorCode, std::clamp(value, rule.range.min, rule.range.max));
            return dpi ? std::optional<int64_t>(*dpi) : std::nullopt;
        }
    }
    return std::nullopt;
}

using StoredValues = std::map<std::string, std::string>;

StoredValues ReadValues(SettingsDatabase& store, ProfileId profile, const std::vector<std::string>& keys) {
    StoredValues values;
    for (const std::string& key : keys) {
        std::string value;
        if (store.GetConfigValue(profile, key, value))
            values[key] = value;
    }
    return values;
}

// Every imported configuration value within the range of its setting; a value without a
// place in it (no number, an unknown code) is given back what the profile held before.
void KeepConfigurationInRange(SettingsDatabase& store, ProfileId profile, const StoredValues& before,
                              const session::DeviceState& device) {
    settings::DeviceFacts facts;
    facts.sensor_code = device.sensor_code;
    facts.report_rate_count = device.report_rate_count;
    for (const std::string& key : ImportedKeys()) {
        std::string now;
        if (!store.GetConfigValue(profile, key, now))
            continue;
        std::optional<int64_t> value = LeadingInteger(now);
        if (value)
            value = WithinRule(settings::RuleOfKey(key, facts), *value, facts.sensor_code);
        std::string kept;
        if (value) {
            kept = std::to_string(*value);
        } else {
            const auto old = before.find(key);
            kept = old != before.end() ? old->second : "0";
        }
        if (kept != now)
            store.SetConfigValue(profile, key, kept);
        if (key == config::kDpiCount) {
            facts.stage_count = static_cast<int>(LeadingInteger(kept).value_or(1));
            store.SetConfigValue(profile, config::kDpiFlag, kept);
        }
    }
}

void KeepLightingInRange(SettingsDatabase& store, ProfileId profile, std::optional<int> activeBefore) {
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    bool anyActive = false;
    for (LightSetting light : lights) {
        anyActive = anyActive || light.status == 1;
        const LightSetting read = light;
        light.brightness = std::clamp(light.brightness, 0, kLightLevelMax);
        light.speed = std::clamp(light.speed, 0, kLightLevelMax);
        bool changed = light.brightness != read.brightness || light.speed != read.speed;
        for (int& colour : light.color_value) {
            const int clamped = std::clamp(colour, 0, static_cast<int>(settings::kHighestRgb));
            changed = changed || clamped != colour;
            colour = clamped;
        }
        if (changed)
            store.UpdateLight(light.mode, light);
    }
    // A lighting mode the profile has no row for leaves it without an active effect: the
    // one it had stays.
    if (!anyActive && activeBefore)
        store.SetActiveLightMode(profile, *activeBefore);
}

std::optional<int> ActiveLightMode(SettingsDatabase& store, ProfileId profile) {
    std::vector<LightSetting> lights;
    store.ListLights(profile, lights);
    for (const LightSetting& light : lights) {
        if (light.status == 1)
            return light.mode;
    }
    return std::nullopt;
}

// The profile's new name: the file's name without ".xml" (in any case); the old name
// when nothing would be left.
std::string NameOfFile(const std::string& path, const std::string& oldName) {
    const std::size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() >= 4) {
        std::string extension = name.substr(name.size() - 4);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".xml")
            name.erase(name.size() - 4);
    }
    return IsBlank(name) ? oldName : name;
}

// A profile file the import can read as a whole: the sections are looked for in the
// order the import reads them, so a section it would not see counts as missing.
ImportProblem CheckProfileFile(const std::string& path, bool lighting) {
    XmlDocument doc;
    if (!exchange::OpenExchangeFile(doc, path, "profile") || !doc.FindNext("profileinfo") ||
        !doc.EnterElement())
        return ImportProblem::kNotAProfile;
    if (!doc.FindNext("keyitems"))
        return ImportProblem::kMissingSections;
    if (lighting)
        doc.FindNext("Lightitems");  // optional: a product without lighting writes none
    if (!doc.FindNext("Mouse_DPI") || !doc.FindNext("Mouse"))
        return ImportProblem::kMissingSections;
    return ImportProblem::kNone;
}

}  // namespace

ProfileDialogModel::ProfileDialogModel(SettingsDatabase* store, ProfileId active)
    : store_(store), active_(active) {
    if (store_ == nullptr)
        return;
    std::vector<ProfileRecord> profiles;
    store_->ListProfiles(profiles);
    const std::string word = ProfileWord();
    for (const ProfileRecord& p : profiles)
        items_.push_back({p.profile, DisplayProfileName(p.name, word)});
}

int ProfileDialogModel::IndexOf(ProfileId profile) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].profile == profile)
            return static_cast<int>(i);
    }
    return -1;
}

bool ProfileDialogModel::Rename(ProfileId profile, const std::string& text) {
    const int index = IndexOf(profile);
    if (index < 0 || store_ == nullptr || IsBlank(text))
        return false;
    ProfileItem& item = items_[static_cast<std::size_t>(index)];
    // Ending an edit without typing keeps a name that follows the language as it was.
    if (text == item.shown || !store_->RenameProfile(profile, text))
        return false;
    item.shown = text;
    renamed_ = profile;
    return true;
}

std::vector<ProfileMessage> ProfileDialogModel::AfterRename(ProfileMessage last) const {
    std::vector<ProfileMessage> messages;
    if (renamed_)
        messages.push_back({kProfileSelect, *renamed_});
    messages.push_back(last);
    return messages;
}

std::vector<ProfileMessage> ProfileDialogModel::Choose(ProfileId profile) const {
    return {{kProfileSelect, profile}};
}

std::vector<ProfileMessage> ProfileDialogModel::Import(ProfileId profile) const {
    return AfterRename({kProfileImport, profile});
}

std::vector<ProfileMessage> ProfileDialogModel::Export(ProfileId profile) const {
    return AfterRename({kProfileExport, profile});
}

std::vector<ProfileMessage> ProfileDialogModel::Dismiss() const {
    if (!renamed_)
        return {};
    return {{kProfileSelect, *renamed_}};
}

std::string ProfileFileName(const std::string& shownName) {
    return platform::SafeFileName(shownName) + ".xml";
}

void ProfileActions::Select(ProfileId profile) {
    services_.PostWrite(session::JobRequest::SwitchProfile(profile));
}

ImportProblem ProfileActions::Import(ProfileId profile, const std::string& path) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return ImportProblem::kNoStore;
    const MouseDescription mouse = services_.Description();
    const bool lighting = mouse.lightingPageShown;
    const ImportProblem problem = CheckProfileFile(path, lighting);
    if (problem != ImportProblem::kNone)
        return problem;
    const session::DeviceState device = services_.State();
    {
        StoreLock lock(*store);
        if (lighting) {
            // Every mode of the file finds its row, whether or not the profile was shown.
            SeedProfileLights(*store, profile, services_.Description());
        }
        const std::vector<std::string> keys = ImportedKeys();
        const StoredValues before = ReadValues(*store, profile, keys);
        const std::string oldName = store->ReadProfileName(profile);
        const std::optional<int> activeLight = ActiveLightMode(*store, profile);
        // One transaction around the whole change: the exchange file's own joins it.
        SQLiteAutoTransaction transaction(store);
        if (!transaction.IsActive())
            return ImportProblem::kStoreFailed;
        const ProfileImportResult imported = ImportProfile(*store, profile, mouse, path);
        if (!imported.imported) {
            store->Execute("ROLLBACK");
            return imported.problem.empty() ? ImportProblem::kNotAProfile : ImportProblem::kRefused;
        }
        KeepConfigurationInRange(*store, profile, before, device);
        if (lighting)
            KeepLightingInRange(*store, profile, activeLight);
        store->RenameProfile(profile, NameOfFile(path, oldName));
        if (!transaction.End())
            return ImportProblem::kStoreFailed;
    }
    // The imported profile is the one the user works on now; the mouse gets all of it.
    Select(profile);
    return ImportProblem::kNone;
}

int ProfileActions::ProblemText(ImportProblem problem) {
    switch (problem) {
        case ImportProblem::kNone:
            return 0;
        case ImportProblem::kNotAProfile:
            return texts::kNotAProfileFile;
        case ImportProblem::kMissingSections:
            return texts::kProfileSectionsMissing;
        case ImportProblem::kRefused:
        case ImportProblem::kNoStore:
        case ImportProblem::kStoreFailed:
            break;
    }
    return texts::kProfileNotImported;
}

bool ProfileActions::Export(ProfileId profile, const std::string& path) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return false;
    const bool lighting = services_.Description().lightingPageShown;
    if (lighting)
        SeedProfileLights(*store, profile, services_.Description());  // the file carries every mode
    return ExportProfile(*store, profile, lighting, path);
}

std::string ProfileActions::ShownName(ProfileId profile) {
    SettingsDatabase* store = services_.Store();
    return store == nullptr ? std::string()
                            : DisplayProfileName(store->ReadProfileName(profile), ProfileWord());
}

}  // namespace whisker::ui
