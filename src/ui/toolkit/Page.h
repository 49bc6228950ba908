#pragma once

#include <QRect>
#include <string>
#include <utility>

#include "ui/toolkit/MDialog.h"

// One page of a window: a layout area, the controls inside it and their notifications.
// A page owns a range of control ids; the window routes a notification to the page whose
// range holds the id, and a window message to the page that claims it. The controls are
// made the first time the page is shown (Build), so a window with many pages starts with
// only what its first screen needs.
namespace DUI {

// The ids a page may give its controls, both ends included.
struct IdRange {
    int first = 0;
    int last = -1;
    bool Holds(int id) const { return id >= first && id <= last; }
};

class Page {
public:
    // `layoutId`: the page's layout area, made by the window; its rectangle is the page's.
    Page(MDialog& window, int layoutId, IdRange ids);
    virtual ~Page();
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    int LayoutId() const { return layoutId_; }
    bool Owns(int id) const { return id == layoutId_ || ids_.Holds(id) || OwnsExtraId(id); }
    bool IsBuilt() const { return built_; }
    bool IsShown() const;

    // Shows the layout, building the controls the first time, then lets the page bring
    // itself up to date (OnShown). Hide only hides the layout.
    void Show();
    void Hide();
    // Builds now without showing (a window that must fill a page before it is shown).
    void EnsureBuilt();

    // A notification of one of the page's controls; 1 when handled.
    virtual int OnNotify(int id, int code, WPARAM wParam, LPARAM lParam);
    // A window message the page handles (returns true and sets `result`); others are the
    // window's.
    virtual bool OnWindowMessage(unsigned message, WPARAM wParam, LPARAM lParam, intptr_t& result);
    // The language changed: every text of the page again. Only called once built.
    virtual void RefreshTexts() {}
    // Ends whatever the page is editing in place or recording (the window is about to
    // change what it shows). Only called once built.
    virtual void ClosePopups() {}

protected:
    // Makes the controls (in the layout) and sets their texts.
    virtual void Build() = 0;
    // The page became visible; it shows its current state.
    virtual void OnShown() {}
    // Ids outside the range the page also answers for (shared frame buttons).
    virtual bool OwnsExtraId(int) const { return false; }

    MDialog& Window() const { return window_; }
    MControl* Layout() const { return window_.GetControl(layoutId_); }
    // The page's rectangle on the window's design base.
    QRect PageRect() const;

    // A control of the page, made in its layout. `rect` is on the design base relative to
    // the page's top left, so a page can move without its controls changing. nullptr for an
    // id outside the page's range or in use.
    template <typename T, typename... Args>
    T* Create(int id, const QRect& rect, Args&&... args) {
        if (!ids_.Holds(id))
            return nullptr;
        return window_.CreateIn<T>(Layout(), id, rect.translated(PageRect().topLeft()),
                                   std::forward<Args>(args)...);
    }
    template <typename T>
    T* Get(int id) const {
        return window_.GetControlAs<T>(id);
    }

private:
    MDialog& window_;
    int layoutId_;
    IdRange ids_;
    bool built_ = false;
};

}  // namespace DUI
