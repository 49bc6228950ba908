#pragma once

#include <functional>
#include <memory>
#include <string>

class QSystemTrayIcon;
class QIcon;

// The icon in the notification area. Clicks are reported as the mouse messages the main
// window's tray callback expects (513 left button down, 515 double click, 517 right
// button up). Removing it twice is harmless.
namespace whisker::ui {

inline constexpr int kTrayLeftDown = 513;
inline constexpr int kTrayLeftDoubleClick = 515;
inline constexpr int kTrayRightUp = 517;

class TrayIcon {
public:
    using ClickHandler = std::function<void(int mouseMessage)>;

    TrayIcon();
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Shows the icon with its tip; the image is the skin's window icon, or the drawn logo
    // when the skin has none.
    void Add(const QIcon& icon, const std::string& tip, ClickHandler onClick);
    // Whether the desktop shows tray icons at all (GNOME without an extension does not):
    // without one, a hidden window could not be brought back.
    static bool DesktopHasTray();
    void Remove();
    bool IsPresent() const;
    std::string GetTip() const;
    void SetTip(const std::string& tip);
    // A passing notice beside the icon (the desktop's notification), when the icon shows.
    void ShowNotice(const std::string& title, const std::string& text);
    // Reports a click as the desktop would.
    void SimulateClick(int mouseMessage);

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    ClickHandler onClick_;
};

}  // namespace whisker::ui
