#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The Unix stream sockets between a running instance and the programs that talk to it.
// Every wait is bounded by a deadline, by the peer hanging up, or by an abort descriptor:
// a thread blocked here is stopped by making that descriptor readable (a pipe written
// once and never drained stays readable for every waiter).
namespace whisker::platform {

using SocketClock = std::chrono::steady_clock;
using Deadline = SocketClock::time_point;
inline constexpr Deadline kNoDeadline = Deadline::max();

// One end of a connected stream, closed with the object. Reads are buffered, so that a
// line and the bytes that follow it can be read separately. Reading is for one thread;
// writing and the checks may come from any thread, one write at a time.
class LocalStream {
public:
    // Takes ownership of `fd` and makes it non-blocking. A negative `abortFd` is none.
    explicit LocalStream(int fd, int abortFd = -1);
    ~LocalStream();
    LocalStream(const LocalStream&) = delete;
    LocalStream& operator=(const LocalStream&) = delete;

    // For a stream handed to another owner, who stops its waits in another way.
    void SetAbortFd(int abortFd) { abortFd_ = abortFd; }

    // A line without its '\n'; nothing on end of stream, deadline or abort, or when no
    // '\n' comes within `maxLength` bytes.
    std::optional<std::string> ReadLine(std::size_t maxLength, Deadline deadline);
    // Exactly `count` bytes, or nothing.
    std::optional<std::string> ReadExactly(std::size_t count, Deadline deadline);
    // False when not all of `data` could go: the peer hung up, the deadline passed, or
    // the abort descriptor was raised (checked first, so writes fail from then on).
    bool WriteAll(std::string_view data, Deadline deadline);

    // Neither waits.
    bool AbortRaised() const;
    bool PeerHungUp() const;
    // Whether the process at the other end runs as our effective user. The kernel records
    // the peer at connect (for a client) or listen (for a server), so it cannot be forged.
    bool PeerIsOwnUser() const;

private:
    bool WaitFor(short events, Deadline deadline) const;
    bool ReceiveMore(Deadline deadline);

    int fd_;
    int abortFd_;
    std::string buffer_;
};

// Connects to the socket at `path`, retrying until `deadline` while the file does not exist
// yet or nobody listens on it yet; nothing when it cannot be reached. A path longer than
// sun_path allows (107 bytes) fails at once.
std::unique_ptr<LocalStream> ConnectLocal(const std::string& path, Deadline deadline);

// A listening socket at `path`, readable and writable by its owner only; an existing file
// there is replaced. -1 on failure; `bound` says whether the file was created, so that the
// caller removes it even when a later step failed.
int ListenLocal(const std::string& path, bool& bound);

}  // namespace whisker::platform
