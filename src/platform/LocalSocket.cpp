#include "platform/LocalSocket.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace whisker::platform {

namespace {

// The primary may hold the lock but not listen yet; a client retries this often.
constexpr std::chrono::milliseconds kConnectRetryPause{20};
constexpr std::size_t kReceiveChunk = std::size_t{64} * 1024;
constexpr int kListenBacklog = 16;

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

// poll's timeout: -1 waits for ever, 0 when the deadline has passed.
int PollTimeout(Deadline deadline) {
    if (deadline == kNoDeadline) {
        return -1;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SocketClock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

bool IsReadable(int fd) {
    if (fd < 0) {
        return false;
    }
    pollfd check{fd, POLLIN, 0};
    return poll(&check, 1, 0) > 0 && check.revents != 0;
}

bool IsWorthRetrying(int error) {
    // No socket yet, or nobody listening on it yet, or its queue is full for a moment.
    return error == ENOENT || error == ECONNREFUSED || error == EAGAIN || error == EINTR;
}

}  // namespace

LocalStream::LocalStream(int fd, int abortFd) : fd_(fd), abortFd_(abortFd) {
    const int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) {
        fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    }
}

LocalStream::~LocalStream() {
    close(fd_);
}

// True when `events` are ready, or the socket failed (the next call on it says how);
// false on deadline or abort.
bool LocalStream::WaitFor(short events, Deadline deadline) const {
    for (;;) {
        pollfd fds[2] = {{fd_, events, 0}, {abortFd_, POLLIN, 0}};
        const int ready = poll(fds, 2, PollTimeout(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready > 0 && fds[1].revents == 0;
    }
}

bool LocalStream::ReceiveMore(Deadline deadline) {
    char chunk[kReceiveChunk];
    for (;;) {
        const ssize_t count = recv(fd_, chunk, sizeof chunk, 0);
        if (count > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(count));
            return true;
        }
        if (count == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN || !WaitFor(POLLIN, deadline)) {
            return false;
        }
    }
}

std::optional<std::string> LocalStream::ReadLine(std::size_t maxLength, Deadline deadline) {
    std::size_t searched = 0;
    for (;;) {
        const std::size_t newline = buffer_.find('\n', searched);
        if (newline != std::string::npos && newline <= maxLength) {
            std::string line = buffer_.substr(0, newline);
            buffer_.erase(0, newline + 1);
            return line;
        }
        if (buffer_.size() > maxLength) {
            return std::nullopt;
        }
        searched = buffer_.size();
        if (!ReceiveMore(deadline)) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> LocalStream::ReadExactly(std::size_t count, Deadline deadline) {
    while (buffer_.size() < count) {
        if (!ReceiveMore(deadline)) {
            return std::nullopt;
        }
    }
    std::string bytes = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return bytes;
}

bool LocalStream::WriteAll(std::string_view data, Deadline deadline) {
    if (AbortRaised()) {
        return false;
    }
    while (!data.empty()) {
        // MSG_NOSIGNAL: a peer that already hung up must not kill us with SIGPIPE.
        const ssize_t count = send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (count > 0) {
            data.remove_prefix(static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count == 0 || errno != EAGAIN || !WaitFor(POLLOUT, deadline)) {
            return false;
        }
    }
    return true;
}

bool LocalStream::AbortRaised() const {
    return IsReadable(abortFd_);
}

bool LocalStream::PeerHungUp() const {
    // POLLHUP comes only once both directions are shut, which is what the peer's close()
    // does; a peer that merely stopped writing is still listening.
    pollfd check{fd_, 0, 0};
    return poll(&check, 1, 0) > 0 && (check.revents & (POLLHUP | POLLERR)) != 0;
}

bool LocalStream::PeerIsOwnUser() const {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

std::unique_ptr<LocalStream> ConnectLocal(const std::string& path, Deadline deadline) {
    sockaddr_un address{};
    if (!MakeAddress(path, address)) {
        return nullptr;
    }
    for (;;) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return nullptr;
        }
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            return std::make_unique<LocalStream>(fd);
        }
        const int error = errno;
        close(fd);
        if (!IsWorthRetrying(error) || SocketClock::now() >= deadline) {
            return nullptr;
        }
        std::this_thread::sleep_for(
            std::min<SocketClock::duration>(kConnectRetryPause, deadline - SocketClock::now()));
    }
}

int ListenLocal(const std::string& path, bool& bound) {
    bound = false;
    sockaddr_un address{};
    if (!MakeAddress(path, address)) {
        return -1;
    }
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    // Owner-only from its first moment: bind gives the file the socket's own mode less
    // the umask, so the mode is set before bind (not through the umask, which every
    // thread of the process shares), and again on the file for systems that ignore it.
    fchmod(fd, S_IRUSR | S_IWUSR);
    // A socket file left by a primary that died is in the way of bind. Holding the lock
    // means no live instance owns it, so removing it is safe.
    unlink(path.c_str());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    bound = true;
    if (chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || listen(fd, kListenBacklog) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace whisker::platform
