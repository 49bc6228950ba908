#pragma once

#include <memory>
#include <string>

#include "ui/input/KeyCapture.h"
#include "ui/toolkit/MDialog.h"

// The dialog in which the user presses the key an inserted key event plays. Its field
// takes one key while it has the focus in the active window (any key: Tab, Enter and the
// modifiers too), shows its name and hands the focus to OK, so Enter then accepts. Going
// back to the field takes another key. The key is kept however the dialog closes: OK, the
// close button or Escape after a key was pressed all give it.
namespace whisker::ui {

class RecordEditDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "RecordEditDlg";
    static constexpr int kDesignWidth = 360;
    static constexpr int kDesignHeight = 150;

    // Control ids.
    static constexpr int kIdCaption = 31;
    static constexpr int kIdClose = 32;
    static constexpr int kIdLabel = 33;
    static constexpr int kIdKey = 34;
    static constexpr int kIdOk = 35;

    RecordEditDlg();
    ~RecordEditDlg() override;

    // Makes the window over `parent`, centred on it.
    bool Create(DUI::MDialog* parent);
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;
    // Runs it modally; the key taken, if any.
    input::CapturedKey Run();
    const input::CapturedKey& Key() const { return key_; }
    // Whether the field is taking a key now.
    bool Armed() const { return capture_ != nullptr; }

    void InitUI(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;

private:
    void Arm();
    void Take(const input::CapturedKey& key);

    std::unique_ptr<input::KeyCapture> capture_;
    input::CapturedKey key_;
};

// Opens the dialog over `parent`; the key pressed in it (code 0 when none).
input::CapturedKey ChooseMacroKey(DUI::MDialog* parent);

}  // namespace whisker::ui
