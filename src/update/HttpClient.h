#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The update flow's one way onto the network: HTTPS GET requests on libcurl. Only https
// addresses are asked for, redirects only to https; the server's certificate and host
// name are verified against the system's certificate store; every request has a connect
// timeout, a limit on the whole request and a stall limit, and a size cap. Only status
// 200 counts: a 404 page is never a version or an archive. A proxy comes from the usual
// environment variables (https_proxy, no_proxy, ...).
//
// A request runs on the calling thread until it ends; another thread stops it early
// through its cancel flag (within about a second).
namespace whisker::update {

struct HttpOptions {
    int connect_timeout_ms = 10000;
    int text_timeout_ms = 20000;       // a whole text request
    int download_timeout_ms = 600000;  // a whole download
    int stall_timeout_ms = 20000;      // no byte for this long ends a request
    // Tests only: trust the certificates of this file as well as the system's, for a
    // server on this machine with a throwaway certificate.
    std::string ca_file;
    // Unset: the proxy of the environment. Set: this one ("" for none).
    std::optional<std::string> proxy;
};

enum class HttpError {
    kNone,
    kNotHttps,   // the address, or a redirect, is not https
    kConnect,    // no connection (name, proxy, refused)
    kTls,        // certificate or host name not verified, or the TLS handshake failed
    kTimeout,    // the connect, stall or whole-request limit passed
    kStatus,     // the server answered with a status other than 200
    kTooLarge,   // more than the request's cap
    kShortBody,  // the body ended before its announced length
    kFile,       // the target file could not be written
    kCancelled,
    kOther,
};

struct HttpResult {
    HttpError error = HttpError::kNone;
    long status = 0;     // the server's last status, 0 when none arrived
    std::string detail;  // for traces and the command line

    bool Ok() const { return error == HttpError::kNone; }
};

// "the server answered 404", "timed out: ...".
std::string DescribeHttpResult(const HttpResult& result);

// Whether `url` starts with https:// (any case).
bool IsHttpsUrl(const std::string& url);

// Progress of a download, 0 to 100: at most one call per 100 ms and only when the value
// changed; 100 comes once the file is complete.
using HttpProgress = std::function<void(int percent)>;

class HttpClient {
public:
    explicit HttpClient(HttpOptions options = {});

    const HttpOptions& Options() const { return options_; }

    // The body of `url`, at most `cap` bytes.
    HttpResult GetText(const std::string& url, size_t cap, std::string& body,
                       const std::atomic<bool>* cancel = nullptr) const;

    // Saves the body of `url` as the plain file `name` in `folder`: written to a new
    // temporary file there and renamed to `name` only when complete, so a failed or
    // short download leaves no file (and removes an older one of that name).
    HttpResult Download(const std::string& url, const std::string& folder, const std::string& name,
                        uint64_t cap, const HttpProgress& progress,
                        const std::atomic<bool>* cancel = nullptr) const;

private:
    HttpOptions options_;
};

}  // namespace whisker::update
