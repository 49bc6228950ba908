#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/input/KeyCapture.h"
#include "ui/pages/common/DevicePage.h"
#include "ui/pages/macro/MacroModel.h"

class QObject;
class QValidator;

namespace DUI {
class MenuWnd;
}

// The macro page: the macro library on the left, the events of the selected macro in the
// middle, and on the right the recorder, the delay and play options and the event editor
// of the selected row. The rules are MacroModel's; the page turns notifications, menu
// choices (window messages 1709 library, 1710 insert, 1711 move) and captured keys into
// its calls and shows what it holds.
//
// Recording takes the keys pressed while the event list has the focus in the active
// window (the record button puts the focus there), presses and releases, with the time
// between them. Tab leaves the list for the stop button, so the keyboard is never caught;
// a Tab key event is inserted through the editor's key dialog instead. Hiding the page,
// the mouse going away and the end of the window's popups stop a recording and save it.
namespace whisker::ui {

class MacroPage : public DevicePage {
public:
    static constexpr DUI::IdRange kIds{156, 191};

    // Controls.
    static constexpr int kIdMacroList = 156;
    static constexpr int kIdAdd = 157;
    static constexpr int kIdDelete = 158;
    static constexpr int kIdTitle = 159;
    static constexpr int kIdEventsCaption = 160;
    static constexpr int kIdListCaption = 161;
    static constexpr int kIdLibraryMenu = 162;  // import and export, also with no macro
    static constexpr int kIdColumnNumber = 163;
    static constexpr int kIdColumnEvent = 164;
    static constexpr int kIdColumnOptions = 165;
    static constexpr int kIdEventList = 166;
    static constexpr int kIdInsert = 167;
    static constexpr int kIdDeleteEvent = 168;
    static constexpr int kIdClearAll = 169;
    static constexpr int kIdEditorBack = 171;
    static constexpr int kIdRecord = 172;
    static constexpr int kIdDelayCaption = 173;
    static constexpr int kIdNoDelay = 174;
    static constexpr int kIdRecordedDelay = 175;
    static constexpr int kIdFixedDelay = 176;
    static constexpr int kIdFixedDelayField = 178;
    static constexpr int kIdFixedDelayUnit = 179;
    static constexpr int kIdPlayCaption = 180;
    static constexpr int kIdPlayWhileHeld = 181;
    static constexpr int kIdPlayToggle = 182;
    static constexpr int kIdPlayRepeat = 183;
    static constexpr int kIdRepeatField = 184;
    static constexpr int kIdTypeLabel = 185;
    static constexpr int kIdTypeBox = 186;
    static constexpr int kIdValueField = 187;
    static constexpr int kIdButtonBox = 188;
    static constexpr int kIdValueLabel = 189;
    static constexpr int kIdMoveUp = 190;
    static constexpr int kIdMoveDown = 191;

    // The window messages of the page's menus: the item chosen comes in lParam.
    static constexpr unsigned kMsgLibraryMenu = 1709;
    static constexpr unsigned kMsgInsertMenu = 1710;
    static constexpr unsigned kMsgMoveMenu = 1711;

    // `layoutId`: the window's layout area the page lives in.
    MacroPage(DUI::MDialog& window, PageServices& services, int layoutId);
    ~MacroPage() override;

    void Refresh(const session::DeviceState& state, unsigned aspects) override;
    void OnJobFinished(const session::JobResult& result) override;
    int OnNotify(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    bool OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam, intptr_t& result) override;
    void RefreshTexts() override;
    void ClosePopups() override;

    macro::MacroModel& Model() { return model_; }
    bool Recording() const { return model_.Recording(); }
    // Whether the editor's value field is taking a key now.
    bool KeyFieldArmed() const { return keyCapture_ != nullptr; }
    // The menus while open (tests choose their items).
    DUI::MenuWnd* OpenMenu() const { return menu_.get(); }

private:
    void Build() override;
    void OnShown() override;

    // Reads the library of the open product again and shows it.
    void Load();
    void ShowAll();
    void FillMacroList();
    void ShowOptions();
    // The rows again; `select` becomes the selected row and the editor shows it (-1: none).
    void ShowEvents(int select);
    void ShowEditor(int row);
    void HideEditor();
    void AppendNewRows();
    void ShowNotices();
    void SetRecordingLook(bool recording);

    void StartRecording();
    void StopRecording();
    void OnRecordedKey(const input::CapturedKey& key);
    void ArmKeyField();
    void DisarmKeyField(bool apply);

    void OpenMenu(unsigned message, int width, const QPoint& at);
    void OpenLibraryMenu(const QPoint& at);
    void OpenInsertMenu();
    void OpenMoveMenu(int row);
    QPoint BelowControl(int id) const;
    QPoint BesideRow(int listId, int row, int menuWidth) const;
    void RunLibraryItem(int item);
    void RunInsertItem(int item);
    void RunMoveItem(int item);
    int SelectedRow() const;

    void CommitField(int id);
    void DelayTyped(bool leaving);

    macro::MacroModel model_;
    std::unique_ptr<input::KeyCapture> recordCapture_;
    std::unique_ptr<input::KeyCapture> keyCapture_;
    std::unique_ptr<DUI::MenuWnd> menu_;
    std::unique_ptr<QObject> watcher_;
    bool loaded_ = false;
    int deviceType_ = -1;  // whose store the shown macros come from
    int editorRow_ = -1;
    input::CapturedKey editorKey_;
    QValidator* digits_ = nullptr;  // the value field's, while it holds a delay
};

// The file dialogs of the macro files. A test answers them through ScopedMacroFileAnswer
// instead of a window.
enum class MacroFileDialog { kImport, kExport };
// The path chosen; empty when the user cancelled. `suggestedName`: the export's file name.
std::string ChooseMacroFile(DUI::MDialog* parent, MacroFileDialog kind, const std::string& suggestedName);

using MacroFileAnswer = std::function<std::string(MacroFileDialog kind, const std::string& suggestedName)>;
class ScopedMacroFileAnswer {
public:
    explicit ScopedMacroFileAnswer(MacroFileAnswer answer);
    ~ScopedMacroFileAnswer();
    ScopedMacroFileAnswer(const ScopedMacroFileAnswer&) = delete;
    ScopedMacroFileAnswer& operator=(const ScopedMacroFileAnswer&) = delete;

private:
    MacroFileAnswer previous_;
};

}  // namespace whisker::ui
