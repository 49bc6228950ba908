/*
 * Wraps one QMenu per Create call and turns each chosen item into a window message posted to the
 * owner, with the item id in lParam and 0 in wParam. Create must come first; AddMenu, Show, Choose
 * and GetItemCount do nothing or answer false/0 while no menu exists. Show lists the menu with
 * Popups so that Popups::EndAll can close it, and hiding, closing or destroying the menu takes it
 * off that list again.
 */
#include "ui/toolkit/MenuWnd.h"

#include <QMenu>

#include "ui/toolkit/MDialog.h"
#include "ui/toolkit/Popups.h"
#include "ui/toolkit/Theme.h"

namespace DUI {

MenuWnd::MenuWnd() = default;
MenuWnd::~MenuWnd() {
    Popups::Remove(this);
    // menu_ is null when the owner's window already destroyed the menu, and deleting null does
    // nothing.
    delete menu_.data();
}

void MenuWnd::Create(MDialog* owner, const QPoint& point, unsigned message, int width) {
    owner_ = owner;
    point_ = point;
    message_ = message;
    // A second Create throws away the earlier menu and all of its items.
    delete menu_.data();
    // Parenting to the owner's window ties the menu's lifetime to it; QPointer then reads null.
    menu_ = new QMenu(owner ? owner->GetSafeHwnd() : nullptr);
    menu_->setObjectName(QStringLiteral("Menu Window"));
    // A menu the user dismissed is no longer a popup to end.
    QObject::connect(menu_.data(), &QMenu::aboutToHide, menu_.data(), [this] { Popups::Remove(this); });
    // Width and font follow the owner's scale: width 160 at scale 1.5 gives a least width of 240
    // and a 21-pixel font.
    const double scale = owner ? owner->GetScale() : 1.0;
    menu_->setMinimumWidth(static_cast<int>(width * scale));
    menu_->setFont(theme::MakeFont({}, 14 * scale, false));
    // The multi-argument arg fills %1 to %5 in order: Accent, Raised, Text, Border, OnAccent.
    menu_->setStyleSheet(QStringLiteral("QMenu { background: %2; color: %3; border: 1px solid %4;"
                                        " border-radius: 6px; padding: 4px; }"
                                        "QMenu::item { padding: 6px 18px; border-radius: 4px; }"
                                        "QMenu::item:selected { background: %1; color: %5; }"
                                        "QMenu::separator { height: 1px; background: %4; margin: 4px 8px; }")
                             .arg(theme::Accent().name(), theme::Raised().name(), theme::Text().name(),
                                  theme::Border().name(), theme::OnAccent().name()));
}

void MenuWnd::AddMenu(const std::string& caption, int itemId, const std::string&, int, int) {
    if (!menu_)
        return;
    // Any negative id, such as -1, adds a separator with no id, so Choose can never match it.
    if (itemId < 0) {
        menu_->addSeparator();
        return;
    }
    QAction* action = menu_->addAction(QString::fromStdString(caption));
    action->setData(itemId);
    // The menu is the context object, so this connection dies with the menu and never reaches a
    // destroyed MenuWnd through the captured this.
    QObject::connect(action, &QAction::triggered, menu_.data(), [this, itemId] {
        if (owner_)
            owner_->PostMessage(message_, 0, itemId);
        // A choice closes the menu, also when it came from assistive technology.
        Close();
    });
}

int MenuWnd::GetItemCount() const {
    // Separators are actions too, so they are part of the count.
    return menu_ ? static_cast<int>(menu_->actions().size()) : 0;
}

void MenuWnd::Show() {
    if (!menu_)
        return;
    // Add first drops any earlier listing, so showing the same menu twice lists it once.
    Popups::Add(this, PopupEnd::kClose, [this] { Close(); });
    menu_->popup(point_);
}

bool MenuWnd::Choose(int itemId) {
    if (!menu_)
        return false;
    for (QAction* action : menu_->actions()) {
        // A separator's data is empty and toInt gives 0, so without the separator test id 0 would
        // match a separator.
        if (!action->isSeparator() && action->data().toInt() == itemId) {
            action->trigger();
            menu_->hide();
            return true;
        }
    }
    return false;
}

void MenuWnd::Close() {
    // Hiding emits aboutToHide, which calls Remove again; the second call finds nothing and
    // changes nothing.
    Popups::Remove(this);
    if (menu_)
        menu_->hide();
}

}  // namespace DUI
