/*
 * Builds and drives the key assignment page: a list and a mouse picture that both select a button,
 * and a function editor created in a separate layout beside them. Build creates every control
 * once; Load, run on the first show or when the device type changes, fills the list, the picture
 * markers and the menus, then selects the first button. OnNotify turns clicks into KeyPageModel
 * calls and hands each Outcome to AfterChange, which relabels the button and redraws the editor
 * from what is stored. The handlers share selectedKey_ (a key value, not a row number) and the
 * captured key.
 */
#include "ui/pages/keys/KeyPage.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <functional>
#include <tuple>
#include <utility>

#include "app/TextTable.h"
#include "session/SessionEvents.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/SelectorControls.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

using keys::KeyPageModel;
using Outcome = KeyPageModel::Outcome;

// The menus of the editor in page order, each with the caption before it.
struct MenuPlace {
    // Each caption id is one below its menu's id, matching the header's pairs; both must lie in
    // kIds for CreateInEditor to make them.
    int caption;
    int menu;
    // The function family the menu lists; RefreshEditor and OnNotify pass it to the model to learn
    // what to show and what to store.
    keys::FunctionType type;
};
// Page order is also layout order: Build stacks the rows from the top in this order, and
// RefreshTexts takes each caption from the catalogue entry of the same type.
constexpr MenuPlace kMenus[] = {
    {72, KeyPage::kIdMouseMenu, keys::kMouseFunction}, {74, KeyPage::kIdMultimediaMenu, keys::kMultimedia},
    {76, KeyPage::kIdMacroMenu, keys::kMacroFunction}, {78, KeyPage::kIdSystemMenu, keys::kSystemFunction},
    {80, KeyPage::kIdDpiMenu, keys::kDpiFunction},     {82, KeyPage::kIdSpecialMenu, keys::kSpecialFunction},
};
// Parallel to kComboToggleTexts: the toggle at index i gets the title at index i, and Build places
// each one 78 units right of the previous one.
constexpr int kComboToggles[] = {KeyPage::kIdComboCtrl, KeyPage::kIdComboWin, KeyPage::kIdComboAlt,
                                 KeyPage::kIdComboShift};
constexpr const char* kComboToggleTexts[] = {"Ctrl", "Win", "Alt", "Shift"};

// The ids kIdComboBack through kIdComboOk, shown and hidden together; both panels occupy the same
// rectangle, so HidePanels clears one before the other opens.
constexpr int kCombinationPanel[] = {90, 91, 92, 93, 94, 95, 96, 97, 98};
// The ids kIdFireBack through kIdFireClose, shown and hidden together.
constexpr int kFirePanel[] = {99, 100, 101, 102, 103, 104, 105, 106, 107};

// What the fire panel offers for a button that has no fire binding yet: the mouse's own
// triple click (three shots 50 ms apart).
constexpr int kFireDefaultCount = 3;
constexpr int kFireDefaultInterval = 50;

// The page's rectangle on the design base, relative to the page: the editor's column.
const QRect kEditorRect(676, 0, 372, 660);

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Runs `onChange(shown)` when the page's own layout is shown or hidden, so that the
// editor's layout follows it.
class LayoutFollower : public QObject {
public:
    // onChange receives true when the watched layout is shown and false when it is hidden.
    explicit LayoutFollower(std::function<void(bool)> onChange) : onChange_(std::move(onChange)) {}

protected:
    // Only these two event types are acted on; every other event passes through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ShowToParent)
            onChange_(true);
        else if (event->type() == QEvent::HideToParent)
            onChange_(false);
        // The base filter returns false, so the event still reaches the layout and watching never
        // blocks showing or hiding.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(bool)> onChange_;
};

}  // namespace

// The model is built from the same services the page uses; nothing about the device is read until
// Load.
KeyPage::KeyPage(DUI::MDialog& window, PageServices& services, int layoutId, int functionLayoutId)
    : DevicePage(window, services, layoutId, kIds), functionLayoutId_(functionLayoutId), model_(services) {}

KeyPage::~KeyPage() = default;

// Looked up on each call rather than cached, so it yields null if the window holds no control with
// that id; Build, OnShown and the follower check for that.
DUI::MControl* KeyPage::EditorLayout() const {
    return Window().GetControl(functionLayoutId_);
}

template <typename T, typename... Args>
T* KeyPage::CreateInEditor(int id, const QRect& rect, Args&&... args) {
    // Ids outside kIds (62 to 108) yield null rather than a control; every id Build passes lies in
    // that range, which matters because Build uses each result at once.
    if (!kIds.Holds(id))
        return nullptr;
    // The rectangles are given relative to the page; adding the page's top-left applies the same
    // shift Build gives the editor layout itself.
    return Window().CreateIn<T>(EditorLayout(), id, rect.translated(PageRect().topLeft()),
                                std::forward<Args>(args)...);
}

void KeyPage::Build() {
    using DUI::MButton;
    using DUI::MText;
    // The editor layout is placed in the page's right column, and the follower ties its visibility
    // to the page's own layout so it never stays on screen after the page is hidden.
    if (DUI::MControl* editor = EditorLayout()) {
        editor->SetRect(kEditorRect.translated(PageRect().topLeft()));
        // Shown only while the page is shown and a button is selected, the same rule OnShown and
        // SelectIndex apply.
        layoutFollower_ = std::make_unique<LayoutFollower>([this](bool shown) {
            if (DUI::MControl* layout = EditorLayout())
                layout->SetVisible(shown && selectedKey_ >= 0);
        });
        // Installed on the page's layout, not the editor's, since the page's show and hide are
        // what the editor must follow.
        Layout()->installEventFilter(layoutFollower_.get());
    }

    // The buttons: title, the list with its caption and reset button, the picture.
    Create<MText>(kIdTitle, QRect(24, 14, 400, 36))->SetFont(18, true);
    Create<MText>(kIdListCaption, QRect(24, 60, 150, 32))->SetFont(14, false);
    auto* list = Create<DUI::MouseKeyCtrl>(kIdKeyList, QRect(24, 100, 300, 536));
    list->SetImage("img_list_bkg.png");
    list->SetFont(13, false);
    Create<MButton>(kIdResetAll, QRect(184, 60, 140, 32), MButton::Look::Outline)->SetFont(13, false);
    Create<DUI::MouseCtrl>(kIdMousePicture, QRect(340, 60, 330, 576))->SetPictureSize(400, 500);

    // The function editor: the button's name and reset, one row per menu, the toggles.
    CreateInEditor<DUI::MPicture>(kIdEditorBack, QRect(684, 14, 348, 632))->SetImage("img_area_content.png");
    CreateInEditor<MText>(kIdKeyName, QRect(700, 24, 270, 36))->SetFont(16, true);
    CreateInEditor<MButton>(kIdResetKey, QRect(988, 26, 32, 32), MButton::Look::Image)
        ->SetImage("btn_reset.png", 4);
    // Six menu rows 44 units apart from 72: tops 72, 116, 160, 204, 248 and 292, so the last row
    // ends at 328, above the toggles at 340.
    int top = 72;
    for (const MenuPlace& place : kMenus) {
        CreateInEditor<MText>(place.caption, QRect(700, top, 112, 36))->SetFont(13, false);
        CreateInEditor<DUI::MComboBox>(place.menu, QRect(816, top, 204, 36), true)->SetFont(13, false);
        top += 44;
    }
    // These toggles are only checked or unchecked by RefreshEditor; a click on them opens a panel
    // or stores "disabled" in OnNotify.
    for (const auto& [id, rect] : {std::pair<int, QRect>{kIdCombination, QRect(700, 340, 156, 36)},
                                   {kIdFireKey, QRect(864, 340, 156, 36)},
                                   {kIdDisable, QRect(700, 384, 156, 36)}}) {
        auto* toggle = CreateInEditor<MButton>(id, rect, MButton::Look::Toggle);
        toggle->SetImage("img_button2.png", 4);
        toggle->SetFont(13, false);
    }

    // The combination panel: the key field takes the next key pressed while it has the focus.
    CreateInEditor<DUI::MPicture>(kIdComboBack, QRect(692, 432, 332, 204))->SetImage("img_area_content.png");
    CreateInEditor<MButton>(kIdComboClose, QRect(984, 440, 28, 28), MButton::Look::Image)
        ->SetImage("btn_close.png", 4);
    CreateInEditor<MText>(kIdComboCaption, QRect(708, 440, 240, 30))->SetFont(14, true);
    auto* field = CreateInEditor<DUI::MEdit>(kIdComboKey, QRect(708, 476, 304, 38), false);
    field->SetImage("img_edit.png", 4);
    field->SetTextColor(kWhite);
    field->SetAlignment(Qt::AlignCenter);
    field->Editor()->setAlignment(Qt::AlignCenter);
    // The hint ("Click here, then press a key") in the theme's secondary text, which reads
    // on the field's dark well; the palette's own would be derived from a light theme.
    QPalette hintColours = field->Editor()->palette();
    hintColours.setColor(QPalette::PlaceholderText, DUI::theme::Muted());
    field->Editor()->setPalette(hintColours);
    // Keys are taken, not typed: no text input, no input method.
    field->SetReadOnly(true);
    // Four toggles at x 708, 786, 864 and 942; the last ends at 1012, the key field's right edge.
    for (int i = 0; i < 4; ++i) {
        auto* toggle = CreateInEditor<MButton>(kComboToggles[i], QRect(708 + 78 * i, 524, 70, 34),
                                               MButton::Look::Toggle);
        toggle->SetImage("img_button2.png", 4);
        toggle->SetFont(13, false);
        toggle->SetTitle(kComboToggleTexts[i]);
    }
    CreateInEditor<MButton>(kIdComboOk, QRect(892, 584, 120, 36), MButton::Look::Filled)->SetFont(13, false);

    // The fire panel.
    CreateInEditor<DUI::MPicture>(kIdFireBack, QRect(692, 432, 332, 204))->SetImage("img_area_content.png");
    CreateInEditor<MText>(kIdFireCaption, QRect(708, 440, 240, 30))->SetFont(14, true);
    CreateInEditor<MButton>(kIdFireClose, QRect(984, 440, 28, 28), MButton::Look::Image)
        ->SetImage("btn_close.png", 4);
    // One label and number field per row: count at 478, interval at 518.
    for (const auto& [label, edit, y] : {std::tuple<int, int, int>{kIdFireCountLabel, kIdFireCount, 478},
                                         {kIdFireIntervalLabel, kIdFireInterval, 518}}) {
        CreateInEditor<MText>(label, QRect(708, y, 134, 34))->SetFont(13, false);
        auto* number = CreateInEditor<DUI::MEdit>(edit, QRect(846, y, 166, 34), true);
        number->SetImage("img_edit.png", 4);
        // At most ten characters; ClampFireField brings the value into range once the field loses
        // focus.
        number->SetLimitText(10);
    }
    auto* hint = CreateInEditor<MText>(kIdFireHint, QRect(708, 556, 304, 22));
    hint->SetFont(11, false);
    hint->SetTextColor(0xFF9BA4B3u);
    CreateInEditor<MButton>(kIdFireOk, QRect(892, 584, 120, 36), MButton::Look::Filled)->SetFont(13, false);

    // Starts with both panels and the editor hidden: no button is selected until Load runs.
    HidePanels();
    if (DUI::MControl* editor = EditorLayout())
        editor->SetVisible(false);
    // deviceType_ is still -1 here, so RefreshTexts sets only the fixed captions and leaves the
    // list alone.
    RefreshTexts();
}

void KeyPage::OnShown() {
    // The first show loads the device; later shows keep the selection.
    if (deviceType_ < 0)
        Load();
    if (DUI::MControl* editor = EditorLayout())
        editor->SetVisible(selectedKey_ >= 0);
}

void KeyPage::Refresh(const session::DeviceState& state, unsigned aspects) {
    // Load rebuilds everything and selects the first button, so the other aspects need no handling
    // in that case.
    if (state.device_type != deviceType_) {
        // Another mouse: its own buttons, starting again with the first.
        Load();
        return;
    }
    // New or deleted macros change the macro menu's items, so it is refilled before the editor
    // reselects a value.
    if (aspects & session::kStateMacros)
        FillMenus();
    if (aspects & (session::kStateKeys | session::kStateProfile | session::kStateMacros)) {
        // A profile switch or a read-back: the texts again, the selection kept.
        for (const KeyPageModel::Key& key : model_.Keys())
            ShowFunctionText(key.keyValue, key.function);
        // Passing true closes any open panel; RefreshEditor reopens the fire panel only if the
        // button is bound to fire.
        RefreshEditor(true);
    }
}

void KeyPage::Load() {
    // Recorded first so Refresh can tell a later device change from an update to this one.
    deviceType_ = Services().State().device_type;
    model_.Reload();
    if (auto* picture = Get<DUI::MouseCtrl>(kIdMousePicture)) {
        const std::string& image = model_.Description().picture;
        // An empty picture name clears the image instead of naming the bare folder.
        picture->SetImage(image.empty() ? std::string() : "device\\" + image);
    }
    // FillKeys must come before SelectIndex, which reads its key value and name from the list just
    // filled.
    FillKeys();
    FillMenus();
    SelectIndex(0);
}

void KeyPage::FillKeys() {
    auto* list = Get<DUI::MouseKeyCtrl>(kIdKeyList);
    auto* picture = Get<DUI::MouseCtrl>(kIdMousePicture);
    if (list == nullptr || picture == nullptr)
        return;
    // Both controls are emptied so a reload never keeps the buttons of a previous device.
    list->DeleteAllItems();
    picture->ResetContent();
    // Each entry's key value becomes the item data that selection and relabelling match on.
    const std::vector<KeyPageModel::Key> keys = model_.Keys();
    for (const KeyPageModel::Key& key : keys) {
        list->AddKey(key.name, key.function, key.keyValue);
        // The marker sits at the button's end of its label line.
        QRect spot;
        for (const KeyDescription& described : model_.Description().keys) {
            if (described.key_value == key.keyValue) {
                // Direction 0 takes the line's end and any other value its start; the marker is a
                // 12 by 12 square centred there, e.g. an end at (100, 200) gives QRect(94, 194,
                // 12, 12).
                const Point& end = described.direction == 0 ? described.lineEnd : described.lineStart;
                spot = QRect(end.x - 6, end.y - 6, 12, 12);
                // Only described buttons get a marker, so with placeholder keys the picture has no
                // entries and SelectIndex leaves it unselected.
                picture->AddKey(key.keyValue, spot, described.direction, described.solid == 0, key.function);
            }
        }
    }
}

void KeyPage::FillMenus() {
    // Kept so OnNotify can map a chosen macro id back to the macro's own name.
    macros_ = model_.Macros();
    for (const MenuPlace& place : kMenus) {
        auto* menu = Get<DUI::MComboBox>(place.menu);
        if (menu == nullptr)
            continue;
        menu->ResetContent();
        // The macro menu lists the stored macros by id and is disabled when there are none; the
        // other menus list their fixed catalogue entries.
        if (place.type == keys::kMacroFunction) {
            for (const KeyPageModel::MacroChoice& macro : macros_)
                menu->AddString(macro.shown, macro.id);
            menu->SetEnabled(!macros_.empty());
            continue;
        }
        for (const keys::MenuEntry& entry : keys::MenuOfType(place.type)->entries)
            menu->AddString(keys::EntryText(entry), entry.value);
    }
}

void KeyPage::SelectIndex(int index) {
    auto* list = Get<DUI::MouseKeyCtrl>(kIdKeyList);
    auto* picture = Get<DUI::MouseCtrl>(kIdMousePicture);
    if (list == nullptr || picture == nullptr)
        return;
    // Any index outside the list, including -1 and every index of an empty list, clears both
    // selections and hides the editor.
    if (index < 0 || index >= list->GetItemCount()) {
        list->SetCurSel(-1);
        picture->SetCurSel(-1);
        selectedKey_ = -1;
        HidePanels();
        EditorLayout()->SetVisible(false);
        return;
    }
    list->SetCurSel(index);
    // The picture may hold fewer entries than the list (placeholder keys have none), so its
    // selection is cleared when it has no entry at that index.
    picture->SetCurSel(index < picture->GetCount() ? index : -1);
    // The item data is the key value, which is what selectedKey_ and the model calls use, not the
    // row number.
    selectedKey_ = static_cast<int>(list->GetItemData(index));
    Get<DUI::MText>(kIdKeyName)->SetTitle(list->GetItemText(index));
    RefreshEditor(true);
    // Shown only while the page itself is shown, matching the follower.
    EditorLayout()->SetVisible(IsShown());
}

// With hidePanels false an open panel and its fields stay as they are; used after a panel's OK and
// when texts change.
void KeyPage::RefreshEditor(bool hidePanels) {
    if (hidePanels)
        HidePanels();
    for (const MenuPlace& place : kMenus) {
        // Only the menu of the button's function shows a value; the others say so.
        const KeyPageModel::MenuShown shown = model_.ShownInMenu(selectedKey_, place.type);
        auto* menu = Get<DUI::MComboBox>(place.menu);
        menu->SetHighlight(shown.active);
        menu->Box()->setPlaceholderText(QString::fromStdString(shown.emptyText));
        // A value of 0, or one not among the items, leaves the menu unselected so its placeholder
        // (emptyText) shows.
        if (shown.value == 0 || !menu->SelectData(shown.value))
            menu->SetCurSel(-1);
    }
    // All three toggles are cleared first, then at most one is checked according to the function
    // type.
    for (int id : {kIdCombination, kIdFireKey, kIdDisable})
        Get<DUI::MButton>(id)->SetCheck(0);
    // With no selection the menus stay blank and the toggles off.
    if (selectedKey_ < 0)
        return;
    const KeyPageModel::Function function = model_.FunctionOf(selectedKey_);
    switch (function.type) {
        case keys::kKeyCombination:
            Get<DUI::MButton>(kIdCombination)->SetCheck(1);
            break;
        case keys::kFireKey:
            Get<DUI::MButton>(kIdFireKey)->SetCheck(1);
            // Refilled only when panels were just hidden, so a refresh after storing fire leaves
            // the fields the user typed untouched.
            if (hidePanels) {
                // value holds the interval and value2 the count, the order AssignFire stores them
                // in.
                Get<DUI::MEdit>(kIdFireInterval)->SetNumber(function.value);
                Get<DUI::MEdit>(kIdFireCount)->SetNumber(function.value2);
                for (int id : kFirePanel)
                    Get<DUI::MControl>(id)->SetVisible(true);
            }
            break;
        case keys::kDisabled:
            Get<DUI::MButton>(kIdDisable)->SetCheck(1);
            break;
        default:
            break;
    }
}

void KeyPage::ShowFunctionText(int keyValue, const std::string& text) {
    auto* list = Get<DUI::MouseKeyCtrl>(kIdKeyList);
    auto* picture = Get<DUI::MouseCtrl>(kIdMousePicture);
    // Matched by key value, so every row and marker of that button is relabelled; a missing
    // control just skips its loop.
    for (int i = 0; list && i < list->GetItemCount(); ++i) {
        if (list->GetItemData(i) == keyValue)
            list->SetItemFunction(i, text);
    }
    for (int i = 0; picture && i < picture->GetCount(); ++i) {
        if (picture->GetItemData(i) == keyValue)
            picture->SetKeyLabel(i, text);
    }
}

void KeyPage::AfterChange(Outcome outcome, bool hidePanels) {
    // Only a stored change has new text; kLocked, kNothing, kNotStored and kCancelled leave the
    // labels as they are.
    if (outcome == Outcome::kStored)
        ShowFunctionText(selectedKey_, model_.LastText());
    // Whatever happened, the editor shows what is stored now.
    RefreshEditor(hidePanels);
}

void KeyPage::HidePanels() {
    // Disarming first stops the key field from taking keys while its panel is hidden.
    DisarmCapture();
    for (int id : kCombinationPanel)
        Get<DUI::MControl>(id)->SetVisible(false);
    for (int id : kFirePanel)
        Get<DUI::MControl>(id)->SetVisible(false);
}

void KeyPage::OpenCombinationPanel() {
    HidePanels();
    // A fresh start: no key held, so the text can never name a key that is not stored.
    capturedCode_ = 0;
    capturedName_.clear();
    Get<DUI::MEdit>(kIdComboKey)->SetTitle({});
    // The modifier toggles start unchecked for each new combination.
    for (int id : kComboToggles)
        Get<DUI::MButton>(id)->SetCheck(0);
    for (int id : kCombinationPanel)
        Get<DUI::MControl>(id)->SetVisible(true);
}

void KeyPage::OpenFirePanel() {
    HidePanels();
    // Cleared here as the combination panel does, so no key held over from that panel remains.
    capturedCode_ = 0;
    capturedName_.clear();
    const KeyPageModel::Function function = model_.FunctionOf(selectedKey_);
    const bool fire = function.type == keys::kFireKey;
    // A button already bound to fire offers its stored count and interval; any other gets 3 shots
    // at 50 ms.
    Get<DUI::MEdit>(kIdFireCount)->SetNumber(fire ? function.value2 : kFireDefaultCount);
    Get<DUI::MEdit>(kIdFireInterval)->SetNumber(fire ? function.value : kFireDefaultInterval);
    for (int id : kFirePanel)
        Get<DUI::MControl>(id)->SetVisible(true);
}

void KeyPage::ArmCapture() {
    auto* field = Get<DUI::MEdit>(kIdComboKey);
    // Assigning a new capture destroys any earlier one, so only one capture at a time feeds
    // OnCapturedKey.
    capture_ = std::make_unique<input::KeyCapture>(
        field->Editor(), [this](const input::CapturedKey& key) { OnCapturedKey(key); });
}

void KeyPage::DisarmCapture() {
    // Dropping the capture stops key taking; the name already shown in the field is left.
    capture_.reset();
    if (auto* field = Get<DUI::MEdit>(kIdComboKey))
        field->OnFocus(0);
}

void KeyPage::OnCapturedKey(const input::CapturedKey& key) {
    // A modifier pressed on its own never replaces the key; neither does a key the mouse
    // cannot send.
    if (key.released || !key.Usable() || input::IsSideModifier(key.code) || !KeyPageModel::CanSend(key.code))
        return;
    // Both code and name are kept for the OK button, which passes them to AssignCombination.
    capturedCode_ = key.code;
    capturedName_ = key.name;
    Get<DUI::MEdit>(kIdComboKey)->SetTitle(key.name);
    // A shortcut pressed whole sets the toggles to the modifiers held for it. A key pressed
    // alone keeps them, so that a modifier the desktop keeps for itself (Super) can still
    // be toggled by hand.
    if (key.held.Any()) {
        const std::pair<int, bool> held[] = {{kIdComboCtrl, key.held.ctrl},
                                             {kIdComboWin, key.held.win},
                                             {kIdComboAlt, key.held.alt},
                                             {kIdComboShift, key.held.shift}};
        // E.g. pressing Ctrl+Shift+S checks Ctrl and Shift and unchecks Win and Alt.
        for (const auto& [id, down] : held)
            Get<DUI::MButton>(id)->SetCheck(down ? 1 : 0);
    }
}

void KeyPage::ClampFireField(int id) {
    auto* field = Get<DUI::MEdit>(id);
    // The raw text is read so that a value the clamp changes can be written back.
    const std::string text = field->Editor()->text().toStdString();
    const int value = id == kIdFireCount ? keys::ClampFireCount(text) : keys::ClampFireInterval(text);
    // Rewritten only when the text differs from the clamped number's decimal form, e.g. "0050"
    // clamping to 50 becomes "50", while "50" is left as is.
    if (text != std::to_string(value))
        field->SetNumber(value);
}

int KeyPage::OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    // Focus on the key field starts a fresh capture with an empty field; losing focus stops
    // capturing but keeps the key taken.
    if (id == kIdComboKey) {
        if (code == DUI::kNotifySetFocus) {
            capturedCode_ = 0;
            capturedName_.clear();
            Get<DUI::MEdit>(kIdComboKey)->SetTitle({});
            ArmCapture();
        } else if (code == DUI::kNotifyKillFocus) {
            capture_.reset();
        }
        return 1;
    }
    // Clamped on leaving the field, so the shown numbers are the ones OK would store.
    if ((id == kIdFireCount || id == kIdFireInterval) && code == DUI::kNotifyKillFocus) {
        ClampFireField(id);
        return 1;
    }
    // Every remaining case acts on clicks only; other notifications are returned as unhandled.
    if (code != DUI::kNotifyClick)
        return 0;
    for (const MenuPlace& place : kMenus) {
        if (id != place.menu)
            continue;
        auto* menu = Get<DUI::MComboBox>(id);
        // For a menu, wParam is the chosen item's index.
        const int index = static_cast<int>(wParam);
        const int value = static_cast<int>(menu->GetItemData(index));
        std::string text = menu->GetItemText(index);
        // A macro binding carries the macro's own name, not the one shown for it.
        for (const KeyPageModel::MacroChoice& macro : macros_) {
            if (place.type == keys::kMacroFunction && macro.id == value)
                text = macro.name;
        }
        // Panels close after a menu choice, whether or not it was stored.
        AfterChange(model_.Assign(selectedKey_, place.type, value, text), true);
        return 1;
    }
    switch (id) {
        case kIdKeyList:
        case kIdMousePicture:
            // wParam is the index selected in the clicked control and is used as a list row.
            SelectIndex(static_cast<int>(wParam));
            return 1;
        case kIdResetAll: {
            const Outcome outcome = model_.ResetAll();
            // On success every label is re-read and the selection returns to the first button,
            // which also redraws the editor.
            if (outcome == Outcome::kStored) {
                for (const KeyPageModel::Key& key : model_.Keys())
                    ShowFunctionText(key.keyValue, key.function);
                SelectIndex(0);
            }
            return 1;
        }
        case kIdResetKey: {
            const Outcome outcome = model_.ResetKey(selectedKey_);
            // A cancelled reset leaves any open panel as it was.
            AfterChange(outcome, outcome != Outcome::kCancelled);
            return 1;
        }
        case kIdCombination:
            // A locked button shows the model's message instead of a panel.
            if (!model_.GuardLocked(selectedKey_))
                OpenCombinationPanel();
            return 1;
        case kIdFireKey:
            if (!model_.GuardLocked(selectedKey_))
                OpenFirePanel();
            return 1;
        case kIdDisable:
            AfterChange(model_.AssignDisabled(selectedKey_), true);
            return 1;
        case kIdComboCtrl:
        case kIdComboWin:
        case kIdComboAlt:
        case kIdComboShift: {
            auto* toggle = Get<DUI::MButton>(id);
            // The toggles flip by hand; OnCapturedKey only sets them when a shortcut is pressed
            // whole.
            toggle->SetCheck(toggle->GetCheck() ? 0 : 1);
            return 1;
        }
        case kIdComboOk: {
            // The toggles' states, not the modifiers held at capture, decide what is stored.
            input::Modifiers modifiers;
            modifiers.ctrl = Get<DUI::MButton>(kIdComboCtrl)->GetCheck() != 0;
            modifiers.win = Get<DUI::MButton>(kIdComboWin)->GetCheck() != 0;
            modifiers.alt = Get<DUI::MButton>(kIdComboAlt)->GetCheck() != 0;
            modifiers.shift = Get<DUI::MButton>(kIdComboShift)->GetCheck() != 0;
            const Outcome outcome =
                model_.AssignCombination(selectedKey_, capturedCode_, capturedName_, modifiers);
            // The panel stays open after storing.
            AfterChange(outcome, false);
            return 1;
        }
        case kIdComboClose:
        case kIdFireClose:
            HidePanels();
            return 1;
        case kIdFireOk: {
            // The fields show the numbers that are stored, clamped as the model clamps them.
            ClampFireField(kIdFireCount);
            ClampFireField(kIdFireInterval);
            const Outcome outcome =
                model_.AssignFire(selectedKey_, Get<DUI::MEdit>(kIdFireCount)->Editor()->text().toStdString(),
                                  Get<DUI::MEdit>(kIdFireInterval)->Editor()->text().toStdString());
            AfterChange(outcome, false);
            return 1;
        }
        default:
            return 0;
    }
}

void KeyPage::RefreshTexts() {
    // Looks controls up by window id, so one that does not exist is skipped.
    auto set = [this](int id, const std::string& text) {
        if (DUI::MControl* control = Window().GetControl(id))
            control->SetTitle(text);
    };
    set(kIdTitle, GetText(keys::kTextPageTitle));
    set(kIdListCaption, GetText(keys::kTextKeyList));
    set(kIdResetAll, GetText(keys::kTextResetAll));
    for (const MenuPlace& place : kMenus)
        set(place.caption, GetText(keys::MenuOfType(place.type)->captionText));
    set(kIdCombination, GetText(keys::kTextCombination));
    set(kIdFireKey, GetText(keys::kTextFireKey));
    set(kIdDisable, GetText(keys::kTextDisabled));
    set(kIdComboCaption, GetText(keys::kTextCombination));
    set(kIdComboOk, GetText(keys::kTextOk));
    set(kIdFireCaption, GetText(keys::kTextFireKey));
    set(kIdFireCountLabel, GetText(keys::kTextFireCount));
    set(kIdFireIntervalLabel, GetText(keys::kTextFireInterval));
    set(kIdFireHint, GetText(keys::kTextFireHint));
    set(kIdFireOk, GetText(keys::kTextOk));
    for (int id : {kIdComboClose, kIdFireClose})
        Get<DUI::MControl>(id)->SetTooltip(GetText(keys::kTextClose));
    Get<DUI::MControl>(kIdResetKey)->SetTooltip(GetText(keys::kTextResetKeyTip));
    Get<DUI::MControl>(kIdMousePicture)->SetTooltip(GetText(keys::kTextKeyList));
    Get<DUI::MEdit>(kIdComboKey)
        ->Editor()
        ->setPlaceholderText(QString::fromStdString(GetText(keys::kTextPressAKey)));
    // Before the first Load there are no list items or menu contents to translate.
    if (deviceType_ < 0)
        return;
    // The names and functions of the buttons and the menus' items are texts too.
    auto* list = Get<DUI::MouseKeyCtrl>(kIdKeyList);
    for (int i = 0; i < list->GetItemCount(); ++i) {
        const int keyValue = static_cast<int>(list->GetItemData(i));
        // Row names come from the model by each row's key value, so placeholder rows keep their
        // numbers.
        list->ModifyItemString(i, model_.KeyName(keyValue));
    }
    for (const KeyPageModel::Key& key : model_.Keys())
        ShowFunctionText(key.keyValue, key.function);
    if (selectedKey_ >= 0)
        Get<DUI::MText>(kIdKeyName)->SetTitle(model_.KeyName(selectedKey_));
    // The menus are refilled because their items are translated texts; RefreshEditor(false) then
    // reselects values without closing a panel.
    FillMenus();
    RefreshEditor(false);
}

void KeyPage::ClosePopups() {
    // The key field stops taking keys; what it holds stays.
    DisarmCapture();
}

}  // namespace whisker::ui
