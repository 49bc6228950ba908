#include "ui/dialogs/MessageBoxDlg.h"

#include <QWidget>
#include <utility>

#include "app/TextTable.h"
#include "ui/toolkit/MControl.h"

namespace whisker::ui {

namespace {

// Texts of the buttons: a lone button acknowledges, a pair confirms or cancels.
constexpr int kTextOneButtonOk = 20;
constexpr int kTextConfirm = 23;
constexpr int kTextCancel = 25;

MessageAnswerHook& AnswerHook() {
    static MessageAnswerHook hook;
    return hook;
}

// A hook answers for the user; one-button boxes still answer OK whatever it says, as the
// window would.
int Answer(const MessageRequest& request, DUI::MDialog* parent) {
    if (AnswerHook()) {
        const int answer = AnswerHook()(request);
        if (request.kind != kMessageTwoButtons)
            return kMessageOk;
        return answer == kMessageOk ? kMessageOk : kMessageCancel;
    }
    CUIMessageBox box(request.title, request.message, request.kind);
    if (!box.Create(parent))
        return request.kind == kMessageTwoButtons ? kMessageCancel : kMessageOk;
    const int result = box.Run();
    box.DestroyWindow();
    return result;
}

}  // namespace

CUIMessageBox::CUIMessageBox(std::string title, std::string message, int kind)
    : title_(std::move(title)), message_(std::move(message)), kind_(kind) {}

bool CUIMessageBox::Create(DUI::MDialog* parent) {
    // A tool window: it belongs to its parent and has no entry of its own in the task bar.
    if (!MDialog::Create(parent, kWindowName, DUI::kWsPopup, DUI::kWsExToolWindow,
                         QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    LoadBKImage("bk_prompt.png");
    SetCaptionHeight(50);
    // Screen readers announce the window by its title: the one the user sees.
    GetSafeHwnd()->setWindowTitle(QString::fromStdString(title_));
    // When what it asks about goes away (the mouse unplugged), it ends as cancelled.
    SetPopupEnd(DUI::PopupEnd::kClose);
    CenterWindow();
    // A question must not vanish behind another window while the program waits for it.
    SetTopMost(true);
    return true;
}

int CUIMessageBox::Run() {
    SetFocusControl(TwoButtons() ? kIdCancel : kIdOk);
    const int result = ShowModal();
    if (!TwoButtons())
        return kMessageOk;
    // Escape, the window manager's close and a destroyed window all count as Cancel, so a
    // question that was not answered never goes ahead.
    return result == kMessageOk ? kMessageOk : kMessageCancel;
}

void CUIMessageBox::InitUI(const QRect&) {
    DUI::MControl* title = CreateControl("MText", kIdTitle, QRect(20, 14, 390, 32), title_);
    title->SetFont(16, true);
    title->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // Tall enough for four wrapped lines of a long message in either language.
    DUI::MControl* message = CreateControl("MText", kIdMessage, QRect(28, 54, 374, 108), message_);
    message->SetFont(16, false);
    message->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    const QSize button(120, 36);
    const int top = 176;
    if (TwoButtons()) {
        CreateControl("MButton", kIdOk, QRect(QPoint(85, top), button), GetText(kTextConfirm))
            ->SetImage("img_button.png", 4);
        CreateControl("MButton", kIdCancel, QRect(QPoint(225, top), button), GetText(kTextCancel))
            ->SetImage("img_button.png", 4);
    } else {
        CreateControl("MButton", kIdOk, QRect(QPoint(155, top), button), GetText(kTextOneButtonOk))
            ->SetImage("img_button.png", 4);
    }
}

int CUIMessageBox::OnMessage(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    if (code != DUI::kNotifyClick)
        return 0;
    if (id == kIdOk) {
        DoOK();
        return 1;
    }
    if (id == kIdCancel) {
        DoCancel();
        return 1;
    }
    return 0;
}

int ShowMessage(DUI::MDialog* parent, int titleId, int messageId, int kind) {
    MessageRequest request{titleId, messageId, GetText(titleId), GetText(messageId), kind};
    return Answer(request, parent);
}

int ShowMessageText(DUI::MDialog* parent, const std::string& title, const std::string& message, int kind) {
    return Answer(MessageRequest{0, 0, title, message, kind}, parent);
}

ScopedMessageAnswer::ScopedMessageAnswer(MessageAnswerHook answer) : previous_(std::move(AnswerHook())) {
    AnswerHook() = std::move(answer);
}

ScopedMessageAnswer::~ScopedMessageAnswer() {
    AnswerHook() = std::move(previous_);
}

}  // namespace whisker::ui
