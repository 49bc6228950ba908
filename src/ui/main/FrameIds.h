#pragma once

#include <QRect>

// Ids of the main window's own controls and the window messages it answers. The pages
// own the ids from 62 on (each page declares its range).
namespace whisker::ui {

enum FrameId : int {
    kIdSwitchNote = 29,  // footer note: the pages moved to another product unasked
    kIdBackground = 30,
    kIdDeviceArea = 31,  // shown behind the pages while a device page is open
    kIdFrameCaptionStrip = 32,
    kIdCaptionStrip2 = 33,
    kIdLogo = 34,
    kIdFrameTitle = 35,
    kIdCaptionLine = 36,  // version caption
    kIdWebsite = 37,
    kIdClose = 38,
    kIdMinimize = 39,
    kIdSettings = 40,
    kIdMaximize = 41,
    kIdProductName = 42,  // the name of the product whose pages are open
    kIdBattery = 43,
    kIdDeviceState = 44,
    kIdProfile = 45,
    kIdFactoryReset = 46,
    kIdTabBackground = 47,
    kIdTabs = 48,
    kIdPageHome = 49,
    kIdPageKeys = 50,
    kIdPageKeyFunction = 51,
    kIdPagePerformance = 52,
    kIdPageMacro = 53,
    kIdPageLighting = 54,
    kIdPageDeviceInfo = 55,
    kIdPageSettings = 56,
    kIdDeviceList = 57,
    kIdNoDeviceArea = 58,
    kIdNoDeviceText = 59,
    kIdDevicePrevious = 60,
    kIdDeviceNext = 61,
};

// Tab item ids (the page shown); 1 is the home screen.
enum PageItem : int {
    kItemHome = 1,
    kItemKeys = 2,
    kItemPerformance = 3,
    kItemMacro = 4,
    kItemLighting = 5,
    kItemDevice = 7
};

enum MainMessage : unsigned {
    kMsgCommandExit = 100,   // WM_COMMAND id: the tray menu's exit
    kMsgCommandAbout = 102,  // WM_COMMAND id: the about box
    // WM_COMMAND ids: the tray menu's profiles, the first one and one past the last.
    kMsgCommandProfileFirst = 200,
    kMsgCommandProfileEnd = 264,
    kMsgTray = 1690,     // tray callback, mouse message in lParam
    kMsgOutside = 1691,  // from outside: with lParam 610 the application ends
    kMsgOutsideQuit = 610,
    kMsgUpdatePrompt = 1692,       // a check found a newer version (wParam: 1 software, 2 firmware)
    kMsgUpdateStatus = 1693,       // the update agent's status changed (wParam: the kind that ended, or 0)
    kMsgUpdateProgress = 1694,     // progress of an update (wParam: stage text, lParam: percent)
    kMsgBringForward = 1695,       // a later start asked the window to show itself
    kMsgEndAllowed = 1696,         // the work that held up the end of the application is over
    kMsgSessionChanged = 1697,     // the device session's state changed (lParam: the aspects)
    kMsgDeviceUnavailable = 1698,  // no mouse of the product chosen to be opened is connected
    kMsgJobFinished = 1699,        // job results wait in the window's JobResultBox
    kMsgClosePopups = 1700,        // what the window shows changes: popups over it go
    kMsgStoreNotice = 1701,        // a store notice waits in the window's JobResultBox
    kMsgLanguage = 2022,           // texts must be refreshed for a new language
};

// The design base every control is placed on.
inline constexpr int kDesignWidth = 1300;
inline constexpr int kDesignHeight = 788;

// The middle of the footer strip, between the version line and the website link: where
// the window's passing notes go (the switch note, the saving notice), clear of every
// control a page has.
inline constexpr QRect kFooterNoteArea{430, 756, 560, 32};

}  // namespace whisker::ui
