#pragma once

// Language texts of the settings page, the device information page and the profile
// dialog, by what they say.
namespace whisker::ui::settings_texts {

inline constexpr int kLinksCaption = 2;
inline constexpr int kWebsiteLink = 3;
inline constexpr int kSettingsTitle = 11;
inline constexpr int kImport = 26;
inline constexpr int kExport = 27;
inline constexpr int kMouseNotConnected = 57;
inline constexpr int kProfile = 61;
inline constexpr int kProfileList = 672;   // the profile dialog, as assistive technology names it
inline constexpr int kProfileFiles = 760;  // the file dialogs' name of profile files
inline constexpr int kDeviceInfoTitle = 76;
inline constexpr int kReturn = 85;
inline constexpr int kRename = 354;
inline constexpr int kFirmwareVersion = 551;
inline constexpr int kDriverVersion = 552;
inline constexpr int kFactoryReset = 558;
inline constexpr int kResetTitle = 570;
inline constexpr int kResetQuestion = 571;
inline constexpr int kNotice = 576;
inline constexpr int kUpdate = 578;
inline constexpr int kLanguage = 600;
inline constexpr int kStartupCaption = 603;
inline constexpr int kStartWithSession = 604;
inline constexpr int kStartMinimized = 605;
inline constexpr int kCloseCaption = 607;
inline constexpr int kCloseHides = 608;
inline constexpr int kCloseMinimizes = 670;  // the same choice where the desktop has no tray
inline constexpr int kCloseEnds = 609;
inline constexpr int kMouseCaption = 656;
inline constexpr int kApplyOnConnect = 657;
inline constexpr int kBatteryNotices = 800;
inline constexpr int kResetButton = 611;
inline constexpr int kCheckUpdates = 612;
inline constexpr int kSoftwareVersion = 614;
inline constexpr int kFeedbackLink = 615;
inline constexpr int kQuestionsLink = 616;
inline constexpr int kNoUpdateAddress = 617;
inline constexpr int kNotAProfileFile = 618;
inline constexpr int kProfileSectionsMissing = 619;
inline constexpr int kProfileNotWritten = 620;
inline constexpr int kProfileNotImported = 621;

}  // namespace whisker::ui::settings_texts
