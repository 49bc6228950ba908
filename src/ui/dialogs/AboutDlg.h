#pragma once

#include <string>

#include "ui/toolkit/MDialog.h"

// The About box: the program's logo, name and version, the connected mouse's firmware
// version and the project's addresses as plain text (the user copies them; nothing opens
// a browser from here).
namespace whisker::ui {

// What the box shows besides the program's own name and version.
struct AboutInfo {
    // The mouse's firmware version as the device reports it; 0 with no mouse.
    int firmwareVersion = 0;
    std::string websiteUrl;
    std::string supportUrl;
};

// "Firmware Version: v1.05" for 0x105: the hexadecimal digits with a point before the
// last two. With no mouse (0) it reads v0.0.
std::string FormatFirmwareLine(int firmwareVersion);

class AboutDlg : public DUI::MDialog {
public:
    static constexpr const char* kWindowName = "About Window";
    static constexpr int kDesignWidth = 500;
    static constexpr int kDesignHeight = 300;
    // Control ids.
    static constexpr int kIdClose = 30;
    static constexpr int kIdLogo = 32;
    static constexpr int kIdVersion = 33;
    static constexpr int kIdFirmware = 34;
    static constexpr int kIdSupport = 35;
    static constexpr int kIdName = 36;
    static constexpr int kIdWebsite = 37;

    explicit AboutDlg(AboutInfo info);

    // Makes the window over `parent`, centred on it.
    bool Create(DUI::MDialog* parent);
    // The base's Create stays usable: the typed Create<T>(id, rect) of controls.
    using DUI::MDialog::Create;
    // Runs the box modally until the close button or Escape.
    int Run() { return ShowModal(); }

    void InitUI(const QRect& client) override;
    int OnMessage(int id, int code, DUI::WPARAM wParam, DUI::LPARAM lParam) override;

private:
    DUI::MControl* AddLine(int id, int top, int height, const std::string& text);

    AboutInfo info_;
};

// Opens the box over `parent` and returns when the user closed it.
void ShowAbout(DUI::MDialog* parent, const AboutInfo& info);

}  // namespace whisker::ui
