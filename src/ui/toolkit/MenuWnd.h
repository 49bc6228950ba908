#pragma once

#include <QMenu>
#include <QPoint>
#include <QPointer>
#include <memory>
#include <string>

#include "ui/toolkit/Messages.h"

class QMenu;

// A popup menu. Each item carries an id; choosing one posts the menu's window message to
// the owner with the id in lParam, so the owner handles it in OnWindowMessage after the
// menu has closed.
namespace DUI {

class MDialog;

class MenuWnd {
public:
    MenuWnd();
    ~MenuWnd();
    MenuWnd(const MenuWnd&) = delete;
    MenuWnd& operator=(const MenuWnd&) = delete;

    // `point` is in screen coordinates; `width` is the menu's least width on the design base.
    void Create(MDialog* owner, const QPoint& point, unsigned message, int width);
    // Appends an item. The empty text, flags and image index are kept for the callers'
    // sake; an item id below 0 draws a separator.
    void AddMenu(const std::string& caption, int itemId, const std::string& unused = {}, int flags = 0,
                 int image = -1);
    int GetItemCount() const;
    // Shows the menu without waiting.
    void Show();
    // Chooses an item as the user would; false when no item has this id.
    bool Choose(int itemId);
    void Close();
    QMenu* Menu() const { return menu_.data(); }

private:
    MDialog* owner_ = nullptr;
    QPoint point_;
    unsigned message_ = 0;
    // A child of the owner's window, so it may go with that window first: the pointer then
    // turns null instead of dangling.
    QPointer<QMenu> menu_;
};

}  // namespace DUI
