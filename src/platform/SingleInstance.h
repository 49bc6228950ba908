#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/InstanceConversation.h"

namespace whisker::platform {

// What a second start asks of the instance that already runs.
enum class InstanceRequest { Show, Quit };

// One running instance per application name and user: an exclusive lock file in the
// runtime folder decides who is first; the first listens on a local socket beside it,
// through which later starts ask it to show its window or to quit, and other programs
// hand it requests to carry out (see InstanceConversation.h). The lock goes with the
// process, so a primary that crashed never blocks the next start.
// Files: <runtime folder>/<application name>.lock and .socket (owner-only; connections
// from other users are closed unanswered); a socket path longer than the system allows
// (107 bytes) makes Listen, Send and Converse fail, not crash.
class SingleInstance {
public:
    enum class Role { Primary, Secondary, Failed };
    using RequestHandler = std::function<void(InstanceRequest)>;

    // In RuntimeFolder(), or in the given folder (which must exist).
    explicit SingleInstance(const std::string& applicationName);
    SingleInstance(const std::string& applicationName, std::string runtimeFolder);
    // Stops listening, ends the conversations and joins their threads, removes the socket,
    // releases the lock.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock when nobody holds it (Primary); Secondary when another process (or
    // another SingleInstance object) does; Failed when the lock file cannot be opened.
    Role Acquire();

    // Primary only: accepts clients on a background thread and queues them (at most 32);
    // a second background thread reads their requests in turn and hands each to `handler`
    // on that thread, in the order the clients came (a GUI re-posts it to its own thread).
    // The request is acknowledged before the handler runs. A client has 2 s from its
    // connection to send its request (a conversation's body included), so clients that
    // connect and stall delay the others by that much at most. With `conversations`, each
    // conversation runs on a thread of its own, so that a long one holds up neither
    // show/quit nor other conversations; without, conversations are refused. False when not primary, already
    // listening, or the socket cannot be set up; the lock is kept either way.
    bool Listen(RequestHandler handler, ConversationHandler conversations = {});

    // Ends the conversations in progress (their writes fail, Cancelled() turns true), waits
    // until their handlers have returned and refuses new ones; show and quit are still
    // served. For an owner whose conversation handler uses objects that go before this
    // one; the destructor does the same.
    void EndConversations();

    // Secondary: asks the primary; true once it acknowledged the request. Waits at most
    // `timeoutMs` in all, including for a primary that holds the lock but does not listen
    // yet.
    bool Send(InstanceRequest request, int timeoutMs = 3000);

    // Any role: hands `body` to the listening instance's conversation handler and passes
    // its output to `onOutput` as it comes (see platform::Converse).
    ConversationResult Converse(const std::string& body, const OutputReceiver& onOutput,
                                int acceptTimeoutMs = 3000);

    // Whether some process holds the lock now, without taking it from anyone. The test
    // takes a shared lock for an instant, which a primary starting in that instant would
    // see as another instance; callers use it only before a request of their own.
    bool PrimaryRunning() const;

    std::string LockPath() const;
    std::string SocketPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace whisker::platform
