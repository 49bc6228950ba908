#pragma once

#include <string>

#include "ui/toolkit/MDialog.h"

// A modal "please wait" window: a text and a running bar while the owner waits for work
// that the user cannot hurry (a firmware read, a factory reset). The user cannot close
// it; the owner ends it with Close when the work is done, also when the work ended before
// the window got to run.
namespace whisker::ui {

class WaitDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "WaitDlg";
    static constexpr int kDesignWidth = 400;
    static constexpr int kDesignHeight = 150;
    // What Run returns when Close ended it.
    static constexpr int kClosed = 1;
    // Control ids.
    static constexpr int kIdText = 31;
    static constexpr int kIdBar = 32;

    explicit WaitDlg(std::string text);

    bool Create(DUI::MDialog* parent);

    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.

    using DUI::MDialog::Create;
    // Runs until Close; kClosed, or 0 when the window was destroyed instead. Returns at
    // once when Close came first.
    int Run();
    // Ends the run, or the run to come. UI thread only: a worker posts to the owner first.
    void Close();
    bool CloseRequested() const { return closeRequested_; }

    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }

    void InitUI(const QRect& client) override;
    bool OnKeyDown(int key, int modifiers) override;
    // The window manager's close button is the user's: refused. A posted close is the
    // owner's and ends the wait like Close.
    bool OnUserCloseWindow() override { return false; }
    void OnClose() override { Close(); }

private:
    void ShowTitle();
    std::string text_;
    bool closeRequested_ = false;
};

}  // namespace whisker::ui
