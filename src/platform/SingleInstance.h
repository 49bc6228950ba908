#pragma once

#include <functional>
#include <memory>
#include <string>

namespace whisker::platform {

// What a second start asks of the instance that already runs.
enum class InstanceRequest { Show, Quit };

// One running instance per application name and user: an exclusive lock file in the
// runtime folder decides who is first; the first listens on a local socket beside it,
// through which later starts ask it to show its window or to quit. The lock goes with
// the process, so a primary that crashed never blocks the next start.
// Files: <runtime folder>/<application name>.lock and .socket; a socket path longer than
// the system allows (107 bytes) makes Listen and Send fail, not crash.
class SingleInstance {
public:
    enum class Role { Primary, Secondary, Failed };
    using RequestHandler = std::function<void(InstanceRequest)>;

    // In RuntimeFolder(), or in the given folder (which must exist).
    explicit SingleInstance(std::string applicationName);
    SingleInstance(std::string applicationName, std::string runtimeFolder);
    ~SingleInstance();  // stops listening, releases the lock, removes the socket
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock when nobody holds it (Primary); Secondary when another process (or
    // another SingleInstance object) does; Failed when the lock file cannot be opened.
    Role Acquire();

    // Primary only: accepts requests on a background thread and hands each to `handler`
    // on that thread (a GUI re-posts it to its own thread). The request is acknowledged
    // before the handler runs. False when not primary, already listening, or the socket
    // cannot be set up; the lock is kept either way.
    bool Listen(RequestHandler handler);

    // Secondary: asks the primary; true once it acknowledged the request. Waits at most
    // `timeoutMs` in all, including for a primary that holds the lock but does not listen
    // yet.
    bool Send(InstanceRequest request, int timeoutMs = 3000);

    std::string LockPath() const;
    std::string SocketPath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace whisker::platform
