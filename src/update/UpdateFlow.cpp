/*
 * Carries out the network side of software and firmware updates: it asks a server for its version,
 * compares that version with the installed one, downloads an archive with its signed statement,
 * verifies the archive and extracts the single expected file. FetchSigned is the shared core. It
 * prepares and empties the download folder, downloads, reads the file back into memory, and clears
 * the folder again before it checks anything. The later steps then work only on that checked
 * memory. Every failure becomes an UpdateProblem built through Problem, so each one is also
 * traced, and the caller receives it in the problem field of the result.
 */
#include "update/UpdateFlow.h"

#include "commands/FirmwareTransfer.h"
#include "platform/TraceLog.h"
#include "update/SafeUnzip.h"
#include "update/Signing.h"
#include "update/UpdateFolder.h"
#include "update/UpdateTexts.h"
#include "update/Versions.h"

namespace whisker::update {

namespace {

#if defined(__x86_64__)
// Chosen at compile time from the target processor. A target that is not listed falls to "all",
// and the package file names below use this value.
constexpr const char* kPackageArch = "amd64";
#elif defined(__aarch64__)
constexpr const char* kPackageArch = "arm64";
#elif defined(__i386__)
constexpr const char* kPackageArch = "i386";
#else
constexpr const char* kPackageArch = "all";
#endif

// Every failure of the flow passes through here, so each problem reaches the trace at level 2
// before it is returned.
UpdateProblem Problem(UpdateError error, std::string detail) {
    TraceLog(2, "update: %s", detail.c_str());
    return UpdateProblem{error, std::move(detail)};
}

// A lower layer's error with what the flow was doing in front of it.
UpdateProblem Problem(UpdateError error, Error cause, const std::string& context) {
    // The context goes in front of the lower layer's message, so the detail says which file or
    // request failed.
    return Problem(error, cause.Prefix(context).Message());
}

// Only cancellation is told apart. Every other HTTP failure, whether unreachable, wrong status or
// too large, is reported as kServer with the result's own description.
UpdateProblem FromHttp(const HttpResult& result, const std::string& what) {
    if (result.error == HttpError::kCancelled) {
        return Problem(UpdateError::kCancelled, Error(ErrorCode::kNetwork, "cancelled"), what);
    }
    return Problem(UpdateError::kServer, Error(ErrorCode::kNetwork, DescribeHttpResult(result)), what);
}

// Archive failures count as verification errors, because a package that cannot be unpacked is
// treated as one that cannot be trusted.
Error ArchiveFailure(ArchiveError error) {
    return Error(ErrorCode::kVerification, DescribeArchiveError(error));
}

// A file fetched from the server and checked against its statement beside it.
struct Verified {
    // Ok only when both the signature and the file matched; bytes is filled only in that case.
    UpdateProblem problem;
    std::string bytes;
};

// Downloads `name` from `url` into the folder, fetches `url`.sig, and verifies the file
// against it; the file is read back into memory, and what is unpacked later is that very
// memory. Nothing stays in the folder.
Verified FetchSigned(const HttpClient& http, const UpdateSettings& settings, const std::string& url,
                     const std::string& name, const StageProgress& progress,
                     const std::atomic<bool>* cancel) {
    // The checks are ordered so that nothing is written to the folder until a key exists and a
    // signing library is loaded.
    Verified v;
    const std::string& folder = settings.download_folder;
    if (!settings.public_key) {
        v.problem = Problem(UpdateError::kNoKey, "no valid signing key is pinned");
        return v;
    }
    // Nothing is downloaded that could not be verified.
    if (!SigningAvailable()) {
        v.problem = Problem(UpdateError::kSignature, DescribeSignatureError(SignatureError::kNoLibrary));
        return v;
    }
    // Preparing and then clearing means each download starts in an empty folder, so a leftover
    // file of the same name can never be read back as the download.
    if (!PrepareDownloadFolder(folder) || !ClearDownloadFolder(folder)) {
        v.problem = Problem(UpdateError::kFolder, "the download folder " + folder + " cannot be used");
        return v;
    }
    const HttpResult got = http.Download(
        url, folder, name, settings.archive_cap,
        [&progress](int percent) {
            if (progress) {
                progress(kTextDownloading, percent);
            }
        },
        cancel);
    // The statement is fetched only after the archive arrived. A failed archive download leaves
    // the folder as the download left it.
    if (!got.Ok()) {
        v.problem = FromHttp(got, name);
        return v;
    }
    std::string statement;
    const HttpResult signature = http.GetText(url + ".sig", kStatementCap, statement, cancel);
    std::string bytes;
    // The archive is read back before the folder is cleared; the clear runs whatever the outcome,
    // so no early return below leaves a file behind.
    const bool read = ReadFromFolder(folder, name, settings.archive_cap, bytes);
    (void)ClearDownloadFolder(folder);
    // A reply with an error status is not reported as a server problem here. The statement then
    // stays empty, fails ReadSignedStatement, and the caller sees kSignature.
    if (!signature.Ok() && signature.error != HttpError::kStatus) {
        v.problem = FromHttp(signature, name + ".sig");
        return v;
    }
    if (!read) {
        v.problem = Problem(UpdateError::kFolder, name + " could not be read back");
        return v;
    }
    const Result<Statement> s = ReadSignedStatement(statement, *settings.public_key);
    // Both a statement that does not verify with the key and a file that does not match the
    // statement end up in one Status, so one error path serves both.
    const Status matched = s ? MatchSignedFile(*s, name, bytes.data(), bytes.size()) : s.AsStatus();
    if (!matched) {
        const Error& cause = matched.Failure();
        v.problem =
            Problem(UpdateError::kSignature, Error(cause.Code(), cause.Message() + "; it was deleted"), name);
        return v;
    }
    // The verified bytes move out; callers unpack this memory, never a file that could have
    // changed since the check.
    v.bytes = std::move(bytes);
    return v;
}

}  // namespace

int ProblemTextId(UpdateError error) {
    // Several errors share one text: kNoKey with kSignature, and kWrongProduct with kTooLarge.
    switch (error) {
        case UpdateError::kNone:
            return 0;
        case UpdateError::kNoAddress:
            return kTextNoUpdateAddress;
        case UpdateError::kNoDevice:
            return kTextConnectToCheck;
        case UpdateError::kServer:
            return kTextServerUnreachable;
        case UpdateError::kNoVersion:
            return kTextNoVersion;
        case UpdateError::kNothingNewer:
            return kTextUpToDate;
        case UpdateError::kNoKey:
        case UpdateError::kSignature:
            return kTextBadSignature;
        case UpdateError::kArchive:
            return kTextBadArchive;
        case UpdateError::kWrongProduct:
        case UpdateError::kTooLarge:
            return kTextWrongProduct;
        case UpdateError::kFolder:
            return kTextFolderUnusable;
        case UpdateError::kNeedsCable:
            return kTextNeedsCable;
        case UpdateError::kDeviceChanged:
            return kTextDeviceChanged;
        case UpdateError::kTransfer:
            return kTextTransferFailed;
        case UpdateError::kCancelled:
            return kTextCancelled;
        case UpdateError::kBusy:
            return kTextBusy;
    }
    // Reached only for a value outside the listed enumerators.
    return kTextServerUnreachable;
}

std::string SoftwareArchiveName(const std::string& version) {
    // For example, version "2.0" built for x86_64 gives "whisker-2.0-linux-amd64.zip".
    return "whisker-" + version + "-linux-" + kPackageArch + ".zip";
}

std::string SoftwarePackageName(const std::string& version) {
    // For the same "2.0" on x86_64 this gives "whisker_2.0_amd64.deb", the file looked for inside
    // the archive.
    return "whisker_" + version + "_" + kPackageArch + ".deb";
}

std::string FirmwareArchiveName(const std::string& version) {
    // For example, version "106" gives "firmware-106.zip", fetched from the "mouse/" path of the
    // firmware base.
    return "firmware-" + version + ".zip";
}

std::string FirmwareImageName(const std::string& version) {
    return "firmware-" + version + ".bin";
}

// Trailing slashes of base and leading slashes of relative are dropped, and exactly one '/' is put
// between them. For example, "a/b//" with "/c" gives "a/b/c"; an empty base gives "/c".
std::string JoinUrl(const std::string& base, const std::string& relative) {
    std::string url = base;
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    size_t start = 0;
    while (start < relative.size() && relative[start] == '/') {
        ++start;
    }
    return url + "/" + relative.substr(start);
}

VersionCheck CheckSoftwareVersion(const HttpClient& http, const UpdateSettings& settings,
                                  const std::atomic<bool>* cancel) {
    VersionCheck check;
    // Without an address no request is made at all.
    if (settings.software_base.empty()) {
        check.problem = Problem(UpdateError::kNoAddress, "no software update address is configured");
        return check;
    }
    std::string reply;
    const HttpResult got =
        http.GetText(JoinUrl(settings.software_base, "version"), kVersionReplyCap, reply, cancel);
    if (!got.Ok()) {
        check.problem = FromHttp(got, "software version");
        return check;
    }
    // The reply counts only when AcceptSoftwareVersion accepts it, and server_version is set only
    // after that.
    const std::optional<std::string> version = AcceptSoftwareVersion(reply);
    if (!version) {
        check.problem = Problem(UpdateError::kNoVersion, "the software server's reply is not a version");
        return check;
    }
    check.server_version = *version;
    // A server that is behind the installed program never offers a downgrade.
    check.outcome = CompareVersions(settings.installed_version, *version) == 1
                        ? VersionCheck::Outcome::kNewer
                        : VersionCheck::Outcome::kUpToDate;
    return check;
}

VersionCheck CheckFirmwareVersion(const HttpClient& http, const std::string& base,
                                  const std::string& mouseVersion, const std::atomic<bool>* cancel) {
    VersionCheck check;
    if (base.empty()) {
        check.problem = Problem(UpdateError::kNoAddress, "the mouse's description names no firmware address");
        return check;
    }
    // The mouse's own version is checked first, so no request is sent when it is unknown.
    const std::optional<std::string> installed = AcceptFirmwareVersion(mouseVersion);
    if (!installed) {
        check.problem = Problem(UpdateError::kNoDevice, "the mouse's firmware version is not known");
        return check;
    }
    std::string reply;
    const HttpResult got = http.GetText(JoinUrl(base, "mouse/version"), kVersionReplyCap, reply, cancel);
    if (!got.Ok()) {
        check.problem = FromHttp(got, "firmware version");
        return check;
    }
    const std::optional<std::string> version = AcceptFirmwareVersion(reply);
    if (!version) {
        check.problem = Problem(UpdateError::kNoVersion, "the firmware server's reply is not a version");
        return check;
    }
    check.server_version = *version;
    // The firmware comparison uses its own function, because these versions are the mouse's
    // hexadecimal texts.
    check.outcome = CompareFirmwareVersions(*installed, *version) == 1 ? VersionCheck::Outcome::kNewer
                                                                       : VersionCheck::Outcome::kUpToDate;
    return check;
}

FetchedSoftware FetchSoftware(const HttpClient& http, const UpdateSettings& settings,
                              const std::string& version, const StageProgress& progress,
                              const std::atomic<bool>* cancel) {
    FetchedSoftware fetched;
    if (settings.software_base.empty()) {
        fetched.problem = Problem(UpdateError::kNoAddress, "no software update address is configured");
        return fetched;
    }
    // The version must be accepted before it becomes part of the archive and package file names.
    if (!AcceptSoftwareVersion(version)) {
        fetched.problem = Problem(UpdateError::kNoVersion, "no software version to download");
        return fetched;
    }
    const std::string archive = SoftwareArchiveName(version);
    Verified v =
        FetchSigned(http, settings, JoinUrl(settings.software_base, archive), archive, progress, cancel);
    if (!v.problem.Ok()) {
        fetched.problem = v.problem;
        return fetched;
    }
    if (progress) {
        progress(kTextExtracting, 0);
    }
    const std::string name = SoftwarePackageName(version);
    std::string package;
    // Only the one package entry is taken out, capped at archive_cap; any other entry of the
    // archive is ignored.
    const ArchiveError unpacked = ReadArchiveEntry(v.bytes, name, settings.archive_cap, package);
    if (unpacked != ArchiveError::kNone) {
        fetched.problem = Problem(UpdateError::kArchive, ArchiveFailure(unpacked), archive);
        return fetched;
    }
    // The package is the only file this flow leaves in the folder. WriteIntoFolder writes it
    // through a temporary file, so the name never holds a partial package.
    if (!WriteIntoFolder(settings.download_folder, name, package)) {
        fetched.problem = Problem(UpdateError::kFolder, name + " could not be written");
        return fetched;
    }
    if (progress) {
        progress(kTextExtracting, 100);
    }
    // Plain concatenation relies on download_folder ending in '/', as the folder from
    // DefaultDownloadFolder does.
    fetched.package_path = settings.download_folder + name;
    TraceLog(2, "update: verified package %s", fetched.package_path.c_str());
    return fetched;
}

UpdateProblem VerifyFirmwareImage(const std::vector<uint8_t>& image, const std::string& statement,
                                  const PublicKey& key, const session::FirmwareTarget& target,
                                  const std::string* version, const std::string* name) {
    // The order is signature, then file match, then product, version and size. The error names the
    // first check that fails.
    const Result<Statement> s = ReadSignedStatement(statement, key);
    if (!s) {
        return Problem(UpdateError::kSignature, s.Failure(), "firmware image");
    }
    // Without a name, the statement's own file name is used, so only the size and hash of the
    // image decide the match.
    const Status matched = MatchSignedFile(*s, name ? *name : s->file, image.data(), image.size());
    if (!matched) {
        return Problem(UpdateError::kSignature, matched.Failure(), "firmware image");
    }
    // NamesProduct is tested first, so the product fields after it are read only when it holds.
    // All three of device type, vid and pid must equal the target's.
    if (!s->NamesProduct() || *s->device_type != target.device_type || *s->vid != target.vid ||
        *s->pid != target.pid) {
        return Problem(UpdateError::kWrongProduct, "the firmware image was signed for another product");
    }
    // The statement inside the archive must name the very version that was asked for, so an image
    // signed for another version cannot be passed off as the one requested.
    if (version != nullptr && *s->version != *version) {
        return Problem(UpdateError::kWrongProduct, "the firmware image was signed for another version");
    }
    // The size limits are checked last, and an empty image is refused even when it is correctly
    // signed.
    if (image.empty() || image.size() > commands::kMaxUpgradeImage) {
        return Problem(UpdateError::kTooLarge, "the firmware image is empty or larger than the mouse takes");
    }
    return {};
}

FetchedFirmware FetchFirmware(const HttpClient& http, const UpdateSettings& settings, const std::string& base,
                              const std::string& version, const session::FirmwareTarget& target,
                              const StageProgress& progress, const std::atomic<bool>* cancel) {
    FetchedFirmware fetched;
    if (base.empty()) {
        fetched.problem =
            Problem(UpdateError::kNoAddress, "the mouse's description names no firmware address");
        return fetched;
    }
    // The accepted form must be exactly the text given, so only a version already in its accepted
    // form makes the file names and the URL.
    if (!AcceptFirmwareVersion(version) || *AcceptFirmwareVersion(version) != version) {
        fetched.problem = Problem(UpdateError::kNoVersion, "no firmware version to download");
        return fetched;
    }
    const std::string archive = FirmwareArchiveName(version);
    Verified v = FetchSigned(http, settings, JoinUrl(base, "mouse/" + archive), archive, progress, cancel);
    if (!v.problem.Ok()) {
        fetched.problem = v.problem;
        return fetched;
    }
    if (progress) {
        progress(kTextExtracting, 0);
    }
    const std::string name = FirmwareImageName(version);
    std::string image;
    std::string statement;
    // The image is capped at what the mouse takes, and its statement is read only when the image
    // came out.
    ArchiveError unpacked = ReadArchiveEntry(v.bytes, name, commands::kMaxUpgradeImage, image);
    if (unpacked == ArchiveError::kNone) {
        unpacked = ReadArchiveEntry(v.bytes, name + ".sig", kStatementCap, statement);
    }
    if (unpacked != ArchiveError::kNone) {
        fetched.problem =
            Problem(unpacked == ArchiveError::kTooLarge ? UpdateError::kTooLarge : UpdateError::kArchive,
                    ArchiveFailure(unpacked), archive);
        return fetched;
    }
    std::vector<uint8_t> bytes(image.begin(), image.end());
    // Dereferencing the key is sound here, because FetchSigned returned a problem when no key was
    // pinned. The image is checked against its own statement, separately from the archive's
    // signature.
    fetched.problem = VerifyFirmwareImage(bytes, statement, *settings.public_key, target, &version, &name);
    if (!fetched.problem.Ok()) {
        return fetched;
    }
    if (progress) {
        progress(kTextExtracting, 100);
    }
    // The image is handed over only after every check has passed, so a failed fetch carries an
    // empty image.
    fetched.image = std::move(bytes);
    return fetched;
}

}  // namespace whisker::update
