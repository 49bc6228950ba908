/*
 * Puts one Qt tray icon on the desktop and turns its activations into the numeric mouse messages
 * the owner's handler takes. Add builds the icon and keeps the handler, replacing any earlier
 * icon. Remove and the destructor hide and free it. The other methods read or change the live icon
 * and do nothing while none is shown.
 */
#include "ui/main/TrayIcon.h"

#include <QSystemTrayIcon>

namespace whisker::ui {

TrayIcon::TrayIcon() = default;

TrayIcon::~TrayIcon() {
    Remove();
}

void TrayIcon::Add(const QIcon& icon, const std::string& tip, ClickHandler onClick) {
    // Removing first makes a second Add replace the icon instead of leaving two.
    Remove();
    onClick_ = std::move(onClick);
    icon_ = std::make_unique<QSystemTrayIcon>(icon);
    icon_->setObjectName(QStringLiteral("trayIcon"));
    // The tip field of the notification area holds at most 127 characters.
    icon_->setToolTip(QString::fromStdString(tip).left(127));
    // The icon is the connection's context object, so the lambda is disconnected together with the
    // icon it belongs to.
    QObject::connect(icon_.get(), &QSystemTrayIcon::activated, icon_.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         switch (reason) {
                             case QSystemTrayIcon::Trigger:
                                 SimulateClick(kTrayLeftDown);
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 SimulateClick(kTrayLeftDoubleClick);
                                 break;
                             case QSystemTrayIcon::Context:
                                 SimulateClick(kTrayRightUp);
                                 break;
                             // Middle clicks and unknown reasons reach no handler.
                             default:
                                 break;
                         }
                     });
    icon_->show();
}

void TrayIcon::Remove() {
    if (!icon_)
        return;
    icon_->hide();
    icon_.reset();
}

bool TrayIcon::DesktopHasTray() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool TrayIcon::IsPresent() const {
    return icon_ != nullptr;
}

std::string TrayIcon::GetTip() const {
    return icon_ ? icon_->toolTip().toStdString() : std::string();
}

void TrayIcon::SetTip(const std::string& tip) {
    if (icon_)
        icon_->setToolTip(QString::fromStdString(tip));
}

// Both a shown icon and a handler are needed, so a click simulated after Remove is dropped.
void TrayIcon::SimulateClick(int mouseMessage) {
    if (icon_ && onClick_)
        onClick_(mouseMessage);
}

void TrayIcon::ShowNotice(const std::string& title, const std::string& text) {
    if (icon_) {
        icon_->showMessage(QString::fromStdString(title), QString::fromStdString(text));
    }
}

}  // namespace whisker::ui
