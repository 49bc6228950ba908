#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/TestSupport.h"

// An HTTPS server on 127.0.0.1 for the update tests, so that no test touches the
// internet. It makes a throwaway certificate authority and a server certificate for
// 127.0.0.1 when it starts (the client trusts them through HttpOptions::ca_file) and
// serves what each test sets up: texts and files, 404s, redirects, and bodies that are
// cut short, stall or trickle. Each connection serves one request and closes.
namespace whisker::test {

struct HttpReply {
    enum class Way {
        kWhole,      // Content-Length and the whole body
        kNoLength,   // no Content-Length: the body ends with the connection
        kTruncated,  // Content-Length of the whole body, then only `cut` bytes and a dropped connection
        kStall,      // Content-Length of the whole body, `cut` bytes, then nothing until the server stops
        kSlow,       // the whole body, `cut` bytes at a time with `delay_ms` between them
    };
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    Way way = Way::kWhole;
    size_t cut = 0;
    int delay_ms = 0;

    static HttpReply Text(std::string body) { return HttpReply{200, std::move(body), {}, Way::kWhole, 0, 0}; }
    static HttpReply Status(int status) {
        return HttpReply{status, "<html>error</html>", {}, Way::kWhole, 0, 0};
    }
    static HttpReply Redirect(const std::string& location) {
        return HttpReply{302, "", {{"Location", location}}, Way::kWhole, 0, 0};
    }
};

class LocalHttpsServer {
public:
    LocalHttpsServer();
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    // Paths not set up answer 404.
    void Serve(const std::string& path, HttpReply reply);
    // "https://127.0.0.1:<port>" followed by `path`.
    std::string Url(const std::string& path = "") const;
    int Port() const { return port_; }
    // The certificate authority that signed the server's certificate (PEM).
    const std::string& CaFile() const { return caFile_; }
    // The paths asked for so far, in order, and the connections accepted.
    std::vector<std::string> Requests() const;
    int Connections() const { return connections_; }

    // A plain HTTP proxy on 127.0.0.1 that tunnels CONNECT requests to this server:
    // "http://127.0.0.1:<port>". The targets it was asked for are kept.
    std::string StartProxy();
    std::vector<std::string> ProxyTargets() const;

private:
    void AcceptLoop(int listener, bool proxy);
    void ServeConnection(int fd);
    void TunnelConnection(int fd);
    void Track(int fd);
    bool WaitStop(int ms);

    ScopedTempDir dir_;
    std::string caFile_;
    struct Tls;
    std::unique_ptr<Tls> tls_;
    int listener_ = -1;
    int proxyListener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<int> connections_{0};

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::map<std::string, HttpReply> replies_;
    std::vector<std::string> requests_;
    std::vector<std::string> proxyTargets_;
    std::vector<int> open_;
    std::vector<std::thread> threads_;
    std::thread acceptor_;
    std::thread proxyAcceptor_;
};

}  // namespace whisker::test
