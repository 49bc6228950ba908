/*
 * Builds a modal dialog that takes a single key press for an inserted macro key event. Create
 * makes and centres the window, and InitUI places the caption, the close button, a read-only key
 * field and OK. Focus notifications on the field create and drop a KeyCapture. Its callback, Take,
 * keeps the first usable press in key_, shows its name, drops the capture and moves the focus to
 * OK. Run gives the field the focus, shows the dialog modally and returns key_ however it ended,
 * and ChooseMacroKey wraps create, run and destroy.
 */
#include "ui/pages/macro/RecordEditDlg.h"

#include <QLineEdit>

#include "app/TextTable.h"
#include "ui/pages/macro/MacroModel.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Edits.h"

namespace whisker::ui {

namespace {

constexpr int kTextClose = 5;
constexpr int kTextOk = 22;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

}  // namespace

RecordEditDlg::RecordEditDlg() = default;

RecordEditDlg::~RecordEditDlg() = default;

bool RecordEditDlg::Create(DUI::MDialog* parent) {
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    LoadBKImage("bk_prompt.png");
    SetCaptionHeight(36);
    // It belongs to the mouse being edited: when that goes, the dialog ends as closed.
    SetPopupEnd(DUI::PopupEnd::kClose);
    CenterWindow();
    return true;
}

void RecordEditDlg::InitUI(const QRect&) {
    auto* caption = Create<DUI::MText>(kIdCaption, QRect(20, 6, 280, 30));
    caption->SetTitle(GetText(macro::kTextInsertKey));
    GetSafeHwnd()->setWindowTitle(
        QString::fromStdString(GetText(macro::kTextInsertKey)));  // its accessible name
    caption->SetFont(15, true);

    auto* close = Create<DUI::MButton>(kIdClose, QRect(320, 6, 30, 30), DUI::MButton::Look::Image);
    close->SetImage("sysbtn_close.png", 4);
    close->SetTooltip(GetText(kTextClose));

    auto* label = Create<DUI::MText>(kIdLabel, QRect(20, 52, 66, 36));
    label->SetTitle(GetText(macro::kTextKey));
    auto* field = Create<DUI::MEdit>(kIdKey, QRect(90, 52, 250, 36), false);
    field->SetImage("img_edit.png", 4);
    field->SetTextColor(kWhite);
    field->SetAlignment(Qt::AlignCenter);
    field->SetLimitText(10);
    // Keys are taken, not typed: no text input, no input method.
    field->SetReadOnly(true);
    field->Editor()->setPlaceholderText(QString::fromStdString(GetText(macro::kTextPressAKey)));

    auto* ok = Create<DUI::MButton>(kIdOk, QRect(220, 102, 120, 36), DUI::MButton::Look::Filled);
    ok->SetTitle(GetText(kTextOk));
}

// Clears the shown name and replaces any earlier capture, so going back to the field takes a new
// key. key_ itself keeps the last taken key until another arrives.
void RecordEditDlg::Arm() {
    auto* field = GetControlAs<DUI::MEdit>(kIdKey);
    field->SetTitle({});
    input::KeyCapture::Options options;
    // The one key this field takes may be Tab.
    options.tabMovesFocus = false;
    capture_ = std::make_unique<input::KeyCapture>(
        field->Editor(), [this](const input::CapturedKey& key) { Take(key); }, options);
}

void RecordEditDlg::Take(const input::CapturedKey& key) {
    // Releases, unusable presses and codes above 0xFF are ignored and capture stays armed, so 0x1E
    // is taken while 0x100 is skipped.
    if (key.released || !key.Usable() || key.code > 0xFF)
        return;
    key_ = key;
    GetControlAs<DUI::MEdit>(kIdKey)->SetTitle(key.name);
    // One key: the keyboard is free again, and Enter accepts.
    capture_.reset();
    SetFocusControl(kIdOk);
}

// Every notification from the key field is consumed. Set-focus arms and kill-focus disarms, so
// keys are taken only while the field has the focus. Other controls act only on clicks, and 0
// leaves anything else to the base.
int RecordEditDlg::OnMessage(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    if (id == kIdKey) {
        if (code == DUI::kNotifySetFocus)
            Arm();
        else if (code == DUI::kNotifyKillFocus)
            capture_.reset();
        return 1;
    }
    if (code != DUI::kNotifyClick)
        return 0;
    if (id == kIdOk) {
        DoOK();
        return 1;
    }
    if (id == kIdClose) {
        DoCancel();
        return 1;
    }
    return 0;
}

input::CapturedKey RecordEditDlg::Run() {
    SetFocusControl(kIdKey);
    ShowModal();
    // No capture stays attached to the field's editor once the modal loop has ended.
    capture_.reset();
    return key_;
}

input::CapturedKey ChooseMacroKey(DUI::MDialog* parent) {
    RecordEditDlg dialog;
    // A failed Create gives a default key, which the header describes as code 0.
    if (!dialog.Create(parent))
        return {};
    input::CapturedKey key = dialog.Run();
    // The window is destroyed before the dialog object leaves scope.
    dialog.DestroyWindow();
    return key;
}

}  // namespace whisker::ui
