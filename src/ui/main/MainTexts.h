#pragma once

// Language texts the main window's frame shows, by what they say.
namespace whisker::ui {

enum MainText : int {
    kTextWindowTitle = 1,
    kTextWebsite = 2,
    kTextCloseTip = 5,
    kTextMinimizeTip = 6,
    kTextMaximizeTip = 7,
    kTextSettingsTip = 11,
    kTextExit = 12,
    kTextTileVersion = 15,
    kTextSoftwareVersion = 17,
    kTextNotConnected = 50,
    kTextWired = 51,
    kTextWireless = 52,
    kTextConnectHint = 56,
    // A mouse is plugged in but this user may not open it (the udev rule).
    kTextAccessDenied = 674,
    kTextMouseNotConnected = 57,
    kTextProfile = 61,
    kTextTabHome = 71,
    kTextTabKeys = 72,
    kTextTabPerformance = 73,
    kTextTabMacros = 74,
    kTextTabLighting = 75,
    kTextTabDevice = 76,
    kTextPrevious = 85,
    kTextNext = 86,
    kTextFactoryReset = 558,
    kTextNotice = 576,
    kTextBattery = 622,
    kTextFirmwareUpdating = 592,
    kTextFirmwareKeepConnected = 596,
    kTextTabStrip = 721,         // the name of the tab strip for screen readers
    kTextDeviceTiles = 722,      // the name of the tile list
    kTextProductSwitched = 671,  // "%s is no longer connected. Now showing %s."
    kTextTrayBattery = 807,      // "Battery: %d%%"
    kTextTrayProfile = 808,      // "Profile: %s"
};

}  // namespace whisker::ui
