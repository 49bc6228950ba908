/*
 * The window side of the macro page: it builds the page's controls, turns the user's clicks, keys
 * and menu choices into calls on the MacroModel, and draws the lists and options again from the
 * model's state. Notifications arrive through OnNotify and menu choices through OnWindowMessage;
 * each handler calls the model, then redraws with ShowAll, FillMacroList, ShowOptions or
 * ShowEvents, then shows the messages the model left with ShowNotices. Recording puts a key
 * capture on the event list that feeds RecordKey, and while it runs only the record button acts.
 * The editor's key field has a second capture, armed when the field gets focus and applied when it
 * loses it. File dialogs go through ChooseMacroFile, whose answer a ScopedMacroFileAnswer can
 * replace for as long as it lives.
 */
#include "ui/pages/macro/MacroPage.h"
#include "ui/pages/common/ExchangeFileDialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <utility>

#include "app/TextTable.h"
#include "session/SessionEvents.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/macro/RecordEditDlg.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/ComboBoxes.h"
#include "ui/toolkit/Edits.h"
#include "ui/toolkit/ItemLists.h"
#include "ui/toolkit/MenuWnd.h"
#include "ui/toolkit/RecordList.h"

namespace whisker::ui {

namespace {

using DUI::MControl;
namespace m = macro;

// Each set of radio buttons shares one group name, given to SetGroupName in Build.
constexpr const char* kDelayGroup = "IDC_MACRO_STC_DELAYSET";
constexpr const char* kPlayGroup = "IDC_MACRO_RADIO_LOOP1";
// The two icons SetRecordingLook swaps on the record button.
constexpr const char* kRecordIcon = "icon\\icon_rec.png";
constexpr const char* kStopIcon = "icon\\icon_stop_rec.png";

// Menu widths on the design base.
constexpr int kLibraryMenuWidth = 150;
// Widths on the design base; BesideRow multiplies them by the window's scale to find where the
// menu's left edge goes.
constexpr int kInsertMenuWidth = 170;
constexpr int kMoveMenuWidth = 120;

// The colour of the column captions, passed to SetTextColor in Build.
constexpr uint32_t kSecondaryText = 0xFF9BA4B3u;

// Pairs a radio button's control id with the option value the model stores. Build, ShowOptions and
// OnNotify walk the two tables below, and Build places each radio by its index in its table, so
// the order of entries is the order on screen.
struct Choice {
    int id;
    int value;
};
constexpr Choice kDelayRadios[] = {{MacroPage::kIdNoDelay, m::kNoDelay},
                                   {MacroPage::kIdRecordedDelay, m::kRecordedDelay},
                                   {MacroPage::kIdFixedDelay, m::kFixedDelay}};
constexpr Choice kPlayRadios[] = {{MacroPage::kIdPlayWhileHeld, m::kPlayWhileHeld},
                                  {MacroPage::kIdPlayToggle, m::kPlayToggle},
                                  {MacroPage::kIdPlayRepeat, m::kPlayRepeat}};

// Everything recording turns off until it stops (the event list and the record button stay).
constexpr int kOffWhileRecording[] = {
    MacroPage::kIdMacroList,       MacroPage::kIdAdd,
    MacroPage::kIdDelete,          MacroPage::kIdLibraryMenu,
    MacroPage::kIdInsert,          MacroPage::kIdDeleteEvent,
    MacroPage::kIdClearAll,        MacroPage::kIdNoDelay,
    MacroPage::kIdRecordedDelay,   MacroPage::kIdFixedDelay,
    MacroPage::kIdFixedDelayField, MacroPage::kIdPlayWhileHeld,
    MacroPage::kIdPlayToggle,      MacroPage::kIdPlayRepeat,
    MacroPage::kIdRepeatField,
};
// The editor's controls, made visible together by ShowEditor and hidden together by HideEditor;
// ShowEditor then hides either the value field or the button box, which share one rectangle.
constexpr int kEditor[] = {MacroPage::kIdEditorBack, MacroPage::kIdTypeLabel,  MacroPage::kIdTypeBox,
                           MacroPage::kIdValueLabel, MacroPage::kIdValueField, MacroPage::kIdButtonBox,
                           MacroPage::kIdMoveUp,     MacroPage::kIdMoveDown};

// The replacement for the file dialog, shared by all pages; while it holds no callable,
// ChooseMacroFile shows the real dialog.
MacroFileAnswer& FileAnswer() {
    static MacroFileAnswer answer;
    return answer;
}

// The folder the last file dialog ended in, for the next one.
QString& LastFolder() {
    static QString folder;
    return folder;
}

// Calls back when the page's layout is hidden (another tab, the home screen), and when
// the Menu key or Shift+F10 is pressed in one of the lists (their rows' more button).
class PageWatcher : public QObject {
public:
    PageWatcher(std::function<void()> hidden, std::function<void(QObject*)> menuKey)
        : hidden_(std::move(hidden)), menuKey_(std::move(menuKey)) {}

protected:
    // HideToParent reaches the filter from the layout; key presses reach it from the two lists.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::HideToParent) {
            hidden_();
        } else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Menu ||
                (key->key() == Qt::Key_F10 && key->modifiers() & Qt::ShiftModifier)) {
                menuKey_(watched);
                // Returning true consumes the key press, so the list does not also act on it;
                // every other event goes on to the base filter.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> hidden_;
    std::function<void(QObject*)> menuKey_;
};

}  // namespace

// The model is given the same services as the page, so both use the same store and device state.
MacroPage::MacroPage(DUI::MDialog& window, PageServices& services, int layoutId)
    : DevicePage(window, services, layoutId, kIds), model_(services) {}

MacroPage::~MacroPage() {
    // The captures and the watcher go before the controls they watch.
    recordCapture_.reset();
    keyCapture_.reset();
    // menu_ owns the page's menu window, whose QMenu OpenMenu detached from the window's widgets;
    // it is released here along with the two captures.
    menu_.reset();
}

// Every control is created here at a fixed rectangle on the design base, so Build has to run
// before any method that calls Get on these ids.
void MacroPage::Build() {
    using DUI::MButton;
    using DUI::MText;

    Create<MText>(kIdTitle, QRect(24, 14, 600, 36))->SetFont(18, true);

    // The library.
    // The import and export menu sits beside the caption, where its long translations have room.
    Create<MText>(kIdListCaption, QRect(24, 60, 136, 32))->SetFont(14, false);
    auto* macros = Create<DUI::MacroList>(kIdMacroList, QRect(24, 100, 300, 480));
    macros->SetImage("img_list_bkg.png");
    macros->SetEditImage("btn_more.png");
    macros->SetFont(13, false);
    macros->SetRowHeight(42);
    // The add and delete buttons under the library, and the import and export menu button beside
    // its caption.
    for (const auto& [id, rect] : {std::pair<int, QRect>{kIdAdd, QRect(24, 592, 146, 40)},
                                   {kIdDelete, QRect(178, 592, 146, 40)},
                                   {kIdLibraryMenu, QRect(164, 58, 160, 36)}}) {
        Create<MButton>(id, rect, MButton::Look::Outline)->SetFont(13, false);
    }

    // The events: the column captions, then the caption that names the list.
    for (const auto& [id, rect] : {std::pair<int, QRect>{kIdColumnNumber, QRect(358, 100, 40, 28)},
                                   {kIdColumnEvent, QRect(398, 100, 200, 28)},
                                   {kIdColumnOptions, QRect(604, 100, 96, 28)}}) {
        auto* column = Create<MText>(id, rect);
        column->SetFont(12, false);
        column->SetTextColor(kSecondaryText);
    }
    // The options column alone is right-aligned; the number and event columns keep the default
    // alignment.
    Get<MText>(kIdColumnOptions)->SetAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Create<MText>(kIdEventsCaption, QRect(344, 60, 360, 32))->SetFont(14, false);
    auto* events = Create<DUI::CRecordList>(kIdEventList, QRect(344, 132, 360, 448));
    events->SetImage("img_list_bkg.png");
    events->SetMoreImage("btn_more.png");
    events->SetFont(13, false);
    events->SetRowHeight(40);
    for (const auto& [id, rect] : {std::pair<int, QRect>{kIdInsert, QRect(344, 592, 110, 40)},
                                   {kIdDeleteEvent, QRect(460, 592, 110, 40)},
                                   {kIdClearAll, QRect(576, 592, 128, 40)}}) {
        Create<MButton>(id, rect, MButton::Look::Outline)->SetFont(13, false);
    }

    // The options, the editor and, at the bottom, the recorder. The column reaches from
    // the lists' top to the buttons' bottom, so the keyboard goes through the library,
    // the events and this column in turn (and Tab leaves a recording for its button).
    Create<MText>(kIdDelayCaption, QRect(724, 100, 300, 28))->SetFont(14, false);
    for (const Choice& c : kDelayRadios) {
        // A radio's row is its position in the table, found by pointer difference. For example,
        // kIdFixedDelay is the third entry, so row 2 gives y = 132 + 64 = 196, the same top as the
        // fixed-delay field at x 900; the narrower width of 170 makes the radio end at 894, before
        // that field.
        const int row = static_cast<int>(&c - kDelayRadios);
        const int width = c.id == kIdFixedDelay ? 170 : 300;
        auto* radio = Create<DUI::CRadioButton>(c.id, QRect(724, 132 + 32 * row, width, 30), true);
        radio->SetImage("img_radio.png", 8);
        radio->SetGroupName(kDelayGroup);
        radio->SetFont(13, false);
    }
    auto* fixed = Create<DUI::MEdit>(kIdFixedDelayField, QRect(900, 196, 84, 30), true);
    fixed->SetImage("img_edit.png", 4);
    // Five characters at most; CommitFixedDelay still clamps the value to kMaxTypedDelay.
    fixed->SetLimitText(5);
    fixed->SetAlignment(Qt::AlignCenter);
    // Return commits the field the same way leaving it does (OnNotify commits on
    // kNotifyKillFocus).
    QObject::connect(fixed->Editor(), &QLineEdit::returnPressed, fixed,
                     [this] { CommitField(kIdFixedDelayField); });
    Create<MText>(kIdFixedDelayUnit, QRect(990, 196, 34, 30))->SetTitle("ms");

    Create<MText>(kIdPlayCaption, QRect(724, 238, 300, 28))->SetFont(14, false);
    for (const Choice& c : kPlayRadios) {
        const int row = static_cast<int>(&c - kPlayRadios);
        // The repeat radio is row 2, so y = 270 + 64 = 334, level with the repeat field placed
        // below.
        const int width = c.id == kIdPlayRepeat ? 170 : 300;
        auto* radio = Create<DUI::CRadioButton>(c.id, QRect(724, 270 + 32 * row, width, 30), true);
        radio->SetImage("img_radio.png", 8);
        radio->SetGroupName(kPlayGroup);
        radio->SetFont(13, false);
    }
    auto* repeat = Create<DUI::MEdit>(kIdRepeatField, QRect(900, 334, 84, 30), true);
    repeat->SetImage("img_edit.png", 4);
    // Three digits allow up to 999; CommitRepeat clamps that to kMaxRepeat.
    repeat->SetLimitText(3);
    repeat->SetAlignment(Qt::AlignCenter);
    QObject::connect(repeat->Editor(), &QLineEdit::returnPressed, repeat,
                     [this] { CommitField(kIdRepeatField); });

    // The event editor of the selected row.
    Create<DUI::MPicture>(kIdEditorBack, QRect(724, 380, 300, 170))->SetImage("img_area_content.png");
    Create<MText>(kIdTypeLabel, QRect(740, 394, 84, 34))->SetFont(13, false);
    auto* type = Create<DUI::MComboBox>(kIdTypeBox, QRect(828, 394, 180, 34), false);
    type->SetImage("img_combo.png", 4);
    type->SetFont(13, false);
    Create<MText>(kIdValueLabel, QRect(740, 438, 84, 34))->SetFont(13, false);
    auto* value = Create<DUI::MEdit>(kIdValueField, QRect(828, 438, 180, 34), false);
    value->SetImage("img_edit.png", 4);
    value->SetAlignment(Qt::AlignCenter);
    // Return counts as leaving the field, so DelayTyped stores even an empty field, as the lowest
    // delay.
    QObject::connect(value->Editor(), &QLineEdit::returnPressed, value, [this] { DelayTyped(true); });
    // Created once, with the value field's editor as its QObject parent; ShowEditor puts it on the
    // field only for delay rows and removes it for key rows. The pattern also accepts empty text,
    // which DelayTyped handles on its own.
    digits_ = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), value->Editor());
    // The button box lies exactly over the value field; ShowEditor shows only one of the two.
    auto* button = Create<DUI::MComboBox>(kIdButtonBox, QRect(828, 438, 180, 34), false);
    button->SetImage("img_combo.png", 4);
    button->SetFont(13, false);
    for (const auto& [id, image] : {std::pair<int, const char*>{kIdMoveUp, "img_recorditem_up.png"},
                                    {kIdMoveDown, "img_recorditem_down.png"}}) {
        // Up sits at x 828 and down at x 920, on the same line.
        auto* move =
            Create<MButton>(id, QRect(id == kIdMoveUp ? 828 : 920, 494, 88, 36), MButton::Look::Image);
        move->SetImage(image, 4);
    }
    auto* record = Create<MButton>(kIdRecord, QRect(724, 572, 300, 60), MButton::Look::Icon);
    record->SetFont(15, true);
    record->SetIcon(kRecordIcon);

    // The first callback runs when the layout is hidden, the second when a list gets the Menu key
    // or Shift+F10.
    watcher_ = std::make_unique<PageWatcher>(
        [this] {
            // Another tab, the home screen or the settings page: a recording ends and is kept.
            if (model_.Recording())
                StopRecording();
            // Applies a key captured in the editor's field before the page goes out of sight, as
            // leaving the field would.
            DisarmKeyField(true);
        },
        [this](QObject* list) {
            if (list == Get<MControl>(kIdMacroList))
                OpenLibraryMenu(BesideRow(kIdMacroList, model_.SelectedIndex(), kLibraryMenuWidth));
            else if (SelectedRow() >= 0)
                OpenMoveMenu(SelectedRow());
        });
    // The layout is watched for hiding and the two lists for the menu keys.
    Layout()->installEventFilter(watcher_.get());
    macros->installEventFilter(watcher_.get());
    events->installEventFilter(watcher_.get());

    // The editor starts hidden with no row. RefreshTexts fills the button box, then returns early
    // because loaded_ is still false, so the macro names are not translated yet.
    HideEditor();
    RefreshTexts();
}

// Remembers the product whose library is shown; OnShown and Refresh load again when the device
// type differs.
void MacroPage::Load() {
    loaded_ = true;
    deviceType_ = Services().State().device_type;
    model_.Load();
    ShowAll();
}

// Loads on the first showing or after the product changed. Otherwise it reloads only when the
// store differs from what is shown, and never during a recording, so the rows being recorded stay
// on screen.
void MacroPage::OnShown() {
    if (!loaded_ || Services().State().device_type != deviceType_)
        Load();
    else if (!model_.Recording() && model_.ReloadIfChanged())
        ShowAll();
}

void MacroPage::Refresh(const session::DeviceState& state, unsigned aspects) {
    if (!loaded_)
        return;
    // Each product keeps its own library.
    if (state.device_type != deviceType_) {
        // The recording is stopped, and so saved, before the other product's library replaces it.
        if (model_.Recording())
            StopRecording();
        Load();
        return;
    }
    // Macros belong to no profile: only a change of the library itself matters.
    if (model_.Recording() || !(aspects & session::kStateMacros))
        return;
    // ReloadIfChanged returns false when nothing differs; the page is then left untouched.
    if (model_.ReloadIfChanged())
        ShowAll();
}

void MacroPage::OnJobFinished(const session::JobResult& result) {
    model_.OnJobFinished(result.ticket);
}

// The library first, then the selected macro's options, then its events with no row selected and
// the editor hidden.
void MacroPage::ShowAll() {
    FillMacroList();
    ShowOptions();
    ShowEvents(-1);
}

// The list is rebuilt from the model's items, each carrying its macro id as the item's data, and
// the model's selection is shown.
void MacroPage::FillMacroList() {
    auto* list = Get<DUI::MacroList>(kIdMacroList);
    // Any in-place edit of a name ends before the items it refers to are removed.
    list->EndEdit();
    list->DeleteAllItems();
    for (const m::MacroModel::Item& item : model_.Items())
        list->AddString(item.shown, item.id);
    list->SetCurSel(model_.SelectedIndex());
    // A selected id above 0 means a macro is chosen; without one, Delete and Insert are off.
    const bool chosen = model_.SelectedId() > 0;
    Get<MControl>(kIdDelete)->SetEnabled(chosen);
    Get<MControl>(kIdInsert)->SetEnabled(chosen);
}

// A radio shows the stored option whenever a macro is selected, but takes input only when no
// recording runs. With no macro, no radio is checked.
void MacroPage::ShowOptions() {
    const Macro& options = model_.Options();
    const bool shown = model_.SelectedId() > 0;
    const bool chosen = shown && !model_.Recording();
    for (const Choice& c : kDelayRadios) {
        auto* radio = Get<DUI::CRadioButton>(c.id);
        radio->SetCheck(shown && options.delay_type == c.value ? 1 : 0);
        radio->SetEnabled(chosen);
    }
    const bool fixed = options.delay_type == m::kFixedDelay;
    auto* fixedField = Get<DUI::MEdit>(kIdFixedDelayField);
    // The stored delay is shown only in fixed mode when it is above 0; otherwise
    // kDefaultFixedDelay appears, the value SetDelayMode starts fixed mode at. For example,
    // delay_type kRecordedDelay with delay_time 35 shows 10.
    fixedField->SetNumber(fixed && options.delay_time > 0 ? options.delay_time : m::kDefaultFixedDelay);
    fixedField->SetEnabled(chosen && fixed);
    for (const Choice& c : kPlayRadios) {
        auto* radio = Get<DUI::CRadioButton>(c.id);
        radio->SetCheck(shown && options.play_type == c.value ? 1 : 0);
        radio->SetEnabled(chosen);
    }
    const bool repeat = options.play_type == m::kPlayRepeat;
    auto* repeatField = Get<DUI::MEdit>(kIdRepeatField);
    // For display the count is clamped to 1..255: a stored 0 shows 1 and 300 shows 255. Other play
    // types show 1, the count SetPlayType starts repeating at.
    repeatField->SetNumber(repeat ? std::clamp(options.play_times, m::kMinRepeat, m::kMaxRepeat) : 1);
    repeatField->SetEnabled(chosen && repeat);
}

// Rebuilds the whole event list from the model's rows. A `select` past the last row becomes -1,
// and the editor opens only for a valid selected row outside a recording.
void MacroPage::ShowEvents(int select) {
    auto* list = Get<DUI::CRecordList>(kIdEventList);
    list->DeleteAllItems();
    for (const m::EventRow& row : model_.Rows())
        list->AddString(row.text, row.type, row.value, row.timeStamp);
    const int count = static_cast<int>(model_.Rows().size());
    if (select >= count)
        select = -1;
    list->SetCurSel(select);
    const bool editing = !model_.Recording() && model_.SelectedId() > 0;
    Get<MControl>(kIdDeleteEvent)->SetEnabled(editing && select >= 0);
    Get<MControl>(kIdClearAll)->SetEnabled(editing && count > 0);
    Get<MControl>(kIdInsert)->SetEnabled(editing);
    if (select >= 0 && editing)
        ShowEditor(select);
    else
        HideEditor();
}

void MacroPage::AppendNewRows() {
    auto* list = Get<DUI::CRecordList>(kIdEventList);
    const std::vector<m::EventRow>& rows = model_.Rows();
    // Starts at the list's current count, so each call adds only the rows the model appended
    // since: a list of 4 items and 6 rows adds rows 4 and 5.
    for (std::size_t i = static_cast<std::size_t>(list->GetItemCount()); i < rows.size(); ++i)
        list->AddString(rows[i].text, rows[i].type, rows[i].value, rows[i].timeStamp);
    // The newest row in sight, without selecting it.
    if (list->GetItemCount() > 0) {
        list->SetCurSel(list->GetItemCount() - 1);
        list->SetCurSel(-1);
    }
}

void MacroPage::HideEditor() {
    // A key captured but not yet applied is dropped, not set on a row.
    DisarmKeyField(false);
    editorRow_ = -1;
    for (int id : kEditor)
        Get<MControl>(id)->SetVisible(false);
}

// Disarming without applying first keeps a key captured for the previous row from landing on the
// new one, since editorRow_ changes below.
void MacroPage::ShowEditor(int row) {
    DisarmKeyField(false);
    const std::vector<m::EventRow>& rows = model_.Rows();
    if (row < 0 || row >= static_cast<int>(rows.size())) {
        HideEditor();
        return;
    }
    editorRow_ = row;
    const m::EventRow& event = rows[static_cast<std::size_t>(row)];
    for (int id : kEditor)
        Get<MControl>(id)->SetVisible(true);
    auto* type = Get<DUI::MComboBox>(kIdTypeBox);
    type->ResetContent();
    auto* value = Get<DUI::MEdit>(kIdValueField);
    auto* buttons = Get<DUI::MComboBox>(kIdButtonBox);
    QLineEdit* editor = value->Editor();
    // Clears what the previous row's kind left: the button box, the field's title and its
    // placeholder.
    buttons->SetVisible(false);
    value->SetTitle({});
    editor->setPlaceholderText({});
    if (event.type == m::kEventDelay) {
        type->AddString(GetText(m::kTextTypeDelay), event.type);
        // Delay rows take up to five digits, typed into the field.
        value->SetReadOnly(false);
        value->SetLimitText(5);
        editor->setValidator(digits_);
        value->SetNumber(event.value);
    } else if (event.type == m::kEventKeyDown || event.type == m::kEventKeyUp) {
        type->AddString(GetText(m::kTextTypeKey), event.type);
        // The key is taken by pressing it, not typed.
        editor->setValidator(nullptr);
        // Key rows are read-only; the key comes from the capture ArmKeyField sets up when the
        // field gets focus, and the row's current key name shows meanwhile.
        value->SetReadOnly(true);
        value->SetLimitText(0);
        value->SetTitle(m::NameInRow(event.text));
        editor->setPlaceholderText(QString::fromStdString(GetText(m::kTextPressAKey)));
    } else {
        type->AddString(GetText(m::kTextTypeButton), event.type);
        value->SetVisible(false);
        buttons->SetVisible(true);
        // Picks the entry whose data is the row's button value, the data RefreshTexts gives each
        // entry.
        buttons->SelectData(event.value);
    }
    // The type box holds a single entry, the row's kind, and OnNotify ignores clicks on it.
    type->SetCurSel(0);
    // Row 0 cannot move up and the last row cannot move down, so those buttons are off.
    Get<MControl>(kIdMoveUp)->SetEnabled(row > 0);
    Get<MControl>(kIdMoveDown)->SetEnabled(row + 1 < static_cast<int>(rows.size()));
}

int MacroPage::SelectedRow() const {
    auto* list = Get<DUI::CRecordList>(kIdEventList);
    // -1 when the event list does not exist yet, as before Build.
    return list ? list->GetSelectEvent() : -1;
}

// Each notice becomes a one-button message box, oldest first. TakeNotices empties the model's
// list, so no notice is shown twice.
void MacroPage::ShowNotices() {
    for (const m::Notice& notice : model_.TakeNotices())
        ShowMessageText(&Window(), GetText(notice.title), notice.message, kMessageOneButton);
}

// ---- Recording ---------------------------------------------------------------------------

void MacroPage::SetRecordingLook(bool recording) {
    auto* record = Get<DUI::MButton>(kIdRecord);
    record->SetTitle(GetText(recording ? m::kTextStopRecording : m::kTextRecord));
    record->SetIcon(recording ? kStopIcon : kRecordIcon);
    // Only the event list and the record button stay usable, which lets the list keep receiving
    // the recorded keys.
    for (int id : kOffWhileRecording)
        Get<MControl>(id)->SetEnabled(!recording);
}

// Hides the editor first, so no editor capture competes with the recording. If the model refuses,
// only its notice is shown and the look stays unchanged.
void MacroPage::StartRecording() {
    HideEditor();
    if (!model_.StartRecording()) {
        ShowNotices();
        return;
    }
    SetRecordingLook(true);
    auto* list = Get<DUI::CRecordList>(kIdEventList);
    list->SetCurSel(-1);
    ShowEvents(-1);
    input::KeyCapture::Options options;
    // Releases are captured too, so each key yields both a press row and a release row.
    options.releases = true;
    recordCapture_ = std::make_unique<input::KeyCapture>(
        list, [this](const input::CapturedKey& key) { OnRecordedKey(key); }, options);
    // Keys reach the capture only through the event list, so it gets focus.
    list->setFocus(Qt::OtherFocusReason);
}

void MacroPage::OnRecordedKey(const input::CapturedKey& key) {
    if (!key.Usable())
        return;
    // The model decides what becomes a row, then only the new rows are added to the list.
    model_.RecordKey(key.code, key.name, key.released);
    AppendNewRows();
    if (!model_.Recording())
        StopRecording();  // the limit was reached; the model has stopped and saved
}

// The capture goes first so no key reaches RecordKey after the model has stopped. The model then
// adds the trailing delay and saves, the controls come back, and FillMacroList sets Delete and
// Insert again; the notices come last.
void MacroPage::StopRecording() {
    recordCapture_.reset();
    model_.StopRecording();
    SetRecordingLook(false);
    ShowOptions();
    ShowEvents(-1);
    FillMacroList();
    ShowNotices();
}

// ---- The editor's key field ------------------------------------------------------------

void MacroPage::ArmKeyField() {
    // Clears any key captured earlier and blanks the field. Only presses with a usable code of at
    // most 0xFF are taken, and the last one wins; nothing is stored until DisarmKeyField applies
    // it.
    editorKey_ = {};
    auto* field = Get<DUI::MEdit>(kIdValueField);
    field->SetTitle({});
    keyCapture_ = std::make_unique<input::KeyCapture>(field->Editor(), [this](const input::CapturedKey& key) {
        if (key.released || !key.Usable() || key.code > 0xFF)
            return;
        editorKey_ = key;
        Get<DUI::MEdit>(kIdValueField)->SetTitle(key.name);
    });
}

void MacroPage::DisarmKeyField(bool apply) {
    if (!keyCapture_)
        return;
    keyCapture_.reset();
    // std::exchange takes the captured key and empties editorKey_ in one step, so the next arming
    // starts with no key.
    const input::CapturedKey key = std::exchange(editorKey_, {});
    const int row = editorRow_;
    // Only with `apply` and a usable key does the model get SetKey on the editor's row; a success
    // redraws the list with that row still selected.
    if (apply && key.Usable() && model_.SetKey(row, key.code, key.name)) {
        ShowEvents(row);
        ShowNotices();
        return;
    }
    // Nothing taken: the field shows the row's key again.
    if (row >= 0 && row < static_cast<int>(model_.Rows().size()))
        Get<DUI::MEdit>(kIdValueField)
            ->SetTitle(m::NameInRow(model_.Rows()[static_cast<std::size_t>(row)].text));
    ShowNotices();  // a change refused: it would leave a key held
}

// `leaving` is false for each change of text and true on Return or loss of focus; only delay rows
// are handled.
void MacroPage::DelayTyped(bool leaving) {
    const int row = editorRow_;
    if (row < 0 || row >= static_cast<int>(model_.Rows().size()) ||
        model_.Rows()[static_cast<std::size_t>(row)].type != m::kEventDelay)
        return;
    auto* field = Get<DUI::MEdit>(kIdValueField);
    const std::string text = field->Editor()->text().toStdString();
    // An emptied field waits for the next digit; it is 1 ms only if left empty.
    if (text.empty() && !leaving)
        return;
    // Each change is stored at once through SetDelay, which clamps. When the stored value reads
    // differently from the text, the field is rewritten: "50000" becomes 10000 and "007" becomes
    // 7.
    const int value = model_.SetDelay(row, text);
    if (text != std::to_string(value))
        field->SetNumber(value);
    // Only this row of the list is rewritten, keeping its time stamp, instead of the whole list
    // being rebuilt.
    Get<DUI::CRecordList>(kIdEventList)
        ->SetRecordInfo(row, m::DelayText(value), m::kEventDelay, value, model_.Rows()[row].timeStamp);
    ShowNotices();
}

// Commits the repeat or fixed-delay field through the model and rewrites it when the stored value
// reads differently: a repeat of "0" shows 1 and "999" shows 255. The tooltip is set again
// afterwards.
void MacroPage::CommitField(int id) {
    auto* field = Get<DUI::MEdit>(id);
    const std::string text = field->Editor()->text().toStdString();
    const int value = id == kIdRepeatField ? model_.CommitRepeat(text) : model_.CommitFixedDelay(text);
    if (text != std::to_string(value))
        field->SetNumber(value);
    field->SetTooltip(GetText(id == kIdRepeatField ? m::kTextPlayRepeat : m::kTextFixedDelayField));
}

// ---- Menus -------------------------------------------------------------------------------

QPoint MacroPage::BelowControl(int id) const {
    // A global point two pixels below the control's bottom-left corner.
    MControl* control = Get<MControl>(id);
    return control->mapToGlobal(QPoint(0, control->height() + 2));
}

// Aligns the menu's right edge with the row's right edge, two pixels below the row. For example, a
// row ending at x 300 with a width of 150 and a scale of 1.5 gives 225, so the menu starts at x 75
// of the list; with row -1 the list's top edge is used.
QPoint MacroPage::BesideRow(int listId, int row, int menuWidth) const {
    auto* list = Get<DUI::ListBase>(listId);
    const QRectF rect = row >= 0 ? list->GetItemRect(row) : QRectF(0, 0, list->width(), 0);
    const int width = static_cast<int>(menuWidth * Window().GetScale());
    return list->mapToGlobal(
        QPoint(static_cast<int>(rect.right()) - width, static_cast<int>(rect.bottom()) + 2));
}

// Only one menu exists at a time: the old one closes before the new one is made. `message` is what
// the menu sends to the window when an item is chosen, with the item's id; OnWindowMessage handles
// it.
void MacroPage::OpenMenu(unsigned message, int width, const QPoint& at) {
    if (menu_)
        menu_->Close();
    menu_ = std::make_unique<DUI::MenuWnd>();
    menu_->Create(&Window(), at, message, width);
    // The page owns its menus, and the page outlives the window's widgets: a menu left
    // as their child would be deleted twice.
    if (QMenu* menu = menu_->Menu())
        menu->setParent(nullptr, menu->windowFlags());
}

// Export appears only with a macro selected, and Export all only when the library has macros;
// import is always offered.
void MacroPage::OpenLibraryMenu(const QPoint& at) {
    if (model_.Recording())
        return;
    OpenMenu(kMsgLibraryMenu, kLibraryMenuWidth, at);
    menu_->AddMenu(GetText(m::kTextImport), m::kLibraryImport);
    if (model_.SelectedId() > 0)
        menu_->AddMenu(GetText(m::kTextExport), m::kLibraryExport);
    menu_->AddMenu(GetText(m::kTextImportLibrary), m::kLibraryImportAll);
    if (!model_.Items().empty())
        menu_->AddMenu(GetText(m::kTextExportAll), m::kLibraryExportAll);
    menu_->Show();
}

void MacroPage::OpenInsertMenu() {
    // A full list leaves a notice from CanInsert, and the menu does not open.
    if (!model_.CanInsert()) {
        ShowNotices();
        return;
    }
    OpenMenu(kMsgInsertMenu, kInsertMenuWidth, BelowControl(kIdInsert));
    for (const auto& [text, item] : {std::pair<int, int>{m::kTextInsertLeftClick, m::kInsertLeftClick},
                                     {m::kTextInsertMiddleClick, m::kInsertMiddleClick},
                                     {m::kTextInsertRightClick, m::kInsertRightClick},
                                     {m::kTextInsertKey, m::kInsertKey},
                                     {m::kTextInsertDelay, m::kInsertDelay}}) {
        menu_->AddMenu(GetText(text), item);
    }
    menu_->Show();
}

// Top and Up appear only below row 0, Down and Bottom only above the last row. Row 0 of 3 offers
// Down and Bottom; a single-row list offers nothing, and the menu is not shown.
void MacroPage::OpenMoveMenu(int row) {
    if (model_.Recording() || row < 0)
        return;
    OpenMenu(kMsgMoveMenu, kMoveMenuWidth, BesideRow(kIdEventList, row, kMoveMenuWidth));
    const int last = static_cast<int>(model_.Rows().size()) - 1;
    if (row > 0) {
        menu_->AddMenu(GetText(m::kTextMoveTop), m::kMoveTop);
        menu_->AddMenu(GetText(m::kTextMoveUp), m::kMoveUp);
    }
    if (row < last) {
        menu_->AddMenu(GetText(m::kTextMoveDown), m::kMoveDown);
        menu_->AddMenu(GetText(m::kTextMoveBottom), m::kMoveBottom);
    }
    if (menu_->GetItemCount() > 0)
        menu_->Show();
}

// An empty path means the dialog was closed without a file, so nothing happens and no notice is
// shown. A successful import redraws everything; an export leaves the page as it was.
void MacroPage::RunLibraryItem(int item) {
    if (model_.Recording())
        return;
    switch (item) {
        case m::kLibraryImport:
        case m::kLibraryImportAll: {
            const std::string path = ChooseMacroFile(&Window(), MacroFileDialog::kImport, {});
            if (path.empty())
                return;
            if (model_.Import(path, item == m::kLibraryImportAll))
                ShowAll();
            break;
        }
        case m::kLibraryExport:
        case m::kLibraryExportAll: {
            const bool all = item == m::kLibraryExportAll;
            const std::string path =
                ChooseMacroFile(&Window(), MacroFileDialog::kExport,
                                all ? m::MacroModel::LibraryExportName() : model_.ExportName());
            if (!path.empty())
                model_.Export(path, all);
            break;
        }
        default:
            return;
    }
    ShowNotices();
}

void MacroPage::RunInsertItem(int item) {
    // The selected row is read before the key dialog opens; the new rows go after it, or at the
    // end when it is -1.
    const int row = SelectedRow();
    int code = 0;
    std::string name;
    if (item == m::kInsertKey) {
        const input::CapturedKey key = ChooseMacroKey(&Window());
        if (!key.Usable())
            return;  // closed without a key: nothing to insert
        code = key.code;
        name = key.name;
    }
    if (model_.Insert(item, row, code, name))
        ShowEvents(model_.LastInsertedRow());
    ShowNotices();
}

void MacroPage::RunMoveItem(int item) {
    // The moved row stays selected at its new index.
    const int moved = model_.Move(SelectedRow(), item);
    if (moved >= 0)
        ShowEvents(moved);
    ShowNotices();
}

// Only the three menu messages are handled; false lets other handlers take the rest. lParam
// carries the chosen item's id.
bool MacroPage::OnWindowMessage(unsigned message, DUI::WPARAM, DUI::LPARAM lParam, intptr_t& result) {
    if (message != kMsgLibraryMenu && message != kMsgInsertMenu && message != kMsgMoveMenu)
        return false;
    result = 0;
    const int item = static_cast<int>(lParam);
    if (message == kMsgLibraryMenu)
        RunLibraryItem(item);
    else if (message == kMsgInsertMenu)
        RunInsertItem(item);
    else
        RunMoveItem(item);
    return true;
}

// ---- Notifications -----------------------------------------------------------------------

int MacroPage::OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    const int index = static_cast<int>(wParam);
    if (model_.Recording() && id != kIdRecord)
        return 1;  // only the stop button acts while recording
    switch (id) {
        case kIdMacroList:
            if (code == DUI::kNotifyClick) {
                model_.Select(index);
                ShowOptions();
                ShowEvents(-1);
            } else if (code == DUI::kNotifyMore) {
                model_.Select(index);
                ShowOptions();
                ShowEvents(-1);
                OpenLibraryMenu(BesideRow(kIdMacroList, index, kLibraryMenuWidth));
            } else if (code == DUI::kNotifyKillFocus) {
                // Leaving the in-place edit offers the typed text to Rename. The item is then
                // rewritten with the stored name either way, so a blank or refused name shows the
                // old one again.
                model_.Rename(index, Get<DUI::MacroList>(kIdMacroList)->GetItemText(index));
                // The item shows the name stored, whatever was typed.
                if (index >= 0 && index < static_cast<int>(model_.Items().size()))
                    Get<DUI::MacroList>(kIdMacroList)->ModifyItemString(index, model_.Items()[index].shown);
            }
            return 1;
        case kIdEventList:
            if (code == DUI::kNotifyClick) {
                ShowEvents(index);
            } else if (code == DUI::kNotifyItemMore) {
                ShowEvents(index);
                OpenMoveMenu(index);
            }
            return 1;
        case kIdValueField:
            // Acts only while the editor shows a valid row.
            if (editorRow_ < 0 || editorRow_ >= static_cast<int>(model_.Rows().size()))
                return 1;
            // A delay row stores each change as it is typed; a key row arms its capture on focus
            // and applies it when focus leaves.
            if (model_.Rows()[static_cast<std::size_t>(editorRow_)].type == m::kEventDelay) {
                if (code == DUI::kNotifyTextChanged)
                    DelayTyped(false);
                else if (code == DUI::kNotifyKillFocus)
                    DelayTyped(true);
            } else if (code == DUI::kNotifySetFocus) {
                ArmKeyField();
            } else if (code == DUI::kNotifyKillFocus) {
                DisarmKeyField(true);
            }
            return 1;
        case kIdFixedDelayField:
        case kIdRepeatField:
            // These fields commit only on leaving, or on Return through the connection made in
            // Build.
            if (code == DUI::kNotifyKillFocus)
                CommitField(id);
            return 1;
        default:
            break;
    }
    if (code != DUI::kNotifyClick)
        return 0;
    switch (id) {
        case kIdAdd:
            // Add selects the new macro, so its empty options and events are shown.
            if (model_.Add()) {
                FillMacroList();
                ShowOptions();
                ShowEvents(-1);
            }
            return 1;
        case kIdDelete:
            // A cancelled, empty or failed deletion leaves the page as it was.
            if (model_.DeleteSelected() == m::MacroModel::Deleted::kDeleted)
                ShowAll();
            return 1;
        case kIdLibraryMenu:
            OpenLibraryMenu(BelowControl(kIdLibraryMenu));
            return 1;
        case kIdInsert:
            OpenInsertMenu();
            return 1;
        case kIdDeleteEvent: {
            const int row = SelectedRow();
            // The selection stays at the same index, or moves to the new last row: deleting row 4
            // of 5 selects min(4, 3) = 3, and deleting the only row selects -1.
            if (model_.DeleteRow(row))
                ShowEvents(std::min(row, static_cast<int>(model_.Rows().size()) - 1));
            ShowNotices();
            return 1;
        }
        case kIdClearAll:
            if (model_.ClearAll())
                ShowEvents(-1);
            ShowNotices();
            return 1;
        case kIdRecord:
            if (model_.Recording())
                StopRecording();
            else
                StartRecording();
            return 1;
        case kIdMoveUp:
        case kIdMoveDown:
            RunMoveItem(id == kIdMoveUp ? m::kMoveUp : m::kMoveDown);
            return 1;
        case kIdButtonBox: {
            const int row = editorRow_;
            // The notification's index is the chosen entry, and its data is the button value set
            // in RefreshTexts.
            const auto value = static_cast<int>(Get<DUI::MComboBox>(kIdButtonBox)->GetItemData(index));
            // Refused, the box shows the row's button again.
            model_.SetButton(row, value);
            // Redrawn either way, so a refused change shows the row's old button again.
            ShowEvents(row);
            ShowNotices();
            return 1;
        }
        case kIdTypeBox:
            return 1;  // it names the row's kind; a row keeps its kind
        default:
            break;
    }
    // Any radio of either table sets its option; ShowOptions then turns its field on or off.
    for (const Choice& c : kDelayRadios) {
        if (c.id == id) {
            model_.SetDelayMode(c.value);
            ShowOptions();
            return 1;
        }
    }
    for (const Choice& c : kPlayRadios) {
        if (c.id == id) {
            model_.SetPlayType(c.value);
            ShowOptions();
            return 1;
        }
    }
    return 0;
}

// ---- Texts -------------------------------------------------------------------------------

void MacroPage::RefreshTexts() {
    // Controls that do not exist are skipped.
    auto set = [this](int id, int text) {
        if (MControl* control = Get<MControl>(id))
            control->SetTitle(GetText(text));
    };
    set(kIdTitle, m::kTextPageTitle);
    set(kIdListCaption, m::kTextMacroList);
    set(kIdAdd, m::kTextNewMacro);
    set(kIdDelete, m::kTextDelete);
    set(kIdLibraryMenu, m::kTextImportExport);
    set(kIdEventsCaption, m::kTextEvents);
    set(kIdColumnNumber, m::kTextColumnNumber);
    set(kIdColumnEvent, m::kTextColumnEvent);
    set(kIdColumnOptions, m::kTextColumnOptions);
    set(kIdInsert, m::kTextInsert);
    set(kIdDeleteEvent, m::kTextDeleteEvent);
    set(kIdClearAll, m::kTextClearAll);
    set(kIdRecord, model_.Recording() ? m::kTextStopRecording : m::kTextRecord);
    set(kIdDelayCaption, m::kTextDelayCaption);
    set(kIdNoDelay, m::kTextNoDelay);
    set(kIdRecordedDelay, m::kTextRecordedDelay);
    set(kIdFixedDelay, m::kTextFixedDelay);
    set(kIdPlayCaption, m::kTextPlayCaption);
    set(kIdPlayWhileHeld, m::kTextPlayWhileHeld);
    set(kIdPlayToggle, m::kTextPlayToggle);
    set(kIdPlayRepeat, m::kTextPlayRepeat);
    set(kIdTypeLabel, m::kTextEventType);
    set(kIdValueLabel, m::kTextEventValue);
    Get<MControl>(kIdRecord)->SetTooltip(GetText(m::kTextRecordHint));
    Get<MControl>(kIdFixedDelayField)->SetTooltip(GetText(m::kTextFixedDelayField));
    Get<MControl>(kIdRepeatField)->SetTooltip(GetText(m::kTextPlayRepeat));
    Get<MControl>(kIdButtonBox)->SetTooltip(GetText(m::kTextTypeButton));
    Get<MControl>(kIdMoveUp)->SetTooltip(GetText(m::kTextMoveUp));
    Get<MControl>(kIdMoveDown)->SetTooltip(GetText(m::kTextMoveDown));
    auto* buttons = Get<DUI::MComboBox>(kIdButtonBox);
    // The entries keep the order of MouseButtons, so the selected index stays valid after they are
    // filled again with the new texts.
    const int chosen = buttons->GetCurSel();
    buttons->ResetContent();
    for (const m::MouseButton& button : m::MouseButtons())
        buttons->AddString(GetText(button.captionText), button.value);
    buttons->SetCurSel(chosen);
    if (!loaded_)
        return;
    // The macros' names follow the language, and so does the editor.
    model_.TranslateNames();
    auto* list = Get<DUI::MacroList>(kIdMacroList);
    // Names are rewritten in place rather than the list rebuilt, so the selection stays as it is.
    for (int i = 0; i < list->GetItemCount() && i < static_cast<int>(model_.Items().size()); ++i)
        list->ModifyItemString(i, model_.Items()[static_cast<std::size_t>(i)].shown);
    // The editor is drawn again so its type text follows the language.
    if (editorRow_ >= 0)
        ShowEditor(editorRow_);
}

// Closes the menu, stops and keeps any recording, drops a captured key without applying it, and
// ends an in-place rename.
void MacroPage::ClosePopups() {
    if (menu_)
        menu_->Close();
    if (model_.Recording())
        StopRecording();
    DisarmKeyField(false);
    Get<DUI::MacroList>(kIdMacroList)->EndEdit();
}

// ---- File dialogs ------------------------------------------------------------------------

std::string ChooseMacroFile(DUI::MDialog* parent, MacroFileDialog kind, const std::string& suggestedName) {
    // An installed answer replaces the dialog and gets the same arguments. Otherwise the
    // exchange-file dialog opens with the Import or Export title and the macro-file filter, given
    // LastFolder.
    if (FileAnswer())
        return FileAnswer()(kind, suggestedName);
    const bool exporting = kind == MacroFileDialog::kExport;
    const ExchangeFileRequest request{GetText(exporting ? m::kTextExport : m::kTextImport),
                                      GetText(m::kTextMacroFiles), exporting, suggestedName};
    return AskForExchangeFile(parent, request, LastFolder());
}

// Keeps the answer already installed and installs the new one; the destructor puts the kept one
// back, so nested scopes unwind in order.
ScopedMacroFileAnswer::ScopedMacroFileAnswer(MacroFileAnswer answer) : previous_(std::move(FileAnswer())) {
    FileAnswer() = std::move(answer);
}

ScopedMacroFileAnswer::~ScopedMacroFileAnswer() {
    FileAnswer() = std::move(previous_);
}

}  // namespace whisker::ui
