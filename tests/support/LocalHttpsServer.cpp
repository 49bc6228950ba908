/*
 * Runs a TLS server on a loopback port for tests, with a throwaway CA certificate written to a PEM
 * file, and an optional plain HTTP proxy that answers CONNECT only for this server. The
 * constructor makes the keys, certificates, TLS context, wake pipe and listener, then starts an
 * accept thread. Each accepted connection gets its own thread, which either serves one request
 * from the replies_ table or tunnels bytes; mutex_ guards the tables, the logs and the open_ and
 * threads_ lists those threads share. Replies can be sent whole, without a length, cut short,
 * stalled or slowly. The destructor stops everything through stop_, socket shutdown, the stopped_
 * condition and the wake pipe, then joins every thread.
 */
#include "support/LocalHttpsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <stdexcept>

namespace whisker::test {

namespace {

// The certificates are valid from an hour before creation until a day after it.
constexpr int kHourSeconds = 3600;
constexpr int kDaySeconds = 86400;

// The context names both issuer and subject, so values such as "hash" and "keyid:always" can be
// worked out from their keys; text OpenSSL cannot parse throws. X509_add_ext stores its own copy,
// so the local extension is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        throw std::runtime_error("test certificate: extension not made");
    }
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for `key` named `name`, signed by `signer` (itself when issuer is null).
X509* MakeCertificate(EVP_PKEY* key, const char* name, X509* issuer, EVP_PKEY* signer, long serial, bool ca) {
    X509* cert = X509_new();
    // Version field 2 means an X.509 v3 certificate, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -kHourSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert), kDaySeconds);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1,
                               -1, 0);
    // With no issuer the certificate is self-signed: its issuer name is its own subject.
    X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : subject);
    X509* by = issuer != nullptr ? issuer : cert;
    AddExtension(cert, by, NID_subject_key_identifier, "hash");
    if (ca) {
        AddExtension(cert, by, NID_basic_constraints, "critical,CA:TRUE");
        AddExtension(cert, by, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        AddExtension(cert, by, NID_authority_key_identifier, "keyid:always");
        AddExtension(cert, by, NID_basic_constraints, "critical,CA:FALSE");
        AddExtension(cert, by, NID_key_usage, "critical,digitalSignature");
        AddExtension(cert, by, NID_ext_key_usage, "serverAuth");
        AddExtension(cert, by, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    }
    // X509_sign returns 0 on failure.
    if (X509_sign(cert, signer, EVP_sha256()) == 0) {
        throw std::runtime_error("test certificate: not signed");
    }
    return cert;
}

// Binding port 0 lets the kernel pick a free port, which getsockname reads back into `port`.
int ListenOnLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// Returns false on the first write that fails or hits a closed connection.
bool WriteAll(SSL* ssl, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const int n = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// MSG_NOSIGNAL makes a send to a closed peer return an error instead of raising SIGPIPE.
bool SendAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Unlisted codes get a generic reason phrase; only the number carries meaning.
const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

}  // namespace

// Owns the server's SSL_CTX, freed with the server.
struct LocalHttpsServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        if (ctx != nullptr) {
            SSL_CTX_free(ctx);
        }
    }
};

LocalHttpsServer::LocalHttpsServer() : tls_(std::make_unique<Tls>()) {
    // Ignored process-wide so that SSL_write to a peer that has gone away fails with an error
    // rather than ending the test.
    std::signal(SIGPIPE, SIG_IGN);
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* serverKey = EVP_EC_gen("P-256");
    // The clock value is masked to 31 bits so the serial stays positive; the server certificate
    // takes serial + 1, so the two always differ.
    const long serial =
        static_cast<long>(std::chrono::steady_clock::now().time_since_epoch().count() & 0x7FFFFFFF);
    X509* ca = MakeCertificate(caKey, "Whisker throwaway test CA", nullptr, caKey, serial, true);
    X509* server = MakeCertificate(serverKey, "127.0.0.1", ca, caKey, serial + 1, false);
    // Only the CA certificate is written out; the server certificate and key stay in memory.
    caFile_ = dir_ / "ca.pem";
    FILE* pem = std::fopen(caFile_.c_str(), "w");
    PEM_write_X509(pem, ca);
    std::fclose(pem);
    tls_->ctx = SSL_CTX_new(TLS_server_method());
    if (SSL_CTX_use_certificate(tls_->ctx, server) != 1 ||
        SSL_CTX_use_PrivateKey(tls_->ctx, serverKey) != 1) {
        throw std::runtime_error("test server: certificate not taken");
    }
    // The context holds its own references to the certificate and key, so the local ones are
    // released.
    X509_free(server);
    X509_free(ca);
    EVP_PKEY_free(serverKey);
    EVP_PKEY_free(caKey);

    // A byte written to this pipe wakes both accept loops out of poll.
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("test server: no pipe");
    }
    listener_ = ListenOnLoopback(port_);
    acceptor_ = std::thread([this] { AcceptLoop(listener_, false); });
}

// Order matters: stop_ is set and open sockets are shut down under the lock so blocked reads
// return, stopped_ ends any WaitStop, the pipe byte ends the accept loops, and those loops are
// joined before threads_ is taken, so no thread is added after the swap.
LocalHttpsServer::~LocalHttpsServer() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        for (int fd : open_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    stopped_.notify_all();
    const char byte = 1;
    (void)!::write(wake_[1], &byte, 1);
    acceptor_.join();
    if (proxyAcceptor_.joinable()) {
        proxyAcceptor_.join();
    }
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    ::close(listener_);
    if (proxyListener_ >= 0) {
        ::close(proxyListener_);
    }
    ::close(wake_[0]);
    ::close(wake_[1]);
}

// Replaces any earlier reply for the same exact path, query included; unserved paths answer 404.
void LocalHttpsServer::Serve(const std::string& path, HttpReply reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    replies_[path] = std::move(reply);
}

std::string LocalHttpsServer::Url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy, in arrival order.
std::vector<std::string> LocalHttpsServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> LocalHttpsServer::ProxyTargets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return proxyTargets_;
}

// The proxy listens on its own port; the destructor closes it only when proxyListener_ was set.
std::string LocalHttpsServer::StartProxy() {
    int port = 0;
    proxyListener_ = ListenOnLoopback(port);
    proxyAcceptor_ = std::thread([this] { AcceptLoop(proxyListener_, true); });
    return "http://127.0.0.1:" + std::to_string(port);
}

// Registered sockets get shut down by the destructor, which unblocks their reads.
void LocalHttpsServer::Track(int fd) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_.push_back(fd);
}

// An interruptible sleep: true as soon as stop_ is set, false after ms milliseconds.
bool LocalHttpsServer::WaitStop(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    return stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_; });
}

// A readable wake pipe means shutdown. Failed polls and accepts are retried. stop_ is checked
// under the lock so nothing starts after the destructor has taken threads_.
void LocalHttpsServer::AcceptLoop(int listener, bool proxy) {
    for (;;) {
        pollfd fds[2] = {{listener, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            continue;
        }
        if (fds[1].revents != 0) {
            return;
        }
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (stop_) {
            ::close(fd);
            return;
        }
        open_.push_back(fd);
        if (!proxy) {
            ++connections_;
        }
        // The fd leaves open_ before it is closed, so the destructor never shuts down a closed
        // descriptor whose number was reused.
        threads_.emplace_back([this, fd, proxy] {
            if (proxy) {
                TunnelConnection(fd);
            } else {
                ServeConnection(fd);
            }
            {
                std::lock_guard<std::mutex> done(mutex_);
                open_.erase(std::remove(open_.begin(), open_.end(), fd), open_.end());
            }
            ::close(fd);
        });
    }
}

// Reads up to the end of the headers or 64 KiB; any body is ignored. A failed handshake leaves the
// request empty, so nothing is logged.
void LocalHttpsServer::ServeConnection(int fd) {
    SSL* ssl = SSL_new(tls_->ctx);
    SSL_set_fd(ssl, fd);
    std::string request;
    if (SSL_accept(ssl) == 1) {
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            request.append(buffer, static_cast<size_t>(n));
        }
    }
    const size_t first = request.find(' ');
    const size_t second = first == std::string::npos ? first : request.find(' ', first + 1);
    if (second == std::string::npos) {
        SSL_free(ssl);
        return;
    }
    // From "GET /a?b HTTP/1.1" the text between the first two spaces, "/a?b", is the path.
    const std::string path = request.substr(first + 1, second - first - 1);
    HttpReply reply = HttpReply::Status(404);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(path);
        if (auto found = replies_.find(path); found != replies_.end()) {
            reply = found->second;
        }
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) + "\r\n";
    // Without Content-Length the client can only find the end of the body when the connection
    // closes.
    if (reply.way != HttpReply::Way::kNoLength) {
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    }
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    bool ok = WriteAll(ssl, head);
    // The cut is clamped to the body size. For a 10-byte body with cut 4, kTruncated sends 4 bytes
    // and closes.
    const size_t cut = std::min(reply.cut, reply.body.size());
    switch (reply.way) {
        case HttpReply::Way::kWhole:
        case HttpReply::Way::kNoLength:
            ok = ok && WriteAll(ssl, reply.body);
            break;
        case HttpReply::Way::kTruncated:
            (void)(ok && WriteAll(ssl, reply.body.substr(0, cut)));
            ok = false;  // dropped without a TLS close
            break;
        case HttpReply::Way::kStall:
            // Sends the first cut bytes, then waits until the server stops or 60 seconds pass.
            ok = ok && WriteAll(ssl, reply.body.substr(0, cut));
            WaitStop(60000);
            ok = false;
            break;
        case HttpReply::Way::kSlow:
            // Chunks of cut bytes, at least 1, each followed by delay_ms: a 10-byte body with cut
            // 4 goes as 4, 4, 2. A stop ends the loop.
            for (size_t at = 0; ok && at < reply.body.size(); at += std::max<size_t>(cut, 1)) {
                ok = WriteAll(ssl, reply.body.substr(at, std::max<size_t>(cut, 1)));
                if (WaitStop(reply.delay_ms)) {
                    ok = false;
                }
            }
            break;
    }
    // close_notify is sent only after a complete reply; otherwise the peer sees the connection end
    // without one.
    if (ok) {
        SSL_shutdown(ssl);
    }
    SSL_free(ssl);
}

// Reads the proxy request with plain recv and logs its first line.
void LocalHttpsServer::TunnelConnection(int fd) {
    std::string request;
    char buffer[16384];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        request.append(buffer, static_cast<size_t>(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    const std::string expected = "127.0.0.1:" + std::to_string(port_);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        proxyTargets_.push_back(line);
    }
    // Only this server is reachable through the proxy.
    if (line != "CONNECT " + expected + " HTTP/1.1") {
        const std::string refused = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
        SendAll(fd, refused.data(), refused.size());
        return;
    }
    // Connects straight to this server's own port.
    const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    if (::connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(upstream);
        return;
    }
    // Tracked so the destructor's shutdown unblocks a relay stuck on it.
    Track(upstream);
    const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
    bool open = SendAll(fd, established.data(), established.size());
    // The 100 ms poll timeout lets the loop notice stop_. A zero-byte read, an error or a failed
    // send on either side ends the tunnel.
    while (open) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (::poll(fds, 2, 100) < 0) {
            break;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stop_) {
                break;
            }
        }
        for (int i = 0; i < 2 && open; ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // Data read on one side is sent to the other: index 1 - i swaps client and upstream.
            open = n > 0 && SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(n));
        }
    }
    {
        // Only upstream is closed here; the client fd is closed by the thread started in
        // AcceptLoop.
        std::lock_guard<std::mutex> lock(mutex_);
        open_.erase(std::remove(open_.begin(), open_.end(), upstream), open_.end());
    }
    ::close(upstream);
}

}  // namespace whisker::test
