#include "platform/SingleInstance.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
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

// Every client has this long from its connection to the end of its request (the first line
// and a conversation's body), however long it waited in the queue: a local client sends
// both at once, so only a stalled one ever reaches it. Stalled clients ahead of a good one
// have all passed their deadlines by the time the good one's own would pass, so it is served
// within this time of connecting, well within the 3 s a client waits to be taken.
constexpr std::chrono::milliseconds kRequestDeadline{2000};
// Clients waiting for their request to be read; more are closed unanswered.
constexpr std::size_t kMaxQueuedClients = 32;
constexpr std::chrono::milliseconds kAnswerTimeout{1000};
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

// A client accepted by the listener, waiting for the intake to read its request.
struct QueuedClient {
    std::unique_ptr<LocalStream> client;
    Deadline deadline;
};

struct SingleInstance::Impl {
    std::string lockPath;
    std::string socketPath;
    int lockFd = -1;
    int listenFd = -1;
    int wakeRead = -1;  // the destructor writes to wakeWrite to stop the listener and the intake
    int wakeWrite = -1;
    bool socketBound = false;
    RequestHandler handler;
    std::unique_ptr<ConversationServer> conversations;  // none when not served
    // The listener only accepts and queues; the intake reads the requests one after another,
    // in the order the clients came, so that show and quit reach the handler in that order.
    std::thread listener;
    std::thread intake;
    std::mutex queueMutex;
    std::condition_variable queueChanged;
    std::deque<QueuedClient> queue;
    bool stopping = false;

    void Serve();
    void Enqueue(std::unique_ptr<LocalStream> client);
    void TakeRequests();
    void ServeClient(std::unique_ptr<LocalStream> client, Deadline deadline);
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
            Enqueue(std::move(client));
        }
    }
}

void SingleInstance::Impl::Enqueue(std::unique_ptr<LocalStream> client) {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (queue.size() < kMaxQueuedClients) {
        queue.push_back(QueuedClient{std::move(client), SocketClock::now() + kRequestDeadline});
        queueChanged.notify_one();
    }
}

void SingleInstance::Impl::TakeRequests() {
    for (;;) {
        QueuedClient next;
        {
            std::unique_lock<std::mutex> lock(queueMutex);
            queueChanged.wait(lock, [this] { return stopping || !queue.empty(); });
            if (stopping) {
                return;
            }
            next = std::move(queue.front());
            queue.pop_front();
        }
        // A client whose deadline passed in the queue is still served when its request is
        // there already: reading what has arrived does not wait.
        ServeClient(std::move(next.client), next.deadline);
    }
}

void SingleInstance::Impl::ServeClient(std::unique_ptr<LocalStream> client, Deadline deadline) {
    const std::optional<std::string> line = client->ReadLine(kMaxLineLength, deadline);
    const Deadline answerDeadline = SocketClock::now() + kAnswerTimeout;
    if (!line) {
        client->WriteAll("error\n", answerDeadline);
        return;
    }
    if (const std::optional<InstanceRequest> request = ParseRequest(*line)) {
        // Acknowledge first: the second start should not wait for whatever the handler does.
        client->WriteAll("ok\n", answerDeadline);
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
        conversations->Serve(std::move(client), *bodySize, deadline);
        return;
    }
    client->WriteAll("error\n", answerDeadline);
}

void SingleInstance::Impl::StopListening() {
    if (listener.joinable()) {
        const char wake = 'x';
        while (write(wakeWrite, &wake, 1) < 0 && errno == EINTR) {
        }
        listener.join();
    }
    if (intake.joinable()) {
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            stopping = true;
            queueChanged.notify_one();
        }
        intake.join();  // the wake byte also ends a read it is waiting in
    }
    queue.clear();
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

SingleInstance::SingleInstance(const std::string& applicationName)
    : SingleInstance(applicationName, RuntimeFolder()) {}

SingleInstance::SingleInstance(const std::string& applicationName, std::string runtimeFolder)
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
    impl.stopping = false;
    try {
        impl.intake = std::thread([&impl] { impl.TakeRequests(); });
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
