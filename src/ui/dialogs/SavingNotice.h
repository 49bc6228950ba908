#pragma once

#include <QRect>
#include <QTimer>
#include <memory>
#include <string>

#include "session/DeviceJob.h"
#include "ui/toolkit/MDialog.h"

// The notice shown in a strip of the main window's frame while settings go to the mouse:
// "Saving settings…" with a running bar when a write is posted, "Settings saved" when it
// is done, or "Not saved" with the reason when the mouse refused or never answered. It
// hides itself a while after the last write; every write restarts that period, so a burst
// of changes keeps it up until the burst is over. It has no buttons, never takes the focus
// and lets clicks through. It is a part of the main window, not a window over it, so it
// never covers the control in use; a screen reader meets it as a notification named by
// its status (the reason is its description) and hears of each change.
namespace whisker::ui {

class SaveWaitDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "SaveWaitDlg";
    static constexpr int kDesignWidth = 560;
    static constexpr int kDesignHeight = 32;
    static constexpr int kDefaultVisibleMs = 2000;
    // A failure stays longer: the user has to read why the change did not reach the mouse.
    static constexpr int kDefaultFailureVisibleMs = 6000;
    // Control ids.
    static constexpr int kIdStatus = 32;
    static constexpr int kIdBar = 33;
    static constexpr int kIdReason = 34;

    enum class Phase { kHidden, kSaving, kSaved, kFailed };

    // The periods after the last write (tests shorten them).
    explicit SaveWaitDlg(int visibleMs = kDefaultVisibleMs, int failureVisibleMs = kDefaultFailureVisibleMs);
    ~SaveWaitDlg() override;
    SaveWaitDlg(const SaveWaitDlg&) = delete;
    SaveWaitDlg& operator=(const SaveWaitDlg&) = delete;

    // Makes the notice, hidden, in `area` of the main window's design (a strip of its frame
    // where no control is; empty: along the middle of its bottom edge). It follows the
    // window's scale. False when it exists already.
    bool Create(DUI::MDialog* mainWindow, const QRect& area = {});
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;

    // A write was posted: "Saving settings…" with the running bar, hidden again after the
    // period. UI thread only.
    void ShowSaving();
    // A write finished. A success says so; a failure says "Not saved" and why, and stays
    // up until the notice hides: a later success of the same burst does not cover it.
    void Show(const session::JobResult& result);
    // Hides at once (the main window goes to the tray, or ends).
    void HideNow();

    Phase GetPhase() const { return phase_; }
    std::string StatusText() const;
    std::string ReasonText() const;
    // Milliseconds until the notice hides; -1 when it is not counting down.
    int RemainingMs() const;

    void InitUI(const QRect& client) override;
    void OnPaint(QPainter& painter) override;
    void DestroyWindow() override;

private:
    void Present(int periodMs);
    // Into its area of the main window, as the window is scaled now.
    void Place();
    void SetTexts(const std::string& status, const std::string& reason);
    void OnHideTimer();

    int visibleMs_;
    int failureVisibleMs_;
    Phase phase_ = Phase::kHidden;
    QTimer hideTimer_;
    DUI::MDialog* mainWindow_ = nullptr;
    QRect area_;
    std::unique_ptr<QObject> resizeWatch_;  // places the notice again when the window is resized
};

}  // namespace whisker::ui
