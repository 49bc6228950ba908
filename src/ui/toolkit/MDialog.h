#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ui/toolkit/Messages.h"
#include "ui/toolkit/Popups.h"

class QEvent;
class QEventLoop;
class QPainter;
class QWidget;
class QTimer;

// The base of every window. A dialog is created with a design rectangle; its controls are
// made by class name and addressed by id, tell the dialog what happened through
// OnMessage, and are placed whenever the window changes size: the design rectangle is
// scaled uniformly to the largest size that fits the client area and centred there, so
// the content keeps its proportions at any window size. Messages posted from any thread
// arrive on the UI thread through OnWindowMessage.
namespace DUI {

class MControl;
class DialogWidget;
struct PostBox;

// A handle through which any thread may post messages to a dialog. Posting through it
// after the dialog is gone does nothing, so a worker may keep one for as long as it likes.
class WindowPoster {
public:
    WindowPoster() = default;
    explicit WindowPoster(std::shared_ptr<PostBox> box) : box_(std::move(box)) {}
    void Post(unsigned message, WPARAM wParam, LPARAM lParam) const;

private:
    std::shared_ptr<PostBox> box_;
};

class MDialog {
public:
    MDialog();
    virtual ~MDialog();
    MDialog(const MDialog&) = delete;
    MDialog& operator=(const MDialog&) = delete;

    // Makes the window (hidden until shown) and runs OnCreate, then OnInitDialog, whose
    // base builds the controls (InitUI) and places them (UISize). A window with a parent
    // stays above it and opens on the parent's scale; with kWsChild it is a part of the
    // parent's window instead, placed by its owner. False when the window exists already.
    bool Create(MDialog* parent, const std::string& windowName, uint32_t style, uint32_t exStyle,
                const QRect& rect);
    // Shows the window (unless `show` is false) and runs until DoOK, DoCancel or EndModal;
    // returns the code given to them (1 for DoOK, 2 for DoCancel), or 0 when the window
    // was destroyed meanwhile.
    int ShowModal(bool show = true);
    void DoOK() { EndModal(1); }
    void DoCancel() { EndModal(2); }
    void EndModal(int code);
    bool IsModal() const { return modalLoop_ != nullptr; }

    void CenterWindow();
    QWidget* GetSafeHwnd() const;
    const std::string& GetWindowName() const { return windowName_; }
    QRect GetClientRect() const;
    QPoint ClientToScreen(const QPoint& point) const;
    void MoveWindow(const QRect& rect);
    void SetWindowPos(const QPoint& topLeft, const QSize& size);
    void InvalidateRect();
    void SetIcon(const std::string& file);
    bool IsMaximized() const;
    bool IsWindowVisible() const;

    // Timers: OnTimer(id) every `ms` until KillTimer. Setting an id again restarts it.
    void SetTimer(int id, int ms);
    void KillTimer(int id);
    bool HasTimer(int id) const;
    // Animation tick: every enrolled control's OnMTimer every `ms` (10 until set). The
    // tick runs only while at least one control is enrolled, so an idle window wakes
    // nobody: the first AddMTimer starts it, the last RemoveMTimer stops it.
    void SetMTimer(int ms);
    void AddMTimer(MControl* control);
    void RemoveMTimer(MControl* control);
    bool IsAnimationTickRunning() const;

    // Window background drawn under every control.
    void LoadBKImage(const std::string& file);
    void SetLayeredWindow(bool layered);
    void SetTopMost(bool topmost);
    // The band at the top (design units) by which a frameless window is dragged.
    void SetCaptionHeight(int height) { captionHeight_ = height; }
    // Lets the user resize a frameless window from its edges and corners (the window
    // system's own resize where it has one), never below `minimum` (logical pixels).
    void SetResizable(const QSize& minimum);
    bool IsResizable() const { return resizable_; }
    void SetFocusControl(int id);

    // Controls by class name ("MText", "CImageButton", ...): nullptr for an unknown class
    // or an id already in use. `container` is an area or page layout, or nullptr.
    MControl* CreateControl(const std::string& className, int id, const QRect& rect, const std::string& title,
                            MControl* container = nullptr);
    // Areas ("CArea", "CRoundArea", "MTabLayout") that hold other controls.
    MControl* CreateArea(const std::string& className, int id, const QRect& rect, const std::string& title,
                         MControl* container = nullptr);
    // Typed creation: `Create<MTabCtrl>(id, rect)` makes the kind itself, passing the extra
    // constructor arguments some kinds take (`Create<MButton>(id, rect, MButton::Look::Image)`).
    // CreateIn puts the control in an area or page layout. nullptr when the id is in use.
    template <typename T, typename... Args>
    T* Create(int id, const QRect& rect, Args&&... args) {
        return CreateIn<T>(nullptr, id, rect, std::forward<Args>(args)...);
    }
    template <typename T, typename... Args>
    T* CreateIn(MControl* container, int id, const QRect& rect, Args&&... args) {
        if (!CanCreate(id))
            return nullptr;
        T* control = new T(this, id, ContainerWidget(container), std::forward<Args>(args)...);
        Adopt(control, T::kClassName, rect, {});
        return control;
    }
    MControl* GetControl(int id) const;
    template <typename T>
    T* GetControlAs(int id) const {
        return dynamic_cast<T*>(GetControl(id));
    }
    std::vector<MControl*> GetControls() const;

    // Delivers OnWindowMessage on the UI thread, later; safe from any thread.
    void PostMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    WindowPoster GetPoster() const { return WindowPoster(postBox_); }

    // The factor between the design rectangle and the client area (the same both ways),
    // and where the scaled design rectangle sits in the client area.
    double GetScale() const { return scaleY_; }
    double GetScaleX() const { return scaleX_; }
    QSize GetDesignSize() const { return design_.size(); }
    QRect GetContentRect() const { return content_; }
    // Places every control for the current client size (what the base UISize does).
    void PlaceControls();
    // The window reads right to left (its widget's layout direction, which follows the
    // application's): every control's rectangle is mirrored about the design's vertical
    // centre line, and a change of direction places the controls again.
    bool IsRightToLeft() const;

    // Makes this dialog a popup of its owner: Popups::EndAll closes it (posting WM_CLOSE,
    // so a modal one ends as cancelled) or hides it. Listed until the window is destroyed.
    void SetPopupEnd(PopupEnd how);

    // Live dialogs by window name.
    static MDialog* FindWindow(const std::string& windowName);

    // ---- Slots, in the order a derived window may override them ----
    virtual const char* GetWindowClassName() const { return "MWindow"; }
    virtual void ShowWindow(int command);
    virtual intptr_t OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam);
    // True swallows the event before the window sees it.
    virtual bool PreTranslateMessage(QEvent* event);
    virtual int OnInitDialog();
    virtual void OnMinimize() {}
    virtual void OnMaximize() {}
    virtual void InitUI(const QRect& client);
    virtual void UISize(const QRect& client);
    // A control's notification; 1 when handled.
    virtual int OnMessage(int id, int code, WPARAM wParam, LPARAM lParam);
    // The user asked the window to close (window manager, Alt+F4); true lets OnClose run.
    virtual bool OnUserCloseWindow() { return true; }
    virtual int OnCreate() { return 0; }
    virtual void OnSize(int width, int height);
    virtual void OnLButtonDown(const QPoint& point);
    virtual void OnLButtonUp(const QPoint& point);
    virtual void OnLButtonDblClk(const QPoint&) {}
    virtual void OnRButtonDown(const QPoint&) {}
    virtual void OnRButtonUp(const QPoint&) {}
    virtual void OnRButtonDblClk(const QPoint&) {}
    virtual void OnMouseMove(const QPoint& point);
    virtual void OnMouseWheel(int) {}
    virtual void OnMouseLeave() {}
    // A key the focused control did not use (Qt key code); true when used. Escape cancels
    // a modal dialog by default.
    virtual bool OnKeyDown(int key, int modifiers);
    virtual int OnNcHitTest(const QPoint& point);
    virtual void OnGetMinMaxInfo(QSize& minimum, QSize& maximum);
    virtual int OnNcActivate(bool active);
    virtual void OnWindowPosChanging() {}
    virtual void OnWindowPosChanged() {}
    virtual void OnPaint(QPainter& painter);
    virtual void OnTimer(int) {}
    // Closing by the window manager or a posted close message: ends a modal run with
    // cancel, otherwise hides the window.
    virtual void OnClose();
    virtual void OnDestroy() {}
    virtual void PostNcDestroy() {}
    // Ends a modal run (result 0), stops the timers and deletes the window and controls.
    virtual void DestroyWindow();

protected:
    bool UIReady() const { return uiReady_; }

private:
    friend class DialogWidget;
    friend class MControl;
    bool CanCreate(int id) const;
    QWidget* ContainerWidget(MControl* container) const;
    // Registers a new control under its id and places it.
    void Adopt(MControl* control, const std::string& className, const QRect& rect, const std::string& title);
    void RegisterControl(MControl* control);
    void ForgetControl(MControl* control);
    void DestroyWindowNow();
    int DispatchNotify(int id, int code, WPARAM wParam, LPARAM lParam);
    int EdgeHitTest(const QPoint& point) const;
    void StartResize(int hit, const QPoint& point);
    void ResizeByHand(const QPoint& globalPoint);
    void UpdateResizeCursor(const QPoint& point);
    void UpdateAnimationTick();
    void RunAnimationTick();

    DialogWidget* widget_ = nullptr;
    std::string windowName_;
    QRect design_;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
    QSize placedSize_;
    QRect content_;
    int captionHeight_ = 0;
    bool uiReady_ = false;
    bool dragging_ = false;
    QPoint dragOffset_;
    bool resizable_ = false;
    // A resize by hand where the window system has none: the edges held and where it began.
    int resizeHit_ = 0;
    QPoint resizeStart_;
    QRect resizeGeometry_;
    std::map<int, MControl*> controls_;
    std::vector<MControl*> order_;
    std::map<int, QTimer*> timers_;
    QTimer* animation_ = nullptr;
    int animationMs_ = 10;
    std::set<MControl*> animated_;
    std::shared_ptr<PostBox> postBox_;
    QEventLoop* modalLoop_ = nullptr;
    int modalResult_ = 0;
    std::string backgroundImage_;
};

}  // namespace DUI
