#include "platform/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/Folders.h"

namespace whisker::platform {

namespace {

using Clock = std::chrono::steady_clock;

// A client that connects and then says nothing must not hold the listener for long.
constexpr std::chrono::milliseconds kClientReadTimeout{1000};
// The primary may hold the lock but not listen yet; a second start retries this often.
constexpr std::chrono::milliseconds kConnectRetryPause{20};
constexpr std::size_t kMaxLineLength = 64;

const char* RequestWord(InstanceRequest request) {
    return request == InstanceRequest::Quit ? "quit" : "show";
}

std::optional<InstanceRequest> ParseRequest(std::string_view word) {
    if (word == "show") {
        return InstanceRequest::Show;
    }
    if (word == "quit") {
        return InstanceRequest::Quit;
    }
    return std::nullopt;
}

// False when the path does not fit sun_path (108 bytes with its terminator).
bool MakeAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    if (path.empty() || path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// One line without its '\n', or nothing on timeout, end of stream, an overlong line, or
// when `abortFd` (ignored when negative) becomes readable.
std::optional<std::string> ReadLine(int fd, Clock::time_point deadline, int abortFd) {
    std::string received;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {abortFd, POLLIN, 0}};
        const int ready = poll(fds, 2, MillisecondsLeft(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 || fds[1].revents != 0) {
            return std::nullopt;
        }
        char chunk[kMaxLineLength];
        const ssize_t count = read(fd, chunk, sizeof chunk);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        received.append(chunk, static_cast<std::size_t>(count));
        const std::size_t newline = received.find('\n');
        if (newline != std::string::npos) {
            return received.substr(0, newline);
        }
        if (received.size() > kMaxLineLength) {
            return std::nullopt;
        }
    }
}

// MSG_NOSIGNAL: a peer that already hung up must not kill us with SIGPIPE.
bool SendLine(int fd, const std::string& text) {
    const std::string line = text + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        const ssize_t count = send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(count);
    }
    return true;
}

bool IsWorthRetrying(int error) {
    // No socket yet, or nobody listening on it yet, or its queue is full for a moment.
    return error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
}

int ConnectBefore(const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return -1;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return fd;
        }
        const int error = errno;
        close(fd);
        if (!IsWorthRetrying(error) || Clock::now() >= deadline) {
            return -1;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(kConnectRetryPause, deadline - Clock::now()));
    }
}

void CloseIfOpen(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

std::string FolderWithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

}  // namespace

struct SingleInstance::Impl {
    std::string lockPath;
    std::string socketPath;
    int lockFd = -1;
    int listenFd = -1;
    int wakeRead = -1;  // the destructor writes to wakeWrite to stop the listener
    int wakeWrite = -1;
    bool socketBound = false;
    RequestHandler handler;
    std::thread listener;

    bool OpenListeningSocket();
    void Serve();
    void ServeClient(int clientFd);
    void StopListening();
};

bool SingleInstance::Impl::OpenListeningSocket() {
    sockaddr_un address{};
    if (!MakeAddress(socketPath, address)) {
        return false;
    }
    listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        return false;
    }
    // A socket file left by a primary that died is in the way of bind. Holding the lock
    // means no live instance owns it, so removing it is safe.
    unlink(socketPath.c_str());
    if (bind(listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return false;
    }
    socketBound = true;
    return listen(listenFd, 8) == 0;
}

void SingleInstance::Impl::Serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeRead, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            return;  // the listening socket failed; nobody can reach us any more
        }
        const int clientFd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (clientFd >= 0) {
            ServeClient(clientFd);
            close(clientFd);
        }
    }
}

void SingleInstance::Impl::ServeClient(int clientFd) {
    const std::optional<std::string> line = ReadLine(clientFd, Clock::now() + kClientReadTimeout, wakeRead);
    const std::optional<InstanceRequest> request = line ? ParseRequest(*line) : std::nullopt;
    if (!request) {
        SendLine(clientFd, "error");
        return;
    }
    // Acknowledge first: the second start should not wait for whatever the handler does.
    SendLine(clientFd, "ok");
    try {
        handler(*request);
    } catch (...) {
        // An exception would end the listener thread and with it the process.
    }
}

void SingleInstance::Impl::StopListening() {
    if (listener.joinable()) {
        const char wake = 'x';
        while (write(wakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        listener.join();
    }
    CloseIfOpen(listenFd);
    CloseIfOpen(wakeRead);
    CloseIfOpen(wakeWrite);
    if (socketBound) {
        unlink(socketPath.c_str());
        socketBound = false;
    }
}

SingleInstance::SingleInstance(std::string applicationName)
    : SingleInstance(std::move(applicationName), RuntimeFolder()) {}

SingleInstance::SingleInstance(std::string applicationName, std::string runtimeFolder)
    : impl_(std::make_unique<Impl>()) {
    const std::string folder = FolderWithSlash(std::move(runtimeFolder));
    if (!folder.empty()) {
        const std::string base = folder + SafeFileName(applicationName);
        impl_->lockPath = base + ".lock";
        impl_->socketPath = base + ".socket";
    }
}

SingleInstance::~SingleInstance() {
    // The socket goes while the lock is still held, so it never disappears from under a
    // newer primary.
    impl_->StopListening();
    CloseIfOpen(impl_->lockFd);
}

SingleInstance::Role SingleInstance::Acquire() {
    if (impl_->lockFd >= 0) {
        return Role::Primary;
    }
    if (impl_->lockPath.empty()) {
        return Role::Failed;
    }
    // The lock file itself stays: deleting it could let two processes lock two different
    // files of the same name. The kernel drops the lock when the process dies.
    const int fd = open(impl_->lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return Role::Failed;
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        impl_->lockFd = fd;
        return Role::Primary;
    }
    const int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Role::Secondary : Role::Failed;
}

bool SingleInstance::Listen(RequestHandler handler) {
    Impl& impl = *impl_;
    if (impl.lockFd < 0 || impl.listener.joinable() || !handler) {
        return false;
    }
    int wake[2] = {-1, -1};
    if (!impl.OpenListeningSocket() || pipe2(wake, O_CLOEXEC) != 0) {
        impl.StopListening();
        return false;
    }
    impl.wakeRead = wake[0];
    impl.wakeWrite = wake[1];
    impl.handler = std::move(handler);
    try {
        impl.listener = std::thread([&impl] { impl.Serve(); });
    } catch (const std::system_error&) {
        impl.StopListening();
        return false;
    }
    return true;
}

bool SingleInstance::Send(InstanceRequest request, int timeoutMs) {
    sockaddr_un address{};
    if (!MakeAddress(impl_->socketPath, address)) {
        return false;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int fd = ConnectBefore(address, deadline);
    if (fd < 0) {
        return false;
    }
    const bool acknowledged = SendLine(fd, RequestWord(request)) && ReadLine(fd, deadline, -1) == "ok";
    close(fd);
    return acknowledged;
}

std::string SingleInstance::LockPath() const {
    return impl_->lockPath;
}

std::string SingleInstance::SocketPath() const {
    return impl_->socketPath;
}

}  // namespace whisker::platform
