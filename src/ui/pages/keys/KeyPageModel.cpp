#include "ui/pages/keys/KeyPageModel.h"

#include "app/Language.h"
#include "app/TextTable.h"
#include "commands/ConversionTables.h"
#include "storage/SettingsDatabase.h"

namespace whisker::ui::keys {

namespace {

constexpr int kPlaceholderKeys = 6;

}  // namespace

void KeyPageModel::Reload() {
    description_ = services_.Description();
}

const KeyDescription* KeyPageModel::Find(int keyValue) const {
    for (const KeyDescription& key : description_.keys) {
        if (key.key_value == keyValue)
            return &key;
    }
    return nullptr;
}

std::vector<KeyPageModel::Key> KeyPageModel::Keys() {
    std::vector<Key> keys;
    if (description_.keys.empty()) {
        for (int i = 0; i < kPlaceholderKeys; ++i)
            keys.push_back({i, GetText(kTextPlaceholderKey) + " " + std::to_string(i + 1), {}});
        return keys;
    }
    for (const KeyDescription& key : description_.keys)
        keys.push_back({key.key_value, GetText(key.name), FunctionText(key.key_value)});
    return keys;
}

std::string KeyPageModel::KeyName(int keyValue) const {
    if (const KeyDescription* key = Find(keyValue))
        return GetText(key->name);
    return description_.keys.empty() ? GetText(kTextPlaceholderKey) + " " + std::to_string(keyValue + 1)
                                     : std::string();
}

std::string KeyPageModel::DefaultText(int keyValue) const {
    const KeyDescription* key = Find(keyValue);
    return key ? GetText(key->defaultText) : std::string();
}

std::string KeyPageModel::FunctionText(int keyValue) {
    SettingsDatabase* store = services_.Store();
    KeyAssignment row;
    if (store && store->GetKeyAssignment(Profile(), keyValue, row))
        return BindingText(row, CurrentLanguage());
    return DefaultText(keyValue);
}

KeyPageModel::Function KeyPageModel::FunctionOf(int keyValue) {
    Function function;
    SettingsDatabase* store = services_.Store();
    KeyAssignment row;
    if (store && store->GetKeyAssignment(Profile(), keyValue, row)) {
        function = {row.macro_type, row.macro_value, row.macro_value2, true};
    } else if (const KeyDescription* key = Find(keyValue)) {
        function = {key->funcType, key->funcValue, 0, false};
    }
    return function;
}

std::vector<KeyPageModel::MacroChoice> KeyPageModel::Macros() {
    std::vector<MacroChoice> choices;
    SettingsDatabase* store = services_.Store();
    if (store == nullptr)
        return choices;
    std::vector<Macro> macros;
    store->ListMacros(macros);
    const std::string custom = GetText(kTextCustomMacro);
    for (const Macro& macro : macros)
        choices.push_back(
            {macro.macro_id, macro.name, TranslateMacroName(macro.name, CurrentLanguage(), custom)});
    return choices;
}

bool KeyPageModel::CanSend(int virtualKey) {
    return commands::UsageOfKey(virtualKey) != 0;
}

bool KeyPageModel::GuardLocked(int keyValue) {
    if (!IsLocked(keyValue))
        return false;
    services_.Ask(kTextLockedTitle, kTextLockedMessage, AskButtons::kOk);
    return true;
}

KeyPageModel::Outcome KeyPageModel::Store(const KeyAssignment& assignment) {
    SettingsDatabase* store = services_.Store();
    if (store == nullptr || assignment.profile == 0)
        return Outcome::kNotStored;
    // Both values 0 would only delete the button's row: no function was chosen.
    if (assignment.macro_value == 0 && assignment.macro_value2 == 0)
        return Outcome::kNothing;
    // A refused row must not be followed by a job whose "saved" would claim otherwise.
    if (store->SetKeyAssignment(assignment) == 0)
        return Outcome::kNotStored;
    lastText_ = BindingText(assignment, CurrentLanguage());
    // A macro goes to the mouse before the key table that makes the button play it.
    const int macroKey = assignment.macro_type == kMacroFunction ? assignment.key_code : -1;
    services_.PostWrite(session::JobRequest::WriteKeys(macroKey));
    return Outcome::kStored;
}

KeyPageModel::Outcome KeyPageModel::Assign(int keyValue, FunctionType type, int value,
                                           const std::string& text, int value2) {
    if (GuardLocked(keyValue))
        return Outcome::kLocked;
    KeyAssignment row;
    row.profile = Profile();
    row.key_code = keyValue;
    row.macro_type = type;
    row.macro_value = value;
    row.macro_value2 = value2;
    row.macro_desc = text;
    return Store(row);
}

KeyPageModel::Outcome KeyPageModel::AssignDisabled(int keyValue) {
    return Assign(keyValue, kDisabled, 1, GetText(kTextDisabled));
}

KeyPageModel::Outcome KeyPageModel::AssignFire(int keyValue, const std::string& countText,
                                               const std::string& intervalText) {
    return Assign(keyValue, kFireKey, ClampFireInterval(intervalText), GetText(kTextFireKey),
                  ClampFireCount(countText));
}

KeyPageModel::Outcome KeyPageModel::AssignCombination(int keyValue, int virtualKey,
                                                      const std::string& keyName,
                                                      const input::Modifiers& modifiers) {
    if (GuardLocked(keyValue))
        return Outcome::kLocked;
    const int usage = commands::UsageOfKey(virtualKey);
    const input::ModifierText modifierText = input::ComposeModifiers(modifiers);
    if (usage == 0 && modifierText.mask == 0)
        return Outcome::kNothing;
    KeyAssignment row;
    row.profile = Profile();
    row.key_code = keyValue;
    row.macro_type = kKeyCombination;
    row.macro_value = usage;
    row.macro_value2 = modifierText.mask;
    // The text names the key that is stored, never one the mouse cannot send.
    row.macro_desc = input::CombinationText(modifierText.text, usage != 0 ? keyName : std::string());
    return Store(row);
}

KeyPageModel::Outcome KeyPageModel::ResetKey(int keyValue) {
    if (services_.Ask(kTextResetTitle, kTextResetMessage, AskButtons::kOkCancel) != kAnswerAccepted)
        return Outcome::kCancelled;
    SettingsDatabase* store = services_.Store();
    if (store == nullptr || Profile() == 0)
        return Outcome::kNotStored;
    KeyAssignment row;
    row.profile = Profile();
    row.key_code = keyValue;
    row.macro_type = kMouseFunction;
    store->SetKeyAssignment(row);  // both values 0: the row goes
    KeyAssignment left;
    if (store->GetKeyAssignment(row.profile, keyValue, left))
        return Outcome::kNotStored;
    lastText_ = DefaultText(keyValue);
    services_.PostWrite(session::JobRequest::WriteKeys(-1));
    return Outcome::kStored;
}

KeyPageModel::Outcome KeyPageModel::ResetAll() {
    if (services_.Ask(kTextResetTitle, kTextResetMessage, AskButtons::kOkCancel) != kAnswerAccepted)
        return Outcome::kCancelled;
    SettingsDatabase* store = services_.Store();
    if (store == nullptr || Profile() == 0 || !store->DeleteKeyAssignments(Profile()))
        return Outcome::kNotStored;
    lastText_.clear();
    services_.PostWrite(session::JobRequest::WriteKeys(-1));
    return Outcome::kStored;
}

}  // namespace whisker::ui::keys
