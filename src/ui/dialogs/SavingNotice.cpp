#include "ui/dialogs/SavingNotice.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <cmath>
#include <functional>
#include <utility>

#include "app/TextTable.h"
#include "ui/toolkit/Manager.h"
#include "ui/toolkit/Painting.h"
#include "ui/toolkit/Progress.h"
#include "ui/toolkit/Theme.h"

namespace whisker::ui {

namespace {

constexpr int kTextSaving = 630;
constexpr int kTextSaved = 631;
constexpr int kTextNotSaved = 632;

// The strip's own layout (design units): the status centred, or beside the reason.
const QRect kStatusAlone(12, 0, SaveWaitDlg::kDesignWidth - 24, 28);
const QRect kStatusBesideReason(12, 0, 168, SaveWaitDlg::kDesignHeight);
const QRect kReason(192, 0, SaveWaitDlg::kDesignWidth - 204, SaveWaitDlg::kDesignHeight);

const SaveWaitDlg* NoticeOf(const QObject* widget) {
    const auto* notice = dynamic_cast<const SaveWaitDlg*>(DUI::MDialog::FindWindow(SaveWaitDlg::kWindowName));
    return notice && notice->GetSafeHwnd() == widget ? notice : nullptr;
}

// What assistive technology reads: a notification named by the status, with the reason as
// its description. Its texts are children too, as any window's are.
class NoticeInterface : public QAccessibleWidget {
public:
    explicit NoticeInterface(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        const SaveWaitDlg* notice = NoticeOf(object());
        if (notice == nullptr)
            return {};
        if (t == QAccessible::Name)
            return QString::fromStdString(notice->StatusText());
        if (t == QAccessible::Description)
            return QString::fromStdString(notice->ReasonText());
        return {};
    }
};

QAccessibleInterface* NoticeFactory(const QString&, QObject* object) {
    return object && object->isWidgetType() && NoticeOf(object)
               ? new NoticeInterface(static_cast<QWidget*>(object))
               : nullptr;
}

// Calls `resized` from the event loop after the watched window changed size, once the
// window has placed its own controls for the new size.
class ResizeWatch : public QObject {
public:
    explicit ResizeWatch(std::function<void()> resized) : resized_(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            QMetaObject::invokeMethod(this, resized_, Qt::QueuedConnection);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

}  // namespace

SaveWaitDlg::SaveWaitDlg(int visibleMs, int failureVisibleMs)
    : visibleMs_(visibleMs), failureVisibleMs_(failureVisibleMs) {
    hideTimer_.setSingleShot(true);
    // Counted from each write to the millisecond: a coarse timer may round a long period
    // to whole seconds, which blurs both the notice's timing and RemainingMs.
    hideTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&hideTimer_, &QTimer::timeout, [this] { OnHideTimer(); });
}

SaveWaitDlg::~SaveWaitDlg() = default;

bool SaveWaitDlg::Create(DUI::MDialog* mainWindow, const QRect& area) {
    if (mainWindow == nullptr || mainWindow->GetSafeHwnd() == nullptr ||
        !MDialog::Create(mainWindow, kWindowName, DUI::kWsChild, 0, QRect(0, 0, kDesignWidth, kDesignHeight)))
        return false;
    static const bool readable = [] {
        QAccessible::installFactory(&NoticeFactory);
        return true;
    }();
    (void)readable;
    mainWindow_ = mainWindow;
    const QSize design = mainWindow->GetDesignSize();
    area_ = !area.isEmpty() ? area
                            : QRect((design.width() - kDesignWidth) / 2, design.height() - kDesignHeight,
                                    kDesignWidth, kDesignHeight);
    // The user keeps typing or clicking where they were while the notice comes and goes.
    GetSafeHwnd()->setAttribute(Qt::WA_ShowWithoutActivating, true);
    GetSafeHwnd()->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    GetSafeHwnd()->setFocusPolicy(Qt::NoFocus);
    resizeWatch_ = std::make_unique<ResizeWatch>([this] { Place(); });
    mainWindow->GetSafeHwnd()->installEventFilter(resizeWatch_.get());
    Place();
    // Made once and shown again for the next write: the window's changes only hide it.
    DUI::Popups::Add(this, DUI::PopupEnd::kHide, [this] { HideNow(); });
    return true;
}

void SaveWaitDlg::InitUI(const QRect&) {
    DUI::MControl* status = CreateControl("MText", kIdStatus, kStatusAlone, GetText(kTextSaving));
    status->SetFont(14, true);
    status->SetAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    status->SetTextColor(DUI::Manager::m_select_color);

    // Reasons come from the device link; the strip shows them on one line beside the status.
    DUI::MControl* reason = CreateControl("MText", kIdReason, kReason, {});
    reason->SetFont(12, false);
    reason->SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    reason->SetTextColor(DUI::theme::ToArgb(DUI::theme::Muted()));
    reason->SetVisible(false);

    // Along the bottom edge of the strip.
    auto* bar = dynamic_cast<DUI::MProgress*>(
        CreateControl("MProgress2", kIdBar, QRect(180, kDesignHeight - 5, kDesignWidth - 360, 3), {}));
    bar->SetRange(100);
}

void SaveWaitDlg::OnPaint(QPainter& painter) {
    QWidget* widget = GetSafeHwnd();
    if (widget == nullptr)
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor border = phase_ == Phase::kFailed ? DUI::theme::Danger() : DUI::theme::Accent();
    DUI::paint::Panel(painter, QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6 * GetScale(),
                      DUI::theme::Raised(), border);
}

void SaveWaitDlg::ShowSaving() {
    // A failure of this burst stays in view; the new write only keeps the notice up.
    if (phase_ != Phase::kFailed) {
        phase_ = Phase::kSaving;
        SetTexts(GetText(kTextSaving), {});
        if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar)) {
            bar->SetVisible(true);
            bar->SetPos(0);
            bar->SetRun(1, -1);
        }
    }
    Present(phase_ == Phase::kFailed ? failureVisibleMs_ : visibleMs_);
}

void SaveWaitDlg::Show(const session::JobResult& result) {
    if (result.Succeeded() && phase_ == Phase::kFailed) {
        Present(failureVisibleMs_);
        return;
    }
    auto* bar = GetControlAs<DUI::MProgress>(kIdBar);
    if (bar) {
        bar->SetRun(0, -1);
        bar->SetVisible(false);
    }
    if (result.Succeeded()) {
        phase_ = Phase::kSaved;
        SetTexts(GetText(kTextSaved), {});
        Present(visibleMs_);
        return;
    }
    phase_ = Phase::kFailed;
    SetTexts(GetText(kTextNotSaved), result.Describe());
    if (auto* status = GetControl(kIdStatus))
        status->SetTextColor(DUI::theme::ToArgb(DUI::theme::Danger()));
    Present(failureVisibleMs_);
}

void SaveWaitDlg::HideNow() {
    hideTimer_.stop();
    OnHideTimer();
}

std::string SaveWaitDlg::StatusText() const {
    const DUI::MControl* status = GetControl(kIdStatus);
    return status ? status->GetTitle() : std::string();
}

std::string SaveWaitDlg::ReasonText() const {
    const DUI::MControl* reason = GetControl(kIdReason);
    return reason ? reason->GetTitle() : std::string();
}

int SaveWaitDlg::RemainingMs() const {
    return hideTimer_.isActive() ? hideTimer_.remainingTime() : -1;
}

void SaveWaitDlg::DestroyWindow() {
    hideTimer_.stop();
    phase_ = Phase::kHidden;
    if (mainWindow_ && mainWindow_->GetSafeHwnd() && resizeWatch_)
        mainWindow_->GetSafeHwnd()->removeEventFilter(resizeWatch_.get());
    resizeWatch_.reset();
    mainWindow_ = nullptr;
    MDialog::DestroyWindow();
}

void SaveWaitDlg::Present(int periodMs) {
    if (!GetSafeHwnd())
        return;
    // Restarting the single-shot timer is what makes the period count from the last write.
    hideTimer_.start(periodMs);
    if (!IsWindowVisible()) {
        Place();
        GetSafeHwnd()->show();
        GetSafeHwnd()->raise();
    }
}

void SaveWaitDlg::Place() {
    if (!GetSafeHwnd() || !mainWindow_)
        return;
    const QRect content = mainWindow_->GetContentRect();
    const double scale = mainWindow_->GetScale();
    const QRect placed(content.left() + static_cast<int>(std::lround(area_.left() * scale)),
                       content.top() + static_cast<int>(std::lround(area_.top() * scale)),
                       static_cast<int>(std::lround(area_.width() * scale)),
                       static_cast<int>(std::lround(area_.height() * scale)));
    if (GetSafeHwnd()->geometry() != placed)
        MoveWindow(placed);
}

void SaveWaitDlg::SetTexts(const std::string& status, const std::string& reason) {
    if (DUI::MControl* control = GetControl(kIdStatus)) {
        control->SetRect(reason.empty() ? kStatusAlone : kStatusBesideReason);
        control->SetAlignment(reason.empty() ? Qt::AlignCenter : Qt::AlignRight | Qt::AlignVCenter);
        control->SetTitle(status);
        control->SetTextColor(DUI::Manager::m_select_color);
    }
    if (DUI::MControl* control = GetControl(kIdReason)) {
        control->SetTitle(reason);
        control->SetVisible(!reason.empty());
    }
    InvalidateRect();
    // A screen reader hears the new status; showing the notice tells it by itself.
    if (QAccessible::isActive() && GetSafeHwnd()) {
        QAccessibleEvent name(GetSafeHwnd(), QAccessible::NameChanged);
        QAccessible::updateAccessibility(&name);
        QAccessibleEvent description(GetSafeHwnd(), QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&description);
    }
}

void SaveWaitDlg::OnHideTimer() {
    phase_ = Phase::kHidden;
    if (auto* bar = GetControlAs<DUI::MProgress>(kIdBar))
        bar->SetRun(0, -1);
    ShowWindow(DUI::kSwHide);
}

}  // namespace whisker::ui
