/*
 * Holds the rules behind the key assignment page. It reads the device description from the page
 * services and the stored bindings and macros from the settings database, and turns them into the
 * texts and menu states the page shows. Every assignment passes GuardLocked and then Bind, which
 * runs a button action through Act and reads the stored row back to set lastText_. Both resets ask
 * for confirmation first. Each call returns an Outcome that tells the page whether anything was
 * stored.
 */
#include "ui/pages/keys/KeyPageModel.h"

#include <algorithm>

#include "actions/ButtonActions.h"
#include "app/Language.h"
#include "app/TextTable.h"
#include "commands/ButtonFunctions.h"
#include "commands/ConversionTables.h"
#include "storage/SettingsDatabase.h"

namespace whisker::ui::keys {

namespace {

// Buttons listed when the description names none: key values 0 to 5, named with numbers 1 to 6.
constexpr int kPlaceholderKeys = 6;

}  // namespace

void KeyPageModel::Reload() {
    // The page calls this before reading keys so that the description matches the current device.
    description_ = services_.Description();
}

const KeyDescription* KeyPageModel::Find(int keyValue) const {
    // Linear search; returns the first button with that key value, or null if there is none.
    for (const KeyDescription& key : description_.keys) {
        if (key.key_value == keyValue)
            return &key;
    }
    return nullptr;
}

std::vector<KeyPageModel::Key> KeyPageModel::Keys() {
    std::vector<Key> keys;
    // Without described buttons, six rows with empty function texts; key value 0 gets the
    // placeholder text followed by " 1".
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
    // Matches Keys: placeholder key value v is numbered v + 1; a value not described on a device
    // that has buttons gets no name.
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
    // A stored row wins; without a store or a row, the description's default text is used.
    if (store && store->GetKeyAssignment(Profile(), keyValue, row))
        return BindingText(row, CurrentLanguage());
    return DefaultText(keyValue);
}

KeyPageModel::Function KeyPageModel::FunctionOf(int keyValue) {
    Function function;
    SettingsDatabase* store = services_.Store();
    KeyAssignment row;
    if (store && store->GetKeyAssignment(Profile(), keyValue, row)) {
        // The last field is true only for a stored row; with neither a row nor a described button
        // the Function stays default-constructed.
        function = {row.macro_type, row.macro_value, row.macro_value2, true};
    } else if (const KeyDescription* key = Find(keyValue)) {
        function = {key->funcType, key->funcValue, 0, false};
    }
    return function;
}

KeyPageModel::MenuShown KeyPageModel::ShownInMenu(int keyValue, FunctionType menuType) {
    MenuShown shown;
    shown.emptyText = GetText(kTextNotUsed);
    const Function function = FunctionOf(keyValue);
    // Any other family leaves the menu inactive, with the "not used" hint and value 0.
    if (function.type != menuType)
        return shown;
    shown.active = true;
    if (MenuOffers(menuType, function.value)) {
        shown.value = function.value;
    } else {
        // A function of the family that the menu does not offer (a wheel function from an
        // imported profile, a macro deleted since): named as the key list names it.
        shown.emptyText = FunctionText(keyValue);
    }
    return shown;
}

bool KeyPageModel::MenuOffers(FunctionType type, int value) {
    if (type == kMacroFunction) {
        // The macro list is read from the store on each call.
        const std::vector<MacroChoice> macros = Macros();
        return std::any_of(macros.begin(), macros.end(),
                           [value](const MacroChoice& m) { return m.id == value; });
    }
    const FunctionMenu* menu = MenuOfType(type);
    return menu != nullptr && std::any_of(menu->entries.begin(), menu->entries.end(),
                                          [value](const MenuEntry& entry) { return entry.value == value; });
}

std::vector<KeyPageModel::MacroChoice> KeyPageModel::Macros() {
    std::vector<MacroChoice> choices;
    SettingsDatabase* store = services_.Store();
    // No store gives no choices, which disables the macro menu.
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
    // A key the mouse can send has a nonzero usage.
    return commands::UsageOfKey(virtualKey) != 0;
}

bool KeyPageModel::GuardLocked(int keyValue) {
    if (!IsLocked(keyValue))
        return false;
    // The message is shown here, so callers only have to stop when this returns true.
    services_.Ask(kTextLockedTitle, kTextLockedMessage, AskButtons::kOk);
    return true;
}

KeyPageModel::Outcome KeyPageModel::Bind(int keyValue, const actions::ButtonFunction& function) {
    // Profile 0 counts as no profile to store into.
    if (services_.Store() == nullptr || Profile() == 0)
        return Outcome::kNotStored;
    // Both values 0 would only delete the button's row: no function was chosen.
    if (function.value == 0 && function.value2 == 0)
        return Outcome::kNothing;
    // A refused row is not followed by a job whose "saved" would claim otherwise.
    const actions::ActionResult result =
        Act([&](const actions::ActionContext& ctx) { return actions::BindButton(ctx, keyValue, function); });
    if (!result.stored)
        return Outcome::kNotStored;
    KeyAssignment stored;
    // If the read-back fails, lastText_ keeps its previous value.
    if (services_.Store()->GetKeyAssignment(Profile(), keyValue, stored))
        lastText_ = BindingText(stored, CurrentLanguage());
    return Outcome::kStored;
}

KeyPageModel::Outcome KeyPageModel::Assign(int keyValue, FunctionType type, int value,
                                           const std::string& text, int value2) {
    if (GuardLocked(keyValue))
        return Outcome::kLocked;
    return Bind(keyValue, {type, value, value2, text});
}

KeyPageModel::Outcome KeyPageModel::AssignDisabled(int keyValue) {
    // Value 1 keeps Bind from treating the choice as empty.
    return Assign(keyValue, kDisabled, 1, GetText(kTextDisabled));
}

KeyPageModel::Outcome KeyPageModel::AssignFire(int keyValue, const std::string& countText,
                                               const std::string& intervalText) {
    // The interval goes in value and the count in value2, the order in which FunctionOf and the
    // page read them back.
    return Assign(keyValue, kFireKey, ClampFireInterval(intervalText), GetText(kTextFireKey),
                  ClampFireCount(countText));
}

KeyPageModel::Outcome KeyPageModel::AssignCombination(int keyValue, int virtualKey,
                                                      const std::string& keyName,
                                                      const input::Modifiers& modifiers) {
    if (GuardLocked(keyValue))
        return Outcome::kLocked;
    const int usage = commands::UsageOfKey(virtualKey);
    const int mask = input::ModifierMask(modifiers);
    // E.g. an unsendable key with Ctrl checked gives usage 0 and a nonzero mask, stored as the
    // modifier alone with no key named; no key and no modifiers stores nothing.
    if (usage == 0 && mask == 0)
        return Outcome::kNothing;
    // The text names the key that is stored, never one the mouse cannot send; it is spelt
    // as the command line spells it.
    const std::string text = commands::KeyCombinationText(mask, usage != 0 ? keyName : std::string());
    return Bind(keyValue, {kKeyCombination, usage, mask, text});
}

KeyPageModel::Outcome KeyPageModel::ResetKey(int keyValue) {
    // The question comes before any check, so cancelling never touches the store.
    if (services_.Ask(kTextResetTitle, kTextResetMessage, AskButtons::kOkCancel) != kAnswerAccepted)
        return Outcome::kCancelled;
    if (services_.Store() == nullptr)
        return Outcome::kNotStored;
    const actions::ActionResult result =
        Act([keyValue](const actions::ActionContext& ctx) { return actions::ResetButton(ctx, keyValue); });
    if (!result.stored)
        return Outcome::kNotStored;
    // After a reset the button shows its described default.
    lastText_ = DefaultText(keyValue);
    return Outcome::kStored;
}

KeyPageModel::Outcome KeyPageModel::ResetAll() {
    if (services_.Ask(kTextResetTitle, kTextResetMessage, AskButtons::kOkCancel) != kAnswerAccepted)
        return Outcome::kCancelled;
    if (services_.Store() == nullptr)
        return Outcome::kNotStored;
    const actions::ActionResult result = Act(&actions::ResetAllButtons);
    if (!result.stored)
        return Outcome::kNotStored;
    // Cleared because no single button's text applies; the page re-reads every label instead.
    lastText_.clear();
    return Outcome::kStored;
}

}  // namespace whisker::ui::keys
