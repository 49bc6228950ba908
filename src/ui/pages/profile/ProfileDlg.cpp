/*
 * Shows the profile dialog as a popup just above an anchor rectangle, runs it modally, and turns
 * each way of ending it into ProfileMessage values that OpenProfileDialog posts to the window once
 * the dialog is destroyed. ProfileList paints the active row's dot and handles the keys.
 * ProfileDlg passes list and button notifications to its ProfileDialogModel and ends through
 * Finish; the ending_ flag lets only the first ending of each Run count. RunProfileAction is the
 * window's side: it asks for a file where one is needed and calls ProfileActions.
 * ChooseProfileFile shows the file dialog unless a ScopedProfileFileAnswer has installed an
 * answer, which that object swaps back out when it is destroyed.
 */
#include "ui/pages/profile/ProfileDlg.h"
#include "ui/pages/common/ExchangeFileDialog.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QStringList>
#include <QWidget>

#include "app/TextTable.h"
#include "ui/dialogs/MessageBoxDlg.h"
#include "ui/pages/settings/SettingsTexts.h"
#include "ui/toolkit/BasicControls.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/Popups.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace texts = settings_texts;

namespace {

// The gap between the dialog's bottom edge and the anchor's top edge, in design units; CreateAbove
// scales it like the height.
constexpr int kDesignGapAboveButton = 5;

// A function-local static shared by every call of ChooseProfileFile; it is empty unless a
// ScopedProfileFileAnswer has set it, and while it is set no file window opens.
ProfileFileAnswer& FileAnswer() {
    static ProfileFileAnswer answer;
    return answer;
}

// The folder the last file dialog ended in, for the next one.
QString& LastFolder() {
    // Starts empty and is handed by reference to AskForExchangeFile, so import and export share
    // the remembered folder.
    static QString folder;
    return folder;
}

}  // namespace

// ---- The list ----

void ProfileList::PaintRow(QPainter& painter, const QRectF& box, int index, bool selected) {
    // The base row is drawn first so that the dot lands on top of it.
    DListBox::PaintRow(painter, box, index, selected);
    if (index != active_)
        return;
    // The active profile: a dot before its name.
    const double radius = 3 * ScaleY();
    // The radius follows the vertical scale and the 7-unit left offset follows the horizontal
    // scale, so the dot keeps its place when the frame is scaled.
    painter.setPen(Qt::NoPen);
    painter.setBrush(DUI::theme::Accent());
    painter.drawEllipse(QPointF(box.left() + 7 * ScaleX(), box.center().y()), radius, radius);
}

void ProfileList::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Down:
            // Down on the last row stays on it, and Up on the first row stays on it, because both
            // are clamped.
            SetCurSel(std::min(GetItemCount() - 1, GetCurSel() + 1));
            return;
        case Qt::Key_Up:
            SetCurSel(std::max(0, GetCurSel() - 1));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // Enter, Return and Space choose the selected row the way a click does.
            Choose(GetCurSel());
            return;
        default:
            // Every other key, including F2 for renaming, gets the list's default handling.
            DListBox::keyPressEvent(event);
    }
}

// ---- The dialog ----

ProfileDlg::ProfileDlg(SettingsDatabase* store, ProfileId active) : model_(store, active) {}

ProfileDlg::~ProfileDlg() {
    // The popup callback captures this, so its registration must not outlive the dialog.
    DUI::Popups::Remove(this);
}

bool ProfileDlg::CreateAbove(DUI::MDialog* parent, const QRect& anchor) {
    // The window is made at design size first; its real size is set just below from the anchor.
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    // Placed on the frame's scale: the anchor's width is the button's width on screen.
    const double scale = anchor.width() / static_cast<double>(kDesignWidth);
    // For example, an anchor 380 px wide gives scale 2.0, height lround(205 × 2) = 410 and gap
    // lround(5 × 2) = 10, so the top sits 420 px above the anchor's top.
    const int height = static_cast<int>(std::lround(kDesignHeight * scale));
    const int gap = static_cast<int>(std::lround(kDesignGapAboveButton * scale));
    MoveWindow(QRect(anchor.left(), anchor.top() - gap - height, anchor.width(), height));
    // When the mouse goes away the dialog goes too, without a choice.
    DUI::Popups::Add(this, DUI::PopupEnd::kClose, [this] {
        messages_.clear();
        ending_ = true;
        DoCancel();
    });
    return true;
}

ProfileList* ProfileDlg::List() const {
    return GetControlAs<ProfileList>(kIdList);
}

void ProfileDlg::InitUI(const QRect&) {
    Create<DUI::MPicture>(kIdBackground, QRect(0, 0, kDesignWidth, kDesignHeight))
        ->SetImage("img_area_content.png");
    ProfileList* list = Create<ProfileList>(kIdList, QRect(8, 8, 174, 144));
    list->SetRowHeight(36);
    list->SetFont(13, false);
    // Each row carries its profile id as item data, which CurrentProfile and OnMessage read back.
    for (const ProfileItem& item : model_.Items())
        list->AddString(item.shown, item.profile);
    // When the active profile is not in the list, IndexOf gives -1 and no row gets the dot.
    list->SetCurData(model_.Active());
    list->SetActiveIndex(model_.IndexOf(model_.Active()));
    for (int id : {kIdImport, kIdExport}) {
        // Both buttons are 85 wide at y 160: Import at x 8 and Export at x 97, under the list.
        auto* button = Create<DUI::MButton>(id, QRect(id == kIdImport ? 8 : 97, 160, 85, 36),
                                            DUI::MButton::Look::Outline);
        // A size smaller than the list's: six CJK characters ("エクスポート") fit 85 px.
        button->SetFont(12, false);
    }
    ShowTexts();
}

void ProfileDlg::ShowTexts() {
    // The window's title is what a screen reader announces; its name stays for FindWindow.
    GetSafeHwnd()->setWindowTitle(QString::fromStdString(GetText(texts::kProfileList)));
    List()->SetTooltip(GetText(texts::kProfile));
    GetControl(kIdImport)->SetTitle(GetText(texts::kImport));
    GetControl(kIdExport)->SetTitle(GetText(texts::kExport));
}

void ProfileDlg::ShowWindow(int command) {
    MDialog::ShowWindow(command);
    // It ends when it loses activation, so it must have it first.
    if (command != DUI::kSwHide && GetSafeHwnd()) {
        GetSafeHwnd()->activateWindow();
        // The list takes focus so that the arrow keys work at once.
        SetFocusControl(kIdList);
    }
}

std::vector<ProfileMessage> ProfileDlg::Run() {
    // Reset so that a dialog run again starts with no messages and can end again.
    messages_.clear();
    ending_ = false;
    ShowModal();
    // After the modal loop the mouse-away callback must no longer cancel the dialog.
    DUI::Popups::Remove(this);
    return messages_;
}

ProfileId ProfileDlg::CurrentProfile() const {
    ProfileList* list = List();
    // 0 when nothing is selected; callers skip acting on profile 0.
    return list && list->GetCurSel() >= 0 ? static_cast<ProfileId>(list->GetCurData()) : 0;
}

void ProfileDlg::Finish(std::vector<ProfileMessage> messages) {
    // Only the first ending in a Run counts; later calls keep the messages it stored.
    if (ending_)
        return;
    ending_ = true;
    messages_ = std::move(messages);
    DoOK();
}

void ProfileDlg::Dismiss() {
    if (ending_)
        return;
    // Any open name edit is closed before the model is asked, because Dismiss reports a rename
    // only if Rename has already stored it.
    List()->EndEdit();
    Finish(model_.Dismiss());
}

int ProfileDlg::OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM) {
    ProfileList* list = List();
    if (id == kIdList) {
        switch (code) {
            case DUI::kNotifyClick: {
                const ProfileId profile = CurrentProfile();
                list->EndEdit();
                // A click with no selected row ends nothing, but the notification still counts as
                // handled.
                if (profile != 0)
                    Finish(model_.Choose(profile));
                return 1;
            }
            case DUI::kNotifyMore:
                // wParam is the row whose more button was pressed.
                list->BeginEdit(static_cast<int>(wParam));
                return 1;
            case DUI::kNotifyKillFocus: {
                // The edit ended: the name is stored now; a refused one shows as before.
                const int index = static_cast<int>(wParam);
                const ProfileId profile = static_cast<ProfileId>(list->GetItemData(index));
                model_.Rename(profile, list->GetItemText(index));
                const int at = model_.IndexOf(profile);
                // When the row's profile is not in the model, the row keeps what was typed.
                if (at >= 0)
                    list->ModifyItemString(index, model_.Items()[static_cast<std::size_t>(at)].shown);
                return 1;
            }
            default:
                return 0;
        }
    }
    if ((id == kIdImport || id == kIdExport) && code == DUI::kNotifyClick) {
        const ProfileId profile = CurrentProfile();
        list->EndEdit();
        // Both buttons act on the selected profile; the model puts the select of a renamed profile
        // before the import or export.
        if (profile != 0)
            Finish(id == kIdImport ? model_.Import(profile) : model_.Export(profile));
        return 1;
    }
    return 0;
}

int ProfileDlg::OnNcActivate(bool active) {
    // A click outside: the dialog ends as if nothing was chosen.
    if (!active && IsModal())
        Dismiss();
    return 0;
}

bool ProfileDlg::OnKeyDown(int key, int) {
    // Other keys, or Escape when the dialog is not modal, get the default handling.
    if (key != Qt::Key_Escape || !IsModal())
        return false;
    ProfileList* list = List();
    if (list->IsEditing()) {
        // Escape in the name field drops what was typed and keeps the dialog open.
        const int row = list->GetCurSel();
        // The text typed so far is replaced by the model's shown name, which is the name last
        // stored.
        const int at = model_.IndexOf(row >= 0 ? static_cast<ProfileId>(list->GetItemData(row)) : 0);
        if (at >= 0)
            list->InPlaceEditor()->setText(
                QString::fromStdString(model_.Items()[static_cast<std::size_t>(at)].shown));
        list->EndEdit();
        return true;
    }
    // Escape outside an edit ends the dialog as a click outside does.
    Dismiss();
    return true;
}

void ProfileDlg::OnClose() {
    // The window manager's close: as a click outside.
    if (IsModal())
        Dismiss();
}

// ---- The window's side ----

void OpenProfileDialog(DUI::MDialog& window, PageServices& services, const QRect& anchor) {
    // The dialog lives on the stack; Run blocks until it ends.
    ProfileDlg dialog(services.Store(), services.State().profile);
    if (!dialog.CreateAbove(&window, anchor))
        return;
    const std::vector<ProfileMessage> messages = dialog.Run();
    dialog.DestroyWindow();
    // The window acts on the choice once the dialog has gone.
    for (const ProfileMessage& m : messages)
        window.PostMessage(kMsgProfileAction, m.action, m.profile);
}

namespace {

// Why an import changed nothing, or what it changed on the way in: the user learns both.
void TellImport(DUI::MDialog& window, const ImportReport& report) {
    // The problem's text comes first, then its reason on its own line, then one line per
    // adjustment. For example, missing sections with a reason and one note gives three lines.
    // Nothing is shown when all of these are empty.
    std::string message;
    if (report.problem != ImportProblem::kNone) {
        message = GetText(ProfileActions::ProblemText(report.problem));
        if (!report.reason.empty())
            message += "\n" + report.reason;
    }
    for (const std::string& note : report.adjusted)
        message += (message.empty() ? "" : "\n") + note;
    if (!message.empty())
        ShowMessageText(&window, GetText(texts::kNotice), message, kMessageOneButton);
}

}  // namespace

void RunProfileAction(DUI::MDialog& window, PageServices& services, DUI::WPARAM action, DUI::LPARAM lParam) {
    const auto profile = static_cast<ProfileId>(lParam);
    // An lParam of 0 or below names no profile, and nothing is done.
    if (profile <= 0)
        return;
    ProfileActions actions(services);
    switch (action) {
        case kProfileSelect:
            actions.Select(profile);
            return;
        case kProfileImport: {
            const std::string path = ChooseProfileFile(&window, ProfileFileDialog::kImport, {});
            // An empty path means the user cancelled; nothing is imported and nothing is told.
            if (path.empty())
                return;
            TellImport(window, actions.Import(profile, path));
            return;
        }
        case kProfileExport: {
            // The suggested file name is the profile's shown name made fit for a file name, with
            // ".xml" added.
            const std::string path = ChooseProfileFile(&window, ProfileFileDialog::kExport,
                                                       ProfileFileName(actions.ShownName(profile)));
            // Only a failed write shows a notice; a cancelled dialog stays silent.
            if (!path.empty() && !actions.Export(profile, path))
                services.Ask(texts::kNotice, texts::kProfileNotWritten, AskButtons::kOk);
            return;
        }
        default:
            return;
    }
}

std::string ChooseProfileFile(DUI::MDialog* parent, ProfileFileDialog kind,
                              const std::string& suggestedName) {
    // An installed answer takes the place of the window entirely.
    if (FileAnswer())
        return FileAnswer()(kind, suggestedName);
    const bool exporting = kind == ProfileFileDialog::kExport;
    const ExchangeFileRequest request{GetText(exporting ? texts::kExport : texts::kImport),
                                      GetText(texts::kProfileFiles), exporting, suggestedName};
    return AskForExchangeFile(parent, request, LastFolder());
}

ScopedProfileFileAnswer::ScopedProfileFileAnswer(ProfileFileAnswer answer)
    : previous_(std::move(FileAnswer())) {
    FileAnswer() = std::move(answer);
}

ScopedProfileFileAnswer::~ScopedProfileFileAnswer() {
    FileAnswer() = std::move(previous_);
}

}  // namespace whisker::ui
