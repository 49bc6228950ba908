#pragma once

#include <QRect>
#include <QSize>
#include <memory>
#include <string>

#include "ui/toolkit/MDialog.h"

class QTimer;

// The on-screen DPI indicator: a small pop-up near the bottom-right corner of the primary
// screen that shows a DPI value the user or the mouse just chose, and hides itself a
// while after the last value. It never takes the focus, so a game or the window the user
// types in keeps it, and it stays above other windows. There is one per main window, made
// hidden at start; the mouse's reports reach it through PostValue from any thread.
namespace whisker::ui {

class DpiIndicatorDlg : public DUI::MDialog {
public:
    static constexpr int kDefaultShowMs = 2000;
    static constexpr const char* kWindowName = "DPIMsgDlg";
    // A value to show, posted to the window: wParam is the DPI.
    static constexpr unsigned kMsgShowValue = DUI::kWmUser + 56;

    // Control ids.
    static constexpr int kIdClose = 30;
    static constexpr int kIdValue = 31;
    static constexpr int kIdUnit = 32;
    static constexpr int kIdBar = 33;
    // The bar's full scale; a larger value fills it.
    static constexpr int kBarRange = 16000;

    // `showMs`: how long a value stays after the last one (tests shorten it).
    explicit DpiIndicatorDlg(int showMs = kDefaultShowMs);
    ~DpiIndicatorDlg() override;

    // Makes the window, hidden, without a parent: it must be able to show while the main
    // window sits in the tray. False when it exists already.
    bool Create();
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;

    // Whether the product's description lets the indicator show ("show_dpitips"). While
    // off, Show does nothing, and turning it off hides a value already on screen.
    void SetTipsShown(bool shown);
    bool TipsShown() const { return tipsShown_; }

    // Shows `dpi` and (re)starts the hide period. UI thread only.
    void Show(int dpi);
    // The same from any thread: the value arrives on the UI thread, later.
    void PostValue(int dpi);

    int Value() const { return value_; }
    int ShowMs() const { return showMs_; }
    // Milliseconds until the value hides; -1 when none is on its way out.
    int RemainingMs() const;

    // Where a window of `size` goes in a screen's available area: 2 pixels inside its
    // bottom-right corner, but never above or left of the area.
    static QRect PlaceInArea(const QRect& available, const QSize& size);
    // False where the compositor places windows itself (Wayland): the indicator then takes
    // the place it is given.
    static bool CanPlaceWindows();

    void InitUI(const QRect& client) override;
    void UISize(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    intptr_t OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) override;
    void OnPaint(QPainter& painter) override;
    void DestroyWindow() override;

private:
    void Hide();
    void MoveToCorner();
    void ShowWithoutFocus();

    int showMs_;
    bool tipsShown_ = true;
    int value_ = 1600;
    // Single-shot: an idle indicator costs no timer wake-ups.
    std::unique_ptr<QTimer> hideTimer_;
};

}  // namespace whisker::ui
