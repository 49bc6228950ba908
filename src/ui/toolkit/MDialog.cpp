/*
 * Runs a dialog on a Qt window. MDialog owns a DialogWidget that passes every Qt event to the
 * dialog's overridable handlers. It also keeps a registry of its controls by id and in creation
 * order, a QTimer per timer id and one animation tick for enrolled controls. Create makes the
 * widget and runs OnCreate and OnInitDialog, which builds the UI and places the controls. Each
 * later resize scales the design rectangle by one factor, centres it and re-places every control.
 * Control notifications, posted messages, timers and widget events all run inside a DispatchScope,
 * so a window destroyed from its own handler has its widget deleted later rather than at once.
 */
#include "ui/toolkit/MDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "ui/toolkit/Accessibility.h"
#include "ui/toolkit/ControlFactory.h"
#include "ui/toolkit/FocusChain.h"
#include "ui/toolkit/MControl.h"
#include "ui/toolkit/Skin.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

// Where posted messages go. Only the UI thread reads or clears `dialog`; other threads
// only copy the shared pointer, so a message posted after the dialog died finds nullptr.
struct PostBox {
    // Set by the constructor and cleared by the destructor; a queued post then finds nullptr and
    // is dropped.
    MDialog* dialog = nullptr;
};

namespace {
// How deep the UI thread is inside toolkit handlers: a window destroyed from one of its
// own handlers must outlive that handler, so its deletion is deferred.
int g_dispatchDepth = 0;

// How far in from the edges of a resizable window a press resizes it (logical pixels).
constexpr int kResizeBorder = 6;

// Maps the eight edge hit codes to Qt edges; any other code, including client and caption, gives
// no edges.
Qt::Edges EdgesOf(int hit) {
    switch (hit) {
        case kHtLeft:
            return Qt::LeftEdge;
        case kHtRight:
            return Qt::RightEdge;
        case kHtTop:
            return Qt::TopEdge;
        case kHtBottom:
            return Qt::BottomEdge;
        case kHtTopLeft:
            return Qt::TopEdge | Qt::LeftEdge;
        case kHtTopRight:
            return Qt::TopEdge | Qt::RightEdge;
        case kHtBottomLeft:
            return Qt::BottomEdge | Qt::LeftEdge;
        case kHtBottomRight:
            return Qt::BottomEdge | Qt::RightEdge;
        default:
            return {};
    }
}

// Counts the handler depth for the lifetime of a scope; copying is deleted so that one scope
// cannot lower the depth twice.
struct DispatchScope {
    DispatchScope() { ++g_dispatchDepth; }
    ~DispatchScope() { --g_dispatchDepth; }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// A function-local static, built on first use, so it exists before any dialog is constructed; each
// dialog is listed from constructor to destructor.
std::vector<MDialog*>& LiveDialogs() {
    static std::vector<MDialog*> dialogs;
    return dialogs;
}
}  // namespace

void WindowPoster::Post(unsigned message, WPARAM wParam, LPARAM lParam) const {
    // Without a box or without an application, the message is dropped.
    if (!box_ || !QCoreApplication::instance())
        return;
    // The lambda holds its own copy of the shared pointer, so the box outlives the dialog until
    // the queued call has run.
    std::shared_ptr<PostBox> box = box_;
    // Queued on the application object, so the call runs later in that object's thread, never
    // inside the poster's own call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [box, message, wParam, lParam] {
            // A window destroyed meanwhile (its object may live on) takes no more messages.
            if (!box->dialog || !box->dialog->GetSafeHwnd())
                return;
            DispatchScope scope;
            box->dialog->OnWindowMessage(message, wParam, lParam);
        },
        Qt::QueuedConnection);
}

// The Qt window of a dialog: hands every event to the dialog's slots.
class DialogWidget : public QWidget {
public:
    DialogWidget(MDialog* dialog, QWidget* parent, Qt::WindowFlags flags)
        : QWidget(parent, flags), dialog_(dialog) {
        // Mouse tracking delivers moves with no button held, which the resize cursor needs.
        setMouseTracking(true);
        setFocusPolicy(Qt::ClickFocus);
    }

    // After this, event() swallows every event, and the handlers below are no longer reached.
    void Detach() { dialog_ = nullptr; }

protected:
    // The handlers below are reached through QWidget::event at the end, so they run inside the
    // scope and only while attached.
    bool event(QEvent* event) override {
        if (!dialog_)
            return true;  // detached: about to be deleted
        DispatchScope scope;
        // PreTranslateMessage may consume any event before the dialog's own handling.
        if (dialog_->PreTranslateMessage(event))
            return true;
        if (event->type() == QEvent::WindowStateChange) {
            if (isMinimized())
                dialog_->OnMinimize();
            if (isMaximized())
                dialog_->OnMaximize();
        }
        if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate) {
            dialog_->OnNcActivate(event->type() == QEvent::WindowActivate);
        }
        // A change of layout direction re-places the controls, so the mirrored layout shows at
        // once; before UIReady there is nothing to place.
        if (event->type() == QEvent::LayoutDirectionChange && dialog_->UIReady())
            dialog_->UISize(dialog_->GetClientRect());
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        dialog_->OnPaint(painter);
    }
    void resizeEvent(QResizeEvent*) override { dialog_->OnSize(width(), height()); }
    void moveEvent(QMoveEvent*) override { dialog_->OnWindowPosChanged(); }
    void closeEvent(QCloseEvent* event) override {
        // The window never closes itself through Qt: the dialog decides (hide, cancel, end).
        event->ignore();
        // Only when OnUserCloseWindow agrees does OnClose run, which cancels a modal loop or hides
        // the window.
        if (dialog_->OnUserCloseWindow())
            dialog_->OnClose();
    }
    // Only the left and right buttons are forwarded; other buttons are ignored.
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint point = event->position().toPoint();
        if (event->button() == Qt::LeftButton)
            dialog_->OnLButtonDown(point);
        if (event->button() == Qt::RightButton)
            dialog_->OnRButtonDown(point);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint point = event->position().toPoint();
        if (event->button() == Qt::LeftButton)
            dialog_->OnLButtonUp(point);
        if (event->button() == Qt::RightButton)
            dialog_->OnRButtonUp(point);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        const QPoint point = event->position().toPoint();
        if (event->button() == Qt::LeftButton)
            dialog_->OnLButtonDblClk(point);
        if (event->button() == Qt::RightButton)
            dialog_->OnRButtonDblClk(point);
    }
    void mouseMoveEvent(QMouseEvent* event) override { dialog_->OnMouseMove(event->position().toPoint()); }
    // The raw vertical delta is passed on, 120 per notch.
    void wheelEvent(QWheelEvent* event) override { dialog_->OnMouseWheel(event->angleDelta().y()); }
    void leaveEvent(QEvent*) override { dialog_->OnMouseLeave(); }
    void keyPressEvent(QKeyEvent* event) override {
        // Keys the dialog does not take go to QWidget's default handling.
        if (!dialog_->OnKeyDown(event->key(), static_cast<int>(event->modifiers())))
            QWidget::keyPressEvent(event);
    }
    // Tab and Shift+Tab from any control of the dialog end up here.
    bool focusNextPrevChild(bool next) override {
        // MoveFocus steps through the controls in creation order; Qt's own chain is used only when
        // it does not move.
        return (dialog_ && MoveFocus(dialog_->GetControls(), next)) || QWidget::focusNextPrevChild(next);
    }

private:
    MDialog* dialog_;
};

// The box points at this dialog before anything can post to it.
MDialog::MDialog() : postBox_(std::make_shared<PostBox>()) {
    postBox_->dialog = this;
    LiveDialogs().push_back(this);
}

MDialog::~MDialog() {
    // The box is emptied first, so queued posts stop before the window is torn down.
    postBox_->dialog = nullptr;
    auto& live = LiveDialogs();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    DestroyWindowNow();
}

bool MDialog::Create(MDialog* parent, const std::string& windowName, uint32_t style, uint32_t exStyle,
                     const QRect& rect) {
    // A dialog holds at most one window; a second Create fails.
    if (widget_)
        return false;
    // kWsChild makes an embedded widget only when there is a parent; otherwise the result is
    // always a top-level window.
    Qt::WindowFlags flags = (style & kWsChild) && parent ? Qt::Widget : Qt::Window;
    if (style & kWsPopup)
        flags |= Qt::FramelessWindowHint;
    if (exStyle & kWsExToolWindow)
        flags |= Qt::Tool;
    if (exStyle & kWsExTopmost)
        flags |= Qt::WindowStaysOnTopHint;
    // Set up before the widget exists, so the new window is already covered.
    InstallAccessibility();
    widget_ = new DialogWidget(this, parent ? parent->GetSafeHwnd() : nullptr, flags);
    // Without a window name, the object name falls back to the window class name.
    widget_->setObjectName(QString::fromStdString(windowName.empty() ? GetWindowClassName() : windowName));
    widget_->setWindowTitle(QString::fromStdString(windowName));
    // Closing never deletes the widget; only DestroyWindowNow does.
    widget_->setAttribute(Qt::WA_DeleteOnClose, false);
    windowName_ = windowName;
    // The design base is the requested size, taken at the origin.
    design_ = QRect(QPoint(0, 0), rect.size());
    // A dialog over a window comes on that window's scale, so that it reads as part of it.
    QRect placed = rect;
    // Example: 400 by 300 over a parent at scale 1.5 becomes 600 by 450; the position is kept as
    // given.
    if (parent && parent->GetSafeHwnd())
        placed.setSize((QSizeF(rect.size()) * parent->GetScale()).toSize());
    widget_->setGeometry(placed);
    if (exStyle & kWsExLayered)
        SetLayeredWindow(true);
    // OnCreate runs before OnInitDialog builds and places the UI.
    OnCreate();
    OnInitDialog();
    // Even with kWsVisible the window waits for ShowModal or ShowWindow, so that a window
    // started hidden never flashes on the screen.
    return true;
}

int MDialog::OnInitDialog() {
    InitUI(GetClientRect());
    // Set between InitUI and UISize, so OnSize ignores resizes made while InitUI builds the
    // controls.
    uiReady_ = true;
    UISize(GetClientRect());
    return 1;
}

void MDialog::InitUI(const QRect&) {}

void MDialog::UISize(const QRect&) {
    PlaceControls();
}

int MDialog::ShowModal(bool show) {
    // Returns 0 at once when there is no window or a modal loop is already running.
    if (!widget_ || modalLoop_)
        return 0;
    // Only a window with a parent blocks that window; a top-level one runs its loop without window
    // modality.
    if (widget_->parentWidget())
        widget_->setWindowModality(Qt::WindowModal);
    if (show)
        ShowWindow(kSwShow);
    // Blocks here in a nested event loop until EndModal exits it; the result is the value EndModal
    // stored.
    QEventLoop loop;
    modalLoop_ = &loop;
    modalResult_ = 0;
    loop.exec();
    modalLoop_ = nullptr;
    return modalResult_;
}

void MDialog::EndModal(int code) {
    // The code is kept even with no loop running; a window without a parent widget stays shown.
    modalResult_ = code;
    if (modalLoop_)
        modalLoop_->exit(code);
    if (widget_ && widget_->parentWidget())
        widget_->hide();
}

void MDialog::CenterWindow() {
    if (!widget_)
        return;
    QRect area;
    // Centres on a visible parent's frame, otherwise on the primary screen's available area, and
    // does nothing when neither is found.
    if (QWidget* parent = widget_->parentWidget(); parent && parent->isVisible()) {
        area = parent->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    if (area.isEmpty())
        return;
    QRect frame = widget_->frameGeometry();
    frame.moveCenter(area.center());
    widget_->move(frame.topLeft());
}

void MDialog::ShowWindow(int command) {
    if (!widget_)
        return;
    switch (command) {
        case kSwHide:
            widget_->hide();
            break;
        case kSwMaximize:
            widget_->showMaximized();
            break;
        case kSwMinimize:
        case kSwShowMinimized:
            widget_->showMinimized();
            break;
        case kSwShowNormal:
        case kSwRestore:
            widget_->showNormal();
            widget_->raise();
            widget_->activateWindow();
            break;
        // kSwShow and any unknown command show and raise without activating; only normal and
        // restore activate.
        default:
            widget_->show();
            widget_->raise();
            break;
    }
}

QWidget* MDialog::GetSafeHwnd() const {
    // Null before Create and after the window is destroyed.
    return widget_;
}

QRect MDialog::GetClientRect() const {
    return widget_ ? widget_->rect() : QRect();
}

QPoint MDialog::ClientToScreen(const QPoint& point) const {
    return widget_ ? widget_->mapToGlobal(point) : point;
}

void MDialog::MoveWindow(const QRect& rect) {
    if (widget_)
        widget_->setGeometry(rect);
}

void MDialog::SetWindowPos(const QPoint& topLeft, const QSize& size) {
    if (!widget_)
        return;
    // OnWindowPosChanging runs before the move; an invalid or empty size leaves the size as it is.
    OnWindowPosChanging();
    widget_->move(topLeft);
    if (size.isValid() && !size.isEmpty())
        widget_->resize(size);
}

void MDialog::InvalidateRect() {
    if (widget_)
        widget_->update();
}

void MDialog::SetIcon(const std::string& file) {
    if (!widget_)
        return;
    // An icon file that cannot be resolved leaves the current icon.
    const std::string path = ResolveSkinPath(file);
    if (!path.empty())
        widget_->setWindowIcon(QIcon(QString::fromStdString(path)));
}

bool MDialog::IsMaximized() const {
    return widget_ && widget_->isMaximized();
}
bool MDialog::IsWindowVisible() const {
    return widget_ && widget_->isVisible();
}

void MDialog::SetTimer(int id, int ms) {
    if (!widget_)
        return;
    // One timer per id, a child of the widget and made once; calling again restarts it with the
    // new interval, and a negative interval becomes 0.
    QTimer*& timer = timers_[id];
    if (!timer) {
        timer = new QTimer(widget_);
        QObject::connect(timer, &QTimer::timeout, widget_, [this, id] {
            // Inside a scope, so OnTimer may destroy the window.
            DispatchScope scope;
            OnTimer(id);
        });
    }
    timer->start(std::max(0, ms));
}

void MDialog::KillTimer(int id) {
    auto found = timers_.find(id);
    if (found == timers_.end())
        return;
    found->second->stop();
    // deleteLater, because KillTimer may be called from this same timer's timeout.
    found->second->deleteLater();
    timers_.erase(found);
}

bool MDialog::HasTimer(int id) const {
    return timers_.count(id) != 0;
}

void MDialog::SetMTimer(int ms) {
    // At least 1 ms; a tick already running restarts at the new interval.
    animationMs_ = std::max(1, ms);
    if (animation_ && animation_->isActive())
        animation_->start(animationMs_);
    UpdateAnimationTick();
}

void MDialog::AddMTimer(MControl* control) {
    if (!control)
        return;
    // Enrolling the same control twice keeps one entry in the set.
    animated_.insert(control);
    UpdateAnimationTick();
}

void MDialog::RemoveMTimer(MControl* control) {
    animated_.erase(control);
    UpdateAnimationTick();
}

bool MDialog::IsAnimationTickRunning() const {
    return animation_ && animation_->isActive();
}

void MDialog::UpdateAnimationTick() {
    // The tick stops as soon as no control is enrolled, and it is made on first need as a child of
    // the widget.
    if (animated_.empty()) {
        if (animation_)
            animation_->stop();
        return;
    }
    if (!widget_)
        return;
    if (!animation_) {
        animation_ = new QTimer(widget_);
        animation_->setObjectName(QStringLiteral("animation tick"));
        QObject::connect(animation_, &QTimer::timeout, widget_, [this] { RunAnimationTick(); });
    }
    if (!animation_->isActive())
        animation_->start(animationMs_);
}

void MDialog::RunAnimationTick() {
    // A control may end the window from its tick; the scope defers deleting the widget
    // (and this timer) until the tick has returned.
    DispatchScope scope;
    // Copy: a control may leave the tick from its own OnMTimer.
    const std::set<MControl*> controls = animated_;
    for (MControl* control : controls) {
        // A control that left the tick during this round is skipped.
        if (animated_.count(control))
            control->OnMTimer();
    }
}

void MDialog::LoadBKImage(const std::string& file) {
    // Only the name is stored; the image is made again on each paint.
    backgroundImage_ = file;
    InvalidateRect();
}

void MDialog::SetLayeredWindow(bool layered) {
    if (!widget_)
        return;
    widget_->setAttribute(Qt::WA_TranslucentBackground, layered);
}

void MDialog::SetTopMost(bool topmost) {
    if (!widget_)
        return;
    const bool visible = widget_->isVisible();
    // Changing window flags hides a visible window in Qt, so it is shown again.
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    if (visible)
        widget_->show();
}

void MDialog::SetFocusControl(int id) {
    if (MControl* control = GetControl(id)) {
        // Kinds that edit through an inner widget hand the focus on to it.
        QWidget* target = control->focusProxy() ? control->focusProxy() : control;
        target->setFocus(Qt::OtherFocusReason);
    }
}

MControl* MDialog::CreateControl(const std::string& className, int id, const QRect& rect,
                                 const std::string& title, MControl* container) {
    // Fails with no window or with an id already in use.
    if (!CanCreate(id))
        return nullptr;
    // The factory answers null for a class it does not know.
    MControl* control = MakeControl(className, this, id, ContainerWidget(container));
    if (!control)
        return nullptr;
    Adopt(control, className, rect, title);
    return control;
}

bool MDialog::CanCreate(int id) const {
    return widget_ != nullptr && controls_.count(id) == 0;
}

QWidget* MDialog::ContainerWidget(MControl* container) const {
    // No container means the dialog's own widget.
    return container ? static_cast<QWidget*>(container) : widget_;
}

void MDialog::Adopt(MControl* control, const std::string& className, const QRect& rect,
                    const std::string& title) {
    control->SetClassName(className);
    // The object name joins class and id, as in "MText_12".
    control->setObjectName(
        QStringLiteral("%1_%2").arg(QString::fromStdString(className)).arg(control->GetId()));
    RegisterControl(control);
    // SetRect first places the control at its own scale; the ApplyScale below then places it with
    // the dialog's scale.
    control->SetRect(rect);
    if (!title.empty())
        control->SetTitle(title);
    control->ApplyScale(scaleX_, scaleY_);
    control->show();
}

MControl* MDialog::CreateArea(const std::string& className, int id, const QRect& rect,
                              const std::string& title, MControl* container) {
    // Only area classes; anything else gives null without calling the factory.
    if (!IsAreaClass(className))
        return nullptr;
    return CreateControl(className, id, rect, title, container);
}

MControl* MDialog::GetControl(int id) const {
    auto found = controls_.find(id);
    return found == controls_.end() ? nullptr : found->second;
}

std::vector<MControl*> MDialog::GetControls() const {
    // A copy, so a caller may walk it while controls come and go.
    return order_;
}

void MDialog::RegisterControl(MControl* control) {
    controls_[control->GetId()] = control;
    order_.push_back(control);
}

void MDialog::ForgetControl(MControl* control) {
    auto found = controls_.find(control->GetId());
    // The map entry is removed only when it still points to this control, so another control
    // registered under the same id keeps it.
    if (found != controls_.end() && found->second == control)
        controls_.erase(found);
    order_.erase(std::remove(order_.begin(), order_.end(), control), order_.end());
    // A dying control also leaves the animation tick.
    RemoveMTimer(control);
}

int MDialog::DispatchNotify(int id, int code, WPARAM wParam, LPARAM lParam) {
    DispatchScope scope;
    return OnMessage(id, code, wParam, lParam);
}

void MDialog::PostMessage(unsigned message, WPARAM wParam, LPARAM lParam) {
    // Goes through a poster like any other thread's post, so it runs later and is dropped if the
    // window is gone by then.
    WindowPoster(postBox_).Post(message, wParam, lParam);
}

void MDialog::PlaceControls() {
    if (!widget_ || design_.isEmpty())
        return;
    // One factor both ways, so that the skin and the text keep their proportions; a window
    // of other proportions (maximised, resized by the user) shows the design centred.
    const QSize client = widget_->size();
    const double scale = std::min(static_cast<double>(client.width()) / design_.width(),
                                  static_cast<double>(client.height()) / design_.height());
    scaleX_ = scale;
    scaleY_ = scale;
    // Example: design 800 by 600 in a client of 1000 by 600 gives scale min(1.25, 1) = 1, so the
    // content is 800 by 600 at x 100.
    const QSize scaled(static_cast<int>(std::lround(design_.width() * scale)),
                       static_cast<int>(std::lround(design_.height() * scale)));
    content_ =
        QRect(QPoint((client.width() - scaled.width()) / 2, (client.height() - scaled.height()) / 2), scaled);
    // Recorded so that OnSize can skip a repeat of the same size.
    placedSize_ = client;
    for (MControl* control : order_)
        control->ApplyScale(scaleX_, scaleY_);
    widget_->update();
}

bool MDialog::IsRightToLeft() const {
    return widget_ != nullptr && widget_->layoutDirection() == Qt::RightToLeft;
}

MDialog* MDialog::FindWindow(const std::string& windowName) {
    // The first listed dialog with that name wins; dialogs without a window are skipped.
    for (MDialog* dialog : LiveDialogs()) {
        if (dialog->widget_ && dialog->windowName_ == windowName)
            return dialog;
    }
    return nullptr;
}

intptr_t MDialog::OnWindowMessage(unsigned message, WPARAM, LPARAM) {
    // Only kWmClose is handled; every other message answers 0.
    if (message == kWmClose)
        OnClose();
    return 0;
}

bool MDialog::PreTranslateMessage(QEvent*) {
    return false;
}

int MDialog::OnMessage(int, int, WPARAM, LPARAM) {
    return 0;
}

void MDialog::OnSize(int width, int height) {
    // Showing a window reports its size once more; placing again would change nothing.
    if (!uiReady_ || QSize(width, height) == placedSize_)
        return;
    UISize(QRect(0, 0, width, height));
}

void MDialog::OnLButtonDown(const QPoint& point) {
    if (!widget_)
        return;
    // Edges come before the caption; the range check takes the eight edge codes to lie between
    // kHtLeft and kHtBottomRight.
    const int hit = OnNcHitTest(point);
    if (hit >= kHtLeft && hit <= kHtBottomRight) {
        StartResize(hit, point);
        return;
    }
    if (hit != kHtCaption)
        return;
    // Ask the window system first (it snaps and respects the desktop); move by hand when
    // it cannot, as on the offscreen platform.
    if (widget_->windowHandle() && widget_->windowHandle()->startSystemMove())
        return;
    // The offset keeps the same point of the window under the pointer while it moves by hand.
    dragging_ = true;
    dragOffset_ = widget_->mapToGlobal(point) - widget_->frameGeometry().topLeft();
}

void MDialog::OnLButtonUp(const QPoint&) {
    // A release ends either a hand drag or a hand resize.
    dragging_ = false;
    resizeHit_ = 0;
}

void MDialog::OnMouseMove(const QPoint& point) {
    if (!widget_)
        return;
    if (dragging_) {
        widget_->move(widget_->mapToGlobal(point) - dragOffset_);
    } else if (resizeHit_ != 0) {
        ResizeByHand(widget_->mapToGlobal(point));
    } else {
        // With no button action running, moves only update the cursor.
        UpdateResizeCursor(point);
    }
}

void MDialog::SetResizable(const QSize& minimum) {
    // Once set, a window stays resizable; the minimum size also bounds a resize made by hand.
    resizable_ = true;
    if (widget_)
        widget_->setMinimumSize(minimum);
}

int MDialog::EdgeHitTest(const QPoint& point) const {
    // No edges while maximised or not resizable.
    if (!resizable_ || !widget_ || IsMaximized())
        return kHtClient;
    // Each band is 6 logical pixels wide, inside the window: in a window 400 wide, a point at x
    // 396 and y 2 gives kHtTopRight.
    const bool left = point.x() < kResizeBorder;
    const bool right = point.x() >= widget_->width() - kResizeBorder;
    const bool top = point.y() < kResizeBorder;
    const bool bottom = point.y() >= widget_->height() - kResizeBorder;
    if (top)
        return left ? kHtTopLeft : right ? kHtTopRight : kHtTop;
    if (bottom)
        return left ? kHtBottomLeft : right ? kHtBottomRight : kHtBottom;
    if (left)
        return kHtLeft;
    return right ? kHtRight : kHtClient;
}

void MDialog::StartResize(int hit, const QPoint& point) {
    // The window system's resize follows the pointer outside the window and respects the
    // desktop; by hand only where it has none, as on the offscreen platform.
    if (widget_->windowHandle() && widget_->windowHandle()->startSystemResize(EdgesOf(hit)))
        return;
    // The hand resize measures from this pointer position and this geometry.
    resizeHit_ = hit;
    resizeStart_ = widget_->mapToGlobal(point);
    resizeGeometry_ = widget_->geometry();
}

void MDialog::ResizeByHand(const QPoint& globalPoint) {
    const Qt::Edges edges = EdgesOf(resizeHit_);
    const QPoint delta = globalPoint - resizeStart_;
    const QSize minimum = widget_->minimumSize();
    QRect geometry = resizeGeometry_;
    if (edges & Qt::LeftEdge)
        geometry.setLeft(std::min(geometry.left() + delta.x(), geometry.right() + 1 - minimum.width()));
    if (edges & Qt::RightEdge)
        geometry.setRight(std::max(geometry.right() + delta.x(), geometry.left() + minimum.width() - 1));
    if (edges & Qt::TopEdge)
        geometry.setTop(std::min(geometry.top() + delta.y(), geometry.bottom() + 1 - minimum.height()));
    if (edges & Qt::BottomEdge)
        geometry.setBottom(std::max(geometry.bottom() + delta.y(), geometry.top() + minimum.height() - 1));
    widget_->setGeometry(geometry);
}

void MDialog::UpdateResizeCursor(const QPoint& point) {
    if (!resizable_)
        return;
    const Qt::Edges edges = EdgesOf(EdgeHitTest(point));
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Diagonal cursors for the corners, horizontal or vertical ones for the sides, and the default
    // cursor elsewhere.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;
    if (shape == Qt::ArrowCursor)
        widget_->unsetCursor();
    else
        widget_->setCursor(shape);
}

bool MDialog::OnKeyDown(int key, int) {
    // Escape cancels only while a modal loop runs; other keys answer false and go to Qt.
    if (key == Qt::Key_Escape && modalLoop_) {
        DoCancel();
        return true;
    }
    return false;
}

int MDialog::OnNcHitTest(const QPoint& point) {
    if (const int edge = EdgeHitTest(point); edge != kHtClient)
        return edge;
    // The caption band is captionHeight_ design units, scaled, below the top of the centred
    // content; a maximised window has none.
    if (captionHeight_ > 0 && !IsMaximized() && point.y() < content_.top() + captionHeight_ * scaleY_)
        return kHtCaption;
    return kHtClient;
}

void MDialog::OnGetMinMaxInfo(QSize&, QSize&) {}

int MDialog::OnNcActivate(bool) {
    return 1;
}

void MDialog::OnPaint(QPainter& painter) {
    // A translucent window paints nothing here, so its controls draw over transparency.
    if (!widget_ || widget_->testAttribute(Qt::WA_TranslucentBackground))
        return;
    // The window is opaque: what a background image with rounded corners leaves uncovered
    // would show the toolkit's light default colour, so it gets the skin's window colour,
    // which also sits behind every dialog of the main window.
    painter.fillRect(widget_->rect(), theme::Window());
    const ImageSet background = MakeImageSet(backgroundImage_, 1);
    // The background fills the centred design area, not the whole client area.
    if (!background.Empty())
        background.image->Draw(painter, content_, 0, 1, false, scaleY_);
}

void MDialog::OnClose() {
    // A modal dialog cancels; any other is only hidden, not destroyed.
    if (modalLoop_) {
        DoCancel();
    } else {
        ShowWindow(kSwHide);
    }
}

void MDialog::DestroyWindow() {
    // OnDestroy runs while the window still exists, and PostNcDestroy after everything is torn
    // down.
    OnDestroy();
    DestroyWindowNow();
    PostNcDestroy();
}

void MDialog::SetPopupEnd(PopupEnd how) {
    // Ending a popup with kClose posts a close instead of closing at once; any other end hides the
    // window.
    Popups::Add(this, how, [this, how] {
        if (how == PopupEnd::kClose)
            PostMessage(kWmClose, 2, 0);
        else
            ShowWindow(kSwHide);
    });
}

void MDialog::DestroyWindowNow() {
    Popups::Remove(this);
    // A running modal loop is ended with 0, so ShowModal returns.
    if (modalLoop_)
        EndModal(0);
    for (auto& [id, timer] : timers_)
        timer->stop();
    timers_.clear();
    animated_.clear();
    // The widget may be deleted later; a tick meanwhile must not reach a dead dialog.
    if (animation_)
        animation_->stop();
    animation_ = nullptr;
    // Detached controls no longer notify, and their destructors do not reach back into this
    // dialog.
    for (MControl* control : order_)
        control->Detach();
    controls_.clear();
    order_.clear();
    uiReady_ = false;
    if (widget_) {
        DialogWidget* widget = widget_;
        // widget_ is cleared before hiding, so handlers reached during the hide find no window.
        widget_ = nullptr;
        widget->Detach();
        widget->hide();
        // Inside a handler, deletion is deferred until control returns to the event loop; the
        // widget's child controls go with it.
        if (g_dispatchDepth > 0) {
            widget->deleteLater();
        } else {
            delete widget;
        }
    }
}

}  // namespace DUI
