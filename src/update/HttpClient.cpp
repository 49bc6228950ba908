/*
 * Runs HTTPS GET requests through libcurl, with a Transfer record per request that the write and
 * progress callbacks share. GetText and Download each fill a Transfer (text buffer or file
 * descriptor, cap, cancel flag, progress callback) and pass it to Perform. Perform refuses
 * non-https addresses, loads libcurl and sets the options. It then runs the request and turns the
 * curl code, plus the flags the callbacks left in Transfer, into an HttpError. OnBody stores the
 * body and aborts on a non-200 status, the cap or a failed write; OnProgress aborts on cancel or
 * stall and reports throttled percentages.
 */
#include "update/HttpClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>

#include "WhiskerVersion.h"
#include "platform/TraceLog.h"
#include "update/CurlLibrary.h"
#include "update/UpdateFolder.h"

namespace whisker::update {

namespace {

// A redirect past the third makes the request fail with a curl code that ErrorOf maps to kOther.
constexpr long kMaxRedirects = 3;
// Least gap between two progress reports; the first report of a request is exempt.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// What one request collects while it runs.
struct Transfer {
    const CurlLibrary* lib = nullptr;
    CURL* curl = nullptr;
    // Most bytes the body may have; OnBody tests against cap - received, which cannot underflow
    // because received only grows while it stays within cap.
    size_t cap = 0;
    size_t received = 0;
    std::string* text = nullptr;  // a text request
    int fd = -1;                  // a download
    // Each flag is set by OnBody just before it returns 0. libcurl then ends with
    // CURLE_WRITE_ERROR, and ErrorOf reads the flags to tell the causes apart.
    bool badStatus = false;
    bool tooLarge = false;
    bool writeFailed = false;
    const std::atomic<bool>* cancel = nullptr;
    const HttpProgress* progress = nullptr;
    // -1 means nothing reported yet, so the first percentage passes without waiting for
    // kProgressInterval.
    int lastPercent = -1;
    std::chrono::steady_clock::time_point lastReport{};
    // Stall watch: when the received count last moved.
    std::chrono::milliseconds stallLimit{0};
    // -1 never equals a real count, so the first progress call always counts as a move.
    curl_off_t lastCount = -1;
    std::chrono::steady_clock::time_point lastMove{};
    // Set when OnProgress aborts for a stall, so ErrorOf turns CURLE_ABORTED_BY_CALLBACK into
    // kTimeout rather than kCancelled.
    bool stalled = false;
};

// libcurl's write callback: returning anything other than `bytes` aborts the transfer with
// CURLE_WRITE_ERROR.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    long status = 0;
    // Checked on every chunk, so the body of a non-200 answer is refused at its first byte instead
    // of being stored.
    t->lib->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        t->badStatus = true;
        return 0;
    }
    // Example: with cap 1000 and received 900, a 200-byte chunk exceeds the 100 left and sets
    // tooLarge; no byte of that chunk is kept.
    if (bytes > t->cap - t->received) {
        t->tooLarge = true;
        return 0;
    }
    if (t->text != nullptr) {
        t->text->append(data, bytes);
    } else {
        size_t written = 0;
        // write may take fewer bytes than asked, so it loops until the chunk is written. EINTR
        // retries, while 0 or any other error fails the transfer.
        while (written < bytes) {
            const ssize_t n = ::write(t->fd, data + written, bytes - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                t->writeFailed = true;
                return 0;
            }
            written += static_cast<size_t>(n);
        }
    }
    t->received += bytes;
    return bytes;
}

// libcurl's transfer-info callback: total and now are download byte counts, and a nonzero return
// aborts with CURLE_ABORTED_BY_CALLBACK.
int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancel != nullptr && t->cancel->load()) {
        return 1;
    }
    // libcurl calls this at least once a second, also while nothing arrives.
    const auto at = std::chrono::steady_clock::now();
    // Any change in the count restarts the stall clock. With stallLimit 20000 ms, a count stuck at
    // 5000 for 20 s aborts the request.
    if (now != t->lastCount) {
        t->lastCount = now;
        t->lastMove = at;
    } else if (at - t->lastMove >= t->stallLimit) {
        t->stalled = true;
        return 1;
    }
    // With no callback, an empty function or an unknown length (total 0 or less) there is no
    // percentage; the cancel and stall checks above have already run.
    if (t->progress == nullptr || !*t->progress || total <= 0) {
        return 0;
    }
    // 100 is for the complete file only.
    const int percent = static_cast<int>(std::min<curl_off_t>(99, now * 100 / total));
    // Reports only a changed value, and after the first report at most once per kProgressInterval.
    if (percent != t->lastPercent && (t->lastPercent < 0 || at - t->lastReport >= kProgressInterval)) {
        t->lastPercent = percent;
        t->lastReport = at;
        (*t->progress)(percent);
    }
    return 0;
}

// Maps a curl result to an HttpError; Transfer is needed because a callback abort and a write
// error each have several causes.
HttpError ErrorOf(CURLcode code, const Transfer& t) {
    switch (code) {
        case CURLE_OK:
            return HttpError::kNone;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return HttpError::kNotHttps;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
            return HttpError::kConnect;
        case CURLE_OPERATION_TIMEDOUT:
            return HttpError::kTimeout;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
            return HttpError::kTls;
        case CURLE_FILESIZE_EXCEEDED:
            return HttpError::kTooLarge;
        case CURLE_PARTIAL_FILE:
            return HttpError::kShortBody;
        case CURLE_ABORTED_BY_CALLBACK:
            return t.stalled ? HttpError::kTimeout : HttpError::kCancelled;
        // A write error comes from OnBody returning 0. The flag it set names the cause, badStatus
        // taking precedence, and with neither flag set the file write failed.
        case CURLE_WRITE_ERROR:
            if (t.badStatus) {
                return HttpError::kStatus;
            }
            if (t.tooLarge) {
                return HttpError::kTooLarge;
            }
            return HttpError::kFile;
        default:
            return HttpError::kOther;
    }
}

// Sets up one libcurl handle with the Transfer as callback data, runs it to the end and always
// cleans the handle up before the result is classified.
HttpResult Perform(const HttpOptions& options, const std::string& url, Transfer& t, int timeoutMs) {
    HttpResult result;
    if (!IsHttpsUrl(url)) {
        result.error = HttpError::kNotHttps;
        result.detail = "only https addresses are used";
        return result;
    }
    const Result<const CurlLibrary*> loaded = CurlLibrary::Load();
    if (!loaded) {
        result.error = HttpError::kOther;
        result.detail = loaded.Message();
        return result;
    }
    const CurlLibrary* lib = *loaded;
    CURL* curl = lib->easy_init();
    if (curl == nullptr) {
        result.error = HttpError::kOther;
        result.detail = "libcurl could not start a request";
        return result;
    }
    t.lib = lib;
    t.curl = curl;
    // The stall clock starts here; the first progress call resets it again because lastCount
    // starts at -1.
    t.stallLimit = std::chrono::milliseconds(options.stall_timeout_ms);
    t.lastMove = std::chrono::steady_clock::now();
    // libcurl writes its failure message here; the buffer stays valid until after easy_cleanup
    // because it lives for all of Perform.
    char errorText[CURL_ERROR_SIZE] = {};
    const std::string agent = std::string("Whisker/") + kVersion;
    lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Both the first address and every redirect target are limited to https; another scheme fails
    // with CURLE_UNSUPPORTED_PROTOCOL, mapped to kNotHttps.
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    lib->easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    lib->easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 requires the certificate to name the host that was asked for.
    lib->easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.ca_file.empty()) {
        lib->easy_setopt(curl, CURLOPT_CAINFO, options.ca_file.c_str());
    }
    if (options.proxy) {
        lib->easy_setopt(curl, CURLOPT_PROXY, options.proxy->c_str());
    }
    // libcurl then uses no signals for its timeouts, which a program with several threads needs.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout_ms));
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutMs));
    // libcurl refuses a body whose announced length exceeds the cap before any byte arrives
    // (CURLE_FILESIZE_EXCEEDED); OnBody still enforces the cap on bodies of unannounced length.
    lib->easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(t.cap));
    lib->easy_setopt(curl, CURLOPT_USERAGENT, agent.c_str());
    lib->easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    lib->easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    lib->easy_setopt(curl, CURLOPT_XFERINFODATA, &t);

    const CURLcode code = lib->easy_perform(curl);
    // Read before cleanup, since the handle is gone afterwards; status stays 0 when no response
    // arrived.
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_off_t announced = -1;
    lib->easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    lib->easy_cleanup(curl);
    t.curl = nullptr;

    result.error = ErrorOf(code, t);
    // A request can end with CURLE_OK and a non-200 status when the body was empty, because OnBody
    // then never ran.
    if (result.error == HttpError::kNone && result.status != 200) {
        result.error = HttpError::kStatus;
    }
    // A body whose length differs from the announced one counts as short; -1 means no length was
    // announced and skips the check.
    if (result.error == HttpError::kNone && announced >= 0 &&
        static_cast<uint64_t>(announced) != t.received) {
        result.error = HttpError::kShortBody;
    }
    // A stall has no curl message of its own, so its detail is built here from the configured
    // limit.
    if (t.stalled) {
        result.detail = "nothing arrived for " + std::to_string(options.stall_timeout_ms) + " ms";
    } else if (!result.Ok()) {
        // The error buffer is used when libcurl filled it; otherwise the generic text for the
        // code.
        result.detail = errorText[0] != '\0' ? errorText : lib->easy_strerror(code);
    }
    if (!result.Ok()) {
        TraceLog(2, "update request failed: %s", DescribeHttpResult(result).c_str());
    }
    return result;
}

}  // namespace

bool IsHttpsUrl(const std::string& url) {
    constexpr char kScheme[] = "https://";
    if (url.size() <= sizeof kScheme - 1) {
        return false;
    }
    for (size_t i = 0; i + 1 < sizeof kScheme; ++i) {
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) {
            return false;
        }
    }
    return true;
}

std::string DescribeHttpResult(const HttpResult& result) {
    switch (result.error) {
        case HttpError::kNone:
            return "done";
        case HttpError::kNotHttps:
            return "refused: not an https address (" + result.detail + ")";
        case HttpError::kConnect:
            return "no connection: " + result.detail;
        case HttpError::kTls:
            return "the server's certificate was not accepted: " + result.detail;
        case HttpError::kTimeout:
            return "timed out: " + result.detail;
        case HttpError::kStatus:
            return "the server answered " + std::to_string(result.status);
        case HttpError::kTooLarge:
            return "the reply is larger than allowed";
        case HttpError::kShortBody:
            return "the reply ended early";
        case HttpError::kFile:
            return "the download could not be saved";
        case HttpError::kCancelled:
            return "cancelled";
        case HttpError::kOther:
            return result.detail;
    }
    return result.detail;
}

HttpClient::HttpClient(HttpOptions options) : options_(std::move(options)) {}

// body is cleared on entry and again on failure, so a partial body never reaches the caller.
HttpResult HttpClient::GetText(const std::string& url, size_t cap, std::string& body,
                               const std::atomic<bool>* cancel) const {
    body.clear();
    Transfer t;
    t.cap = cap;
    t.text = &body;
    t.cancel = cancel;
    HttpResult result = Perform(options_, url, t, options_.text_timeout_ms);
    if (!result.Ok()) {
        body.clear();
    }
    return result;
}

HttpResult HttpClient::Download(const std::string& url, const std::string& folder, const std::string& name,
                                uint64_t cap, const HttpProgress& progress,
                                const std::atomic<bool>* cancel) const {
    HttpResult result;
    std::string path = folder;
    // Trailing slashes are dropped but a lone "/" stays, so "/tmp/" opens "/tmp".
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    // The folder is opened once and every later step is relative to its descriptor. O_NOFOLLOW
    // refuses a symbolic link as the folder's last component.
    const int dir = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // name must be exactly one path component: not empty, no slash, not "." or "..".
    if (dir < 0 || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        if (dir >= 0) {
            ::close(dir);
        }
        result.error = HttpError::kFile;
        result.detail = "the download folder cannot be used";
        return result;
    }
    // The final and temporary names are both removed first, so an older download cannot survive a
    // failure; O_EXCL then demands a newly created file.
    const std::string temporary = PartialName(name);
    (void)::unlinkat(dir, name.c_str(), 0);
    (void)::unlinkat(dir, temporary.c_str(), 0);
    const int fd =
        ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        ::close(dir);
        result.error = HttpError::kFile;
        result.detail = "the download file cannot be created";
        return result;
    }
    Transfer t;
    // Clamped so that a 64-bit cap fits a narrower size_t.
    t.cap = static_cast<size_t>(std::min<uint64_t>(cap, SIZE_MAX));
    t.fd = fd;
    t.cancel = cancel;
    t.progress = &progress;
    if (progress) {
        progress(0);
    }
    result = Perform(options_, url, t, options_.download_timeout_ms);
    // fsync and close run whatever the result, so the descriptor is never left open; their failure
    // only changes a result that was otherwise a success.
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (result.Ok() && !(synced && closed)) {
        result.error = HttpError::kFile;
        result.detail = "the download could not be written completely";
    }
    // The rename makes the complete file appear under its name in one step.
    if (result.Ok() && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        result.error = HttpError::kFile;
        result.detail = "the download could not be renamed";
    }
    // Any failure, including a failed rename, removes the temporary file.
    if (!result.Ok()) {
        (void)::unlinkat(dir, temporary.c_str(), 0);
    }
    ::close(dir);
    // 100 is reported only after the rename, since OnProgress never reports more than 99.
    if (result.Ok() && progress) {
        progress(100);
    }
    return result;
}

}  // namespace whisker::update
