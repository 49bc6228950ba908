#pragma once

#include <string>
#include <vector>

#include "actions/ButtonActions.h"
#include "descriptions/MouseDescription.h"
#include "ui/input/KeyRules.h"
#include "ui/pages/common/PageServices.h"
#include "ui/pages/keys/KeyFunctions.h"

// The rules of the key page, without a window: which buttons the mouse has and what each
// does in the active profile, and what binding a button stores. Every change is stored
// first; only a stored change posts the key-table job (whose result the saving notice
// shows). The primary button (key value 0) is locked: no function can be bound to it, so
// the mouse always keeps a working click.
namespace whisker::ui::keys {

class KeyPageModel {
public:
    explicit KeyPageModel(PageServices& services) : services_(services) {}

    // What became of an action.
    enum class Outcome {
        kStored,     // stored, and the key-table job posted
        kLocked,     // the primary button: the lock message was shown, nothing changed
        kCancelled,  // the user declined the question
        kNothing,    // nothing to store (no function chosen: a combination without key or modifier)
        kNotStored,  // the store refused it (or no product is open); nothing posted
    };

    // A button of the mouse and the text of what it does now.
    struct Key {
        int keyValue = 0;
        std::string name;
        std::string function;
    };

    // Reads the open product's description again (a product opened, a language change).
    void Reload();
    const MouseDescription& Description() const { return description_; }

    // The buttons in description order with their current functions; six placeholder
    // buttons ("Key 1" ...) while no description names any.
    std::vector<Key> Keys();
    std::string KeyName(int keyValue) const;
    // The factory function's text, from the description.
    std::string DefaultText(int keyValue) const;
    // What the key list shows for the button: its stored binding, else its default.
    std::string FunctionText(int keyValue);

    // The function the editor shows for a button: its stored row, else the factory
    // function the description gives (type 0 when it gives none).
    struct Function {
        int type = 0;
        int value = 0;
        int value2 = 0;
        bool stored = false;
    };
    Function FunctionOf(int keyValue);

    // What a function menu of the editor shows for a button. Only the menu of the button's
    // function shows a value (and is highlighted); every other menu selects nothing and
    // says that nothing of its own is chosen, so that no menu suggests a function the
    // button does not have.
    struct MenuShown {
        bool active = false;    // the menu's family is the button's function
        int value = 0;          // the item to select, by its data; 0: none
        std::string emptyText;  // what the menu says while none of its items is selected
    };
    MenuShown ShownInMenu(int keyValue, FunctionType menuType);

    // The macros a button can play, by id, with the names shown for them.
    struct MacroChoice {
        int id = 0;
        std::string name;  // as stored
        std::string shown;
    };
    std::vector<MacroChoice> Macros();

    static bool IsLocked(int keyValue) { return keyValue == 0; }
    // Whether the mouse can send a key (it has a HID usage); a combination takes no other.
    static bool CanSend(int virtualKey);
    // Shows the lock message when `keyValue` is the locked button; true then.
    bool GuardLocked(int keyValue);

    // A function of a menu (mouse, multimedia, macro, system, DPI, special), with the text
    // the menu showed for it (and the function's second number, the fire key's count).
    Outcome Assign(int keyValue, FunctionType type, int value, const std::string& text, int value2 = 0);
    Outcome AssignDisabled(int keyValue);
    // The fire panel's OK: its two fields as typed; the numbers stored are clamped here,
    // whatever the fields showed.
    Outcome AssignFire(int keyValue, const std::string& countText, const std::string& intervalText);
    // The combination panel's OK: the captured key (virtual-key code 0 when none) and the
    // toggled modifiers. A key the mouse cannot send counts as none.
    Outcome AssignCombination(int keyValue, int virtualKey, const std::string& keyName,
                              const input::Modifiers& modifiers);
    // Back to the factory function, after the user confirms.
    Outcome ResetKey(int keyValue);
    Outcome ResetAll();

    // The text shown for a binding stored by the last successful action.
    const std::string& LastText() const { return lastText_; }

private:
    // Stores `function` for the button and posts the key table (the action's rules).
    Outcome Bind(int keyValue, const actions::ButtonFunction& function);
    // Runs `action` on the open store and the active profile, its jobs posted as the
    // window's writes. Only with a store.
    template <typename Action>
    actions::ActionResult Act(Action action) {
        PostingJobSender sender(services_);
        return TellUnsentFailure(
            services_, action(actions::ActionContext{*services_.Store(), Profile(), description_, sender}));
    }
    ProfileId Profile() const { return services_.State().profile; }
    // Whether the menu of `type` has an item for `value`.
    bool MenuOffers(FunctionType type, int value);
    const KeyDescription* Find(int keyValue) const;

    PageServices& services_;
    MouseDescription description_;
    std::string lastText_;
};

}  // namespace whisker::ui::keys
