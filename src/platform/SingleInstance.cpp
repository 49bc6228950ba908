#include "platform/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/Folders.h"
#include "platform/LocalSocket.h"

namespace whisker::platform {

namespace {

// A client that connects and then says nothing must not hold the listener for long.
constexpr std::chrono::milliseconds kClientReadTimeout{1000};
constexpr std::size_t kMaxLineLength = 64;

const char* RequestLine(InstanceRequest request) {
    return request == InstanceRequest::Quit ? "quit\n" : "show\n";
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
    std::unique_ptr<ConversationServer> conversations;  // none when not served
    std::thread listener;

    void Serve();
    void ServeClient(std::unique_ptr<LocalStream> client);
    void StopListening();
};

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
        if (clientFd < 0) {
            continue;
        }
        auto client = std::make_unique<LocalStream>(clientFd, wakeRead);
        // The socket file is owner-only already; this also holds where the file's mode
        // does not protect it. Another user's connection is closed unanswered.
        if (client->PeerIsOwnUser()) {
            ServeClient(std::move(client));
        }
    }
}

void SingleInstance::Impl::ServeClient(std::unique_ptr<LocalStream> client) {
    const Deadline deadline = SocketClock::now() + kClientReadTimeout;
    const std::optional<std::string> line = client->ReadLine(kMaxLineLength, deadline);
    if (!line) {
        client->WriteAll("error\n", deadline);
        return;
    }
    if (const std::optional<InstanceRequest> request = ParseRequest(*line)) {
        // Acknowledge first: the second start should not wait for whatever the handler does.
        client->WriteAll("ok\n", deadline);
        client.reset();
        try {
            handler(*request);
        } catch (...) {
            // An exception would end the listener thread and with it the process.
        }
        return;
    }
    const std::optional<std::size_t> bodySize = ConversationBodySize(*line);
    if (bodySize && conversations) {
        conversations->Serve(std::move(client), *bodySize);
        return;
    }
    client->WriteAll("error\n", deadline);
}

void SingleInstance::Impl::StopListening() {
    if (listener.joinable()) {
        const char wake = 'x';
        while (write(wakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        listener.join();
    }
    // After the listener: no new conversation can start while these end.
    conversations.reset();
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

bool SingleInstance::Listen(RequestHandler handler, ConversationHandler conversations) {
    Impl& impl = *impl_;
    if (impl.lockFd < 0 || impl.listener.joinable() || !handler) {
        return false;
    }
    if (conversations) {
        impl.conversations = std::make_unique<ConversationServer>(std::move(conversations));
    }
    int wake[2] = {-1, -1};
    impl.listenFd = ListenLocal(impl.socketPath, impl.socketBound);
    if (impl.listenFd < 0 || (impl.conversations && !impl.conversations->Ready()) ||
        pipe2(wake, O_CLOEXEC) != 0) {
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

void SingleInstance::EndConversations() {
    if (impl_->conversations) {
        impl_->conversations->End();
    }
}

bool SingleInstance::Send(InstanceRequest request, int timeoutMs) {
    const Deadline deadline = SocketClock::now() + std::chrono::milliseconds(timeoutMs);
    const std::unique_ptr<LocalStream> primary = ConnectLocal(impl_->socketPath, deadline);
    // Another user's socket in our runtime folder gets no request of ours.
    return primary && primary->PeerIsOwnUser() && primary->WriteAll(RequestLine(request), deadline) &&
           primary->ReadLine(kMaxLineLength, deadline) == "ok";
}

ConversationResult SingleInstance::Converse(const std::string& body, const OutputReceiver& onOutput,
                                            int acceptTimeoutMs) {
    return platform::Converse(impl_->socketPath, body, onOutput, acceptTimeoutMs);
}

bool SingleInstance::PrimaryRunning() const {
    if (impl_->lockFd >= 0) {
        return true;
    }
    if (impl_->lockPath.empty()) {
        return false;
    }
    const int fd = open(impl_->lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;  // no lock file: nobody ever started here
    }
    int result = 0;
    do {
        result = flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    close(fd);  // also drops the shared lock when it was taken
    return held;
}

std::string SingleInstance::LockPath() const {
    return impl_->lockPath;
}

std::string SingleInstance::SocketPath() const {
    return impl_->socketPath;
}

}  // namespace whisker::platform
