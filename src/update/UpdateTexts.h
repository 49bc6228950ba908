/*
 * Gives names to the ids of the update flow's messages in the language files, so code asks for a
 * text by constant rather than by a bare number. Each value is a key into those files, so changing
 * one changes which message appears, and the ids and the files' entries must agree.
 */
#pragma once

// Language texts of the update flow's messages (share/whisker/language/*.lan).
namespace whisker::update {

inline constexpr int kTextCancel = 25;
inline constexpr int kTextClose = 5;
inline constexpr int kTextFirmwareTitle = 551;
inline constexpr int kTextFirmwareKeepConnected = 596;
inline constexpr int kTextNoUpdateAddress = 617;
inline constexpr int kTextServerUnreachable = 640;
inline constexpr int kTextBadSignature = 641;
inline constexpr int kTextBadArchive = 642;
inline constexpr int kTextWrongProduct = 643;
inline constexpr int kTextNeedsCable = 644;
inline constexpr int kTextDeviceChanged = 645;
inline constexpr int kTextTransferFailed = 646;
inline constexpr int kTextCancelled = 647;
inline constexpr int kTextFolderUnusable = 648;
inline constexpr int kTextPackageReady = 649;
inline constexpr int kTextConnectToCheck = 650;
inline constexpr int kTextNoVersion = 651;
inline constexpr int kTextBusy = 652;
inline constexpr int kTextFirmwareUpdated = 653;
inline constexpr int kTextUpdateNow = 654;
inline constexpr int kTextFirmwareUpdateTitle = 655;
inline constexpr int kTextChecking = 613;

}  // namespace whisker::update
