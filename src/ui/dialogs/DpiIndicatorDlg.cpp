#include "ui/dialogs/DpiIndicatorDlg.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/TextTable.h"
#include "ui/toolkit/Buttons.h"
#include "ui/toolkit/MControl.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

constexpr int kWidth = 300;
constexpr int kHeight = 130;
// Distance from the available area's right and bottom edges.
constexpr int kMargin = 2;
constexpr int kCloseFrames = 4;
constexpr int kCloseTipText = 5;
constexpr int kValueFontSize = 36;
constexpr int kUnitFontSize = 20;
constexpr uint32_t kUnitColour = 0xFFC8C8C8u;
// The value's left edge and the gap before "DPI", which follows the number's width.
constexpr int kValueLeft = 18;
constexpr int kUnitGap = 8;
constexpr int kAccentStripe = 4;

// Window kinds that stay on top and never take the focus. An X11 tooltip-type window is
// placed exactly where asked and is kept above full-screen windows; a Wayland compositor
// only accepts tooltips attached to a parent, so there a tool window is used and placed
// by the compositor.
Qt::WindowFlags IndicatorFlags(bool canPlace) {
    const Qt::WindowFlags common =
        Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    return (canPlace ? Qt::ToolTip : Qt::Tool) | common;
}

}  // namespace

DpiIndicatorDlg::DpiIndicatorDlg(int showMs) : showMs_(std::max(0, showMs)) {}

DpiIndicatorDlg::~DpiIndicatorDlg() = default;

bool DpiIndicatorDlg::Create() {
    if (!MDialog::Create(nullptr, kWindowName, DUI::kWsPopup, DUI::kWsExTopmost | DUI::kWsExToolWindow,
                         QRect(0, 0, kWidth, kHeight)))
        return false;
    QWidget* window = GetSafeHwnd();
    window->setWindowFlags(IndicatorFlags(CanPlaceWindows()));
    window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    window->setFocusPolicy(Qt::NoFocus);
    window->resize(kWidth, kHeight);
    hideTimer_ = std::make_unique<QTimer>();
    hideTimer_->setSingleShot(true);
    // Precise: a coarse timer may move a 2-second period by a tenth of a second.
    hideTimer_->setTimerType(Qt::PreciseTimer);
    hideTimer_->setInterval(showMs_);
    QObject::connect(hideTimer_.get(), &QTimer::timeout, hideTimer_.get(), [this] { Hide(); });
    return true;
}

void DpiIndicatorDlg::InitUI(const QRect& client) {
    const int w = client.width();
    DUI::MControl* close = CreateControl("CImageButton", kIdClose, QRect(w - 36, 10, 30, 30), {});
    close->SetImage("sysbtn_close.png", kCloseFrames);
    close->setFocusPolicy(Qt::NoFocus);

    DUI::MControl* value = CreateControl("MText", kIdValue, QRect(kValueLeft, 26, 160, 54), {});
    value->SetFont(kValueFontSize, true);
    value->SetTextColor(DUI::Manager::m_select_color);
    value->SetAlignment(Qt::AlignLeft | Qt::AlignBottom);

    DUI::MControl* unit = CreateControl("MText", kIdUnit, QRect(170, 49, 100, 28), "DPI");
    unit->SetFont(kUnitFontSize, false);
    unit->SetTextColor(kUnitColour);
    unit->SetAlignment(Qt::AlignLeft | Qt::AlignBottom);

    auto* bar = dynamic_cast<DUI::MProgress*>(
        CreateControl("MProgress", kIdBar, QRect(kValueLeft, 90, w - 36, 20), {}));
    if (bar)
        bar->SetRange(kBarRange);
}

void DpiIndicatorDlg::UISize(const QRect& client) {
    // The window keeps its design size; placing the controls once is all it needs.
    MDialog::UISize(client);
}

void DpiIndicatorDlg::SetTipsShown(bool shown) {
    tipsShown_ = shown;
    if (!shown)
        Hide();
}

void DpiIndicatorDlg::Show(int dpi) {
    if (!tipsShown_ || !GetSafeHwnd())
        return;
    value_ = dpi;
    const std::string text = std::to_string(dpi);
    if (DUI::MControl* value = GetControl(kIdValue)) {
        value->SetTitle(text);
        value->SetTextColor(DUI::Manager::m_select_color);  // the skin may have changed the accent
        // "DPI" follows the number, whatever its width.
        const QFontMetrics metrics(DUI::theme::MakeFont({}, kValueFontSize, true));
        const int after = kValueLeft + metrics.horizontalAdvance(QString::fromStdString(text)) + kUnitGap;
        if (DUI::MControl* unit = GetControl(kIdUnit))
            unit->SetRect(QRect(after, 49, kWidth - 40 - after, 28));
    }
    if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar))
        bar->SetPos(dpi);
    if (DUI::MControl* close = GetControl(kIdClose))
        close->SetTooltip(GetText(kCloseTipText));
    GetSafeHwnd()->setAccessibleName(QString::fromStdString(text + " DPI"));
    MoveToCorner();
    ShowWithoutFocus();
    hideTimer_->start();
    InvalidateRect();
}

int DpiIndicatorDlg::RemainingMs() const {
    return hideTimer_ && hideTimer_->isActive() ? hideTimer_->remainingTime() : -1;
}

void DpiIndicatorDlg::PostValue(int dpi) {
    GetPoster().Post(kMsgShowValue, dpi, 0);
}

QRect DpiIndicatorDlg::PlaceInArea(const QRect& available, const QSize& size) {
    const int left =
        std::max(available.left(), available.left() + available.width() - kMargin - size.width());
    const int top = std::max(available.top(), available.top() + available.height() - kMargin - size.height());
    return QRect(QPoint(left, top), size);
}

bool DpiIndicatorDlg::CanPlaceWindows() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

void DpiIndicatorDlg::MoveToCorner() {
    // The available area is read each time: the panel or the screen may have changed.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !CanPlaceWindows())
        return;
    GetSafeHwnd()->setGeometry(PlaceInArea(screen->availableGeometry(), QSize(kWidth, kHeight)));
}

void DpiIndicatorDlg::ShowWithoutFocus() {
    // show() alone: raising or activating would take the focus from the user's window.
    GetSafeHwnd()->show();
}

void DpiIndicatorDlg::Hide() {
    if (hideTimer_)
        hideTimer_->stop();
    ShowWindow(DUI::kSwHide);
}

int DpiIndicatorDlg::OnMessage(int id, int code, DUI::WPARAM, DUI::LPARAM) {
    if (id == kIdClose && code == DUI::kNotifyClick) {
        Hide();
        return 1;
    }
    return 0;
}

intptr_t DpiIndicatorDlg::OnWindowMessage(unsigned message, DUI::WPARAM wParam, DUI::LPARAM lParam) {
    if (message == kMsgShowValue) {
        Show(static_cast<int>(wParam));
        return 1;
    }
    return MDialog::OnWindowMessage(message, wParam, lParam);
}

void DpiIndicatorDlg::OnPaint(QPainter& painter) {
    const QRect all = GetClientRect();
    painter.fillRect(all, DUI::theme::Border());
    painter.fillRect(all.adjusted(1, 1, -1, -1), DUI::theme::Surface());
    painter.fillRect(QRect(1, 1, kAccentStripe, all.height() - 2), DUI::theme::Accent());
}

void DpiIndicatorDlg::DestroyWindow() {
    if (hideTimer_)
        hideTimer_->stop();
    MDialog::DestroyWindow();
}

}  // namespace whisker::ui
