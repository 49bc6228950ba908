#pragma once

#include <functional>
#include <string>

#include "ui/toolkit/MDialog.h"

// The message box every page uses for its questions and notices: a title line, a message
// that wraps over several lines, and one button (OK) or two (OK and Cancel). It runs
// modally over its parent and stays above it.
namespace whisker::ui {

// Button kinds: 4 asks a question with two buttons, any other kind has one button.
inline constexpr int kMessageOneButton = 0;
inline constexpr int kMessageTwoButtons = 4;
// Results: the first button, or Cancel (second button, Escape, the window closed).
inline constexpr int kMessageOk = 1;
inline constexpr int kMessageCancel = 2;

// What a caller asked to show; text ids are 0 when the texts were given as they are.
struct MessageRequest {
    int titleId = 0;
    int messageId = 0;
    std::string title;
    std::string message;
    int kind = kMessageOneButton;
};

// The answer a test gives in place of the user; see ScopedMessageAnswer.
using MessageAnswerHook = std::function<int(const MessageRequest&)>;

class CUIMessageBox : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "MessageBox";
    static constexpr int kDesignWidth = 430;
    static constexpr int kDesignHeight = 230;
    // Control ids.
    static constexpr int kIdTitle = 31;
    static constexpr int kIdMessage = 32;
    static constexpr int kIdOk = 33;
    static constexpr int kIdCancel = 34;

    CUIMessageBox(std::string title, std::string message, int kind);

    bool TwoButtons() const { return kind_ == kMessageTwoButtons; }
    // Makes the window over `parent` (may be nullptr), centred on it.
    bool Create(DUI::MDialog* parent);
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;
    // Runs the box until a button, Escape or a close ends it; kMessageOk or kMessageCancel.
    // A one-button box only informs, so every way of closing it answers kMessageOk.
    int Run();

    void InitUI(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;

private:
    std::string title_;
    std::string message_;
    int kind_;
};

// Shows the texts `titleId` and `messageId` of the current language and returns
// kMessageOk or kMessageCancel.
int ShowMessage(DUI::MDialog* parent, int titleId, int messageId, int kind);
// The same with texts made by the caller (a job's failure, for example).
int ShowMessageText(DUI::MDialog* parent, const std::string& title, const std::string& message, int kind);

// While alive, every ShowMessage is answered by `answer` instead of a window, so GUI tests
// can drive pages that ask questions. Scopes nest; the previous hook returns at the end.
class ScopedMessageAnswer {
public:
    explicit ScopedMessageAnswer(MessageAnswerHook answer);
    ~ScopedMessageAnswer();
    ScopedMessageAnswer(const ScopedMessageAnswer&) = delete;
    ScopedMessageAnswer& operator=(const ScopedMessageAnswer&) = delete;

private:
    MessageAnswerHook previous_;
};

}  // namespace whisker::ui
