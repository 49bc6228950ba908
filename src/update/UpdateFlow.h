#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "session/DeviceJob.h"
#include "update/HttpClient.h"
#include "update/UpdateSettings.h"

// The steps of a software or firmware update, each run to its end on the calling thread:
// ask a server for its version, fetch a package with its signature, verify it, take the
// one expected file out of it. Both front ends use them: the window on the update
// agent's thread, whiskerctl on its own. Only a transfer to the mouse is left to the
// device session (job 27).
//
// On a server the software lives at
//   <software base>version                           the version text, e.g. "2.0"
//   <software base>whisker-<v>-linux-<arch>.zip      holding whisker_<v>_<arch>.deb
// and a mouse's firmware at
//   <firmware base>/mouse/version                    e.g. "106" (hexadecimal, as the mouse reports it)
//   <firmware base>/mouse/firmware-<v>.zip           holding firmware-<v>.bin and firmware-<v>.bin.sig
// with every archive's signed statement beside it (<archive>.sig).
namespace whisker::update {

// Language texts of the stages.
inline constexpr int kTextUpToDate = 580;
inline constexpr int kTextSoftwareUpdate = 581;
inline constexpr int kTextUpdateAvailable = 582;
inline constexpr int kTextLatestVersion = 583;
inline constexpr int kTextDownloading = 590;
inline constexpr int kTextExtracting = 591;
inline constexpr int kTextUpdatingFirmware = 592;
inline constexpr int kTextFinished = 593;

enum class UpdateKind { kSoftware = 1, kFirmware = 2 };

enum class UpdateError {
    kNone,
    kNoAddress,      // no update server is configured
    kNoDevice,       // no mouse, or its firmware version is not known
    kServer,         // the server could not be reached or answered otherwise than 200
    kNoVersion,      // its version text is not a version
    kNothingNewer,   // no newer version than the installed one
    kNoKey,          // the installation pins no usable key
    kSignature,      // a signature is missing or does not verify, or the file is not the signed one,
                     // or libsodium could not be loaded to check it
    kArchive,        // the archive could not be unpacked safely
    kWrongProduct,   // the firmware was signed for another product or version
    kTooLarge,       // the image is more than the upgrade interface takes
    kFolder,         // the download folder cannot be used
    kNeedsCable,     // the mouse is connected through its receiver
    kDeviceChanged,  // the mouse is not the one the update was checked for
    kTransfer,       // the mouse did not take the image
    kCancelled,
    kBusy,  // another update runs
};

struct UpdateProblem {
    UpdateError error = UpdateError::kNone;
    std::string detail;  // English, for traces and the command line

    bool Ok() const { return error == UpdateError::kNone; }
};

// The language text that tells the user about `error` (0 for kNone).
int ProblemTextId(UpdateError error);

// Progress of the stages: a stage text (kTextDownloading, ...) and 0 to 100.
using StageProgress = std::function<void(int textId, int percent)>;

// Package names, made from an accepted version text only.
std::string SoftwareArchiveName(const std::string& version);
std::string SoftwarePackageName(const std::string& version);
std::string FirmwareArchiveName(const std::string& version);
std::string FirmwareImageName(const std::string& version);
// `base` and `relative` joined by exactly one '/'.
std::string JoinUrl(const std::string& base, const std::string& relative);

struct VersionCheck {
    enum class Outcome { kFailed, kUpToDate, kNewer };
    Outcome outcome = Outcome::kFailed;
    std::string server_version;  // the accepted text
    UpdateProblem problem;       // why it failed
};

// Asks the software server for its version and compares it with the installed one.
VersionCheck CheckSoftwareVersion(const HttpClient& http, const UpdateSettings& settings,
                                  const std::atomic<bool>* cancel = nullptr);
// Asks a product's firmware server (`base`, the description's firmware address) for its
// version and compares it with `mouseVersion` (the mouse's own text, e.g. "105").
VersionCheck CheckFirmwareVersion(const HttpClient& http, const std::string& base,
                                  const std::string& mouseVersion, const std::atomic<bool>* cancel = nullptr);

struct FetchedSoftware {
    UpdateProblem problem;
    std::string package_path;  // the verified package in the download folder
};

// Empties the download folder, downloads the software archive of `version`, verifies it
// and leaves only the package it holds there. Nothing is ever run.
FetchedSoftware FetchSoftware(const HttpClient& http, const UpdateSettings& settings,
                              const std::string& version, const StageProgress& progress,
                              const std::atomic<bool>* cancel = nullptr);

struct FetchedFirmware {
    UpdateProblem problem;
    std::vector<uint8_t> image;  // verified for the target and the version
};

// Empties the download folder, downloads the firmware archive of `version` from `base`,
// verifies the archive, takes the image and its statement out of it and verifies that
// the image was signed for `target`'s product and this version. The folder is empty
// again afterwards: the image is only held in memory.
FetchedFirmware FetchFirmware(const HttpClient& http, const UpdateSettings& settings, const std::string& base,
                              const std::string& version, const session::FirmwareTarget& target,
                              const StageProgress& progress, const std::atomic<bool>* cancel = nullptr);

// Checks a firmware image against its signed statement (the text of IMAGE.sig): the
// signature with `key`, the image's size and SHA-256, and the product of `target`. With
// `version` set, the statement must name that version; with `name` set, that file name.
UpdateProblem VerifyFirmwareImage(const std::vector<uint8_t>& image, const std::string& statement,
                                  const PublicKey& key, const session::FirmwareTarget& target,
                                  const std::string* version = nullptr, const std::string* name = nullptr);

}  // namespace whisker::update
