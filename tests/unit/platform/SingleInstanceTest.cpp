/*
 * Tests for SingleInstance, which lets one start become Primary, using a lock file and a socket in
 * a runtime folder, and lets later starts send Show or Quit requests to it. Process tests spawn
 * single_instance_probe through Probe and follow its role and requests on its standard output.
 * Other tests use several SingleInstance objects inside one process. Further tests check setup
 * failures, socket permissions, and refusal of connections from another user.
 */
#include "platform/SingleInstance.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

// posix_spawn is handed this environment, so the probe sees the same variables as the test.
extern char** environ;

namespace whisker::platform {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using Role = SingleInstance::Role;
// Upper bound for every wait on a probe or on a handler, so a hung probe fails a test instead of
// blocking it.
constexpr std::chrono::seconds kWaitLimit{10};

// One run of single_instance_probe with its standard output on a pipe. Every wait is
// bounded; a probe still running at the end of a test is killed.
class Probe {
public:
    explicit Probe(const std::vector<std::string>& arguments) {
        int output[2];
        // On failure, pid_ and output_ stay -1. ReadLine then polls no descriptor and returns
        // "<timeout>" once the limit passes.
        if (pipe2(output, O_CLOEXEC) != 0) {
            return;
        }
        const std::string program = test::BinDir() + "single_instance_probe";
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        // A failed spawn leaves pid_ at -1, so the destructor and WaitForExit never signal or wait
        // on a wrong process.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the write end, so read returns 0 and ReadLine gives
        // "<end>" once the probe and its copy are gone.
        close(output[1]);
        output_ = output[0];
    }

    ~Probe() {
        // A probe whose exit code was already collected has been reaped; its pid may already
        // belong to another process, so it is not signalled.
        if (pid_ > 0 && !exitCode_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            close(output_);
        }
    }

    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The next line of output, or "<timeout>" / "<end>".
    std::string ReadLine() {
        const Clock::time_point deadline = Clock::now() + kWaitLimit;
        for (;;) {
            // buffer_ keeps bytes read past the last line returned, for the next call.
            const std::size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            pollfd fd{output_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            // The remaining time is worked out again on every pass, so several partial reads
            // together still end at one deadline. A poll timeout or error returns "<timeout>".
            if (left.count() <= 0 || poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
                return "<timeout>";
            }
            char chunk[256];
            const ssize_t count = read(output_, chunk, sizeof chunk);
            if (count <= 0) {
                return "<end>";
            }
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    // The exit code, 128 + signal number when a signal ended it, or nothing when it is
    // still running after the wait limit.
    std::optional<int> WaitForExit() {
        const Clock::time_point deadline = Clock::now() + kWaitLimit;
        while (!exitCode_ && pid_ > 0 && Clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                // A process killed by a signal yields 128 plus the signal number, for example 128
                // + 9 = 137 for SIGKILL, which KilledPrimaryDoesNotBlockTheNextStart expects.
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return exitCode_;
    }

    // Only sends the signal; WaitForExit must follow to reap the process and collect its code.
    void Kill(int signal) { kill(pid_, signal); }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    std::optional<int> exitCode_;
};

class SingleInstanceProcessTest : public ::testing::Test {
protected:
    // Builds the probe's arguments: runtime folder, application name, then the optional request
    // word.
    std::vector<std::string> Arguments(const char* request = nullptr) const {
        std::vector<std::string> arguments{runtime_.Path(), "Whisker"};
        if (request != nullptr) {
            arguments.emplace_back(request);
        }
        return arguments;
    }

    test::ScopedTempDir runtime_;
};

TEST_F(SingleInstanceProcessTest, SecondStartAsksTheFirstToShowItselfOrToQuit) {
    Probe first(Arguments());
    // The first probe must report primary before the next one starts; otherwise the two would race
    // for the role.
    ASSERT_EQ(first.ReadLine(), "primary");

    Probe show(Arguments("show"));
    EXPECT_EQ(show.ReadLine(), "secondary");
    EXPECT_EQ(show.WaitForExit(), 0);
    EXPECT_EQ(first.ReadLine(), "show");

    Probe quit(Arguments("quit"));
    EXPECT_EQ(quit.ReadLine(), "secondary");
    EXPECT_EQ(quit.WaitForExit(), 0);
    EXPECT_EQ(first.WaitForExit(), 0);
    // A primary that quits on request removes its socket.
    EXPECT_FALSE(fs::exists(runtime_ / "Whisker.socket"));
}

TEST_F(SingleInstanceProcessTest, KilledPrimaryDoesNotBlockTheNextStart) {
    {
        Probe first(Arguments());
        ASSERT_EQ(first.ReadLine(), "primary");
        first.Kill(SIGKILL);
        EXPECT_EQ(first.WaitForExit(), 128 + SIGKILL);
    }
    // SIGKILL allows no cleanup, so the socket file remains.
    ASSERT_TRUE(fs::exists(runtime_ / "Whisker.socket"));  // left behind by the dead primary

    // Nobody listens on the stale socket: a request fails instead of hanging.
    SingleInstance asker("Whisker", runtime_.Path());
    EXPECT_FALSE(asker.Send(InstanceRequest::Show, 200));

    Probe second(Arguments());
    // The killed primary no longer holds the lock, so a new start becomes primary even though the
    // stale socket is still there.
    ASSERT_EQ(second.ReadLine(), "primary");
    Probe quit(Arguments("quit"));
    EXPECT_EQ(quit.ReadLine(), "secondary");
    EXPECT_EQ(quit.WaitForExit(), 0);
    EXPECT_EQ(second.WaitForExit(), 0);
}

// Collects the requests that reach a primary's handler, and the threads they arrive on.
struct ReceivedRequests {
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<InstanceRequest> requests;
    std::vector<std::thread::id> threads;

    // Records the request and the calling thread under the lock, then wakes every waiter.
    void Add(InstanceRequest request) {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(request);
        threads.push_back(std::this_thread::get_id());
        arrived.notify_all();
    }

    bool WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate form also covers requests that arrived before the wait began.
        return arrived.wait_for(lock, kWaitLimit, [&] { return requests.size() >= count; });
    }
};

TEST(SingleInstanceTest, RequestsReachTheHandlerOnTheListenerThread) {
    test::ScopedTempDir runtime;
    ReceivedRequests received;  // outlives the listener
    {
        SingleInstance primary("Whisker", runtime.Path());
        ASSERT_EQ(primary.Acquire(), Role::Primary);
        ASSERT_TRUE(primary.Listen([&received](InstanceRequest request) { received.Add(request); }));
        // A second Listen on an instance that is already listening fails.
        EXPECT_FALSE(primary.Listen([](InstanceRequest) {}));

        SingleInstance secondary("Whisker", runtime.Path());
        ASSERT_EQ(secondary.Acquire(), Role::Secondary);
        // Only the primary may listen.
        EXPECT_FALSE(secondary.Listen([](InstanceRequest) {}));
        EXPECT_TRUE(secondary.Send(InstanceRequest::Show));
        EXPECT_TRUE(secondary.Send(InstanceRequest::Quit));
        // The wait stays inside the scope because leaving it destroys the primary and stops its
        // listener.
        ASSERT_TRUE(received.WaitFor(2));
    }
    std::lock_guard<std::mutex> lock(received.mutex);
    EXPECT_EQ(received.requests,
              (std::vector<InstanceRequest>{InstanceRequest::Show, InstanceRequest::Quit}));
    // The handler ran on another thread, so code inside it must not assume it is on the caller's
    // thread.
    EXPECT_NE(received.threads.at(0), std::this_thread::get_id());

    // The destructor released the lock and removed the socket, but kept the lock file.
    EXPECT_FALSE(fs::exists(runtime / "Whisker.socket"));
    EXPECT_TRUE(fs::exists(runtime / "Whisker.lock"));
    SingleInstance next("Whisker", runtime.Path());
    // The lock file is kept, yet its lock is free again, so the next start becomes primary.
    EXPECT_EQ(next.Acquire(), Role::Primary);
}

TEST(SingleInstanceTest, FailsCleanlyWhereNoInstanceCanBeSetUp) {
    test::ScopedTempDir runtime;

    // A runtime folder that does not exist is not created; Acquire fails and every later call
    // fails too.
    SingleInstance nowhere("Whisker", runtime / "missing");
    EXPECT_EQ(nowhere.Acquire(), Role::Failed);
    EXPECT_FALSE(nowhere.Listen([](InstanceRequest) {}));
    EXPECT_FALSE(nowhere.Send(InstanceRequest::Show, 100));

    // A socket path beyond sun_path's 108 bytes cannot be bound or reached; the lock
    // itself still works and stays held.
    const std::string deep = runtime / std::string(100, 'd');
    fs::create_directory(deep);
    SingleInstance longPath("Whisker", deep);
    // Checks that the path really exceeds the limit, so the failures below come from its length.
    ASSERT_GT(longPath.SocketPath().size(), 108u);
    ASSERT_EQ(longPath.Acquire(), Role::Primary);
    EXPECT_FALSE(longPath.Listen([](InstanceRequest) {}));
    EXPECT_FALSE(longPath.Send(InstanceRequest::Quit, 100));
    SingleInstance other("Whisker", deep);
    // The lock taken above is still held, so this second object becomes Secondary.
    EXPECT_EQ(other.Acquire(), Role::Secondary);
}

// Sets the process's umask for the object's lifetime (tests run one at a time).
class ScopedUmask {
public:
    // umask returns the previous mask, which the destructor restores.
    explicit ScopedUmask(mode_t mask) : previous_(umask(mask)) {}
    ~ScopedUmask() { umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

TEST(SingleInstanceTest, SocketIsOwnerOnlyWhateverTheUmask) {
    test::ScopedTempDir runtime;
    // With a mask of 0, the socket's mode depends only on what SingleInstance sets itself.
    ScopedUmask openToAll(0);
    SingleInstance primary("Whisker", runtime.Path());
    ASSERT_EQ(primary.Acquire(), Role::Primary);
    ASSERT_TRUE(primary.Listen([](InstanceRequest) {}, [](const std::string&, ReplySink&) { return 0; }));
    struct stat status {};
    ASSERT_EQ(stat(primary.SocketPath().c_str(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

// In a forked child that became another user: sends each request on a connection of its
// own and exits with 0 when every connection was closed unanswered, 1 when one was
// answered, 2 when one could not be made. Only system calls, as fits a forked child.
[[noreturn]] void AskAsAnotherUser(const char* socketPath, uid_t uid, gid_t gid) {
    // The group is changed first, because after setuid gives up root the process can no longer
    // change its group.
    if (setgid(gid) != 0 || setuid(uid) != 0) {
        _exit(3);
    }
    const char* requests[] = {"show\n", "run 2\n{}"};
    for (const char* request : requests) {
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most size-1 bytes into the zeroed address leaves a terminating NUL in place.
        std::strncpy(address.sun_path, socketPath, sizeof address.sun_path - 1);
        if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            _exit(2);
        }
        const timeval timeout{5, 0};
        // The receive timeout stops recv from blocking for ever if the primary neither answers nor
        // closes. A timeout returns -1 and counts as unanswered.
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
        // would end the child. The result is ignored because the primary may close before reading.
        const ssize_t ignored = send(fd, request, std::strlen(request), MSG_NOSIGNAL);
        (void)ignored;
        char answer[16];
        if (recv(fd, answer, sizeof answer, 0) > 0) {
            _exit(1);
        }
        close(fd);
    }
    _exit(0);
}

TEST(SingleInstanceTest, ConnectionsFromAnotherUserAreClosedUnanswered) {
    // Only root can switch the child to another user.
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs to run a client as another user";
    }
    test::ScopedTempDir runtime;
    std::atomic<int> requests{0};
    std::atomic<int> conversations{0};
    SingleInstance primary("Whisker", runtime.Path());
    ASSERT_EQ(primary.Acquire(), Role::Primary);
    ASSERT_TRUE(primary.Listen([&requests](InstanceRequest) { ++requests; },
                               [&conversations](const std::string&, ReplySink&) { return ++conversations; }));
    // Open the way through the file system, so that only the check of the peer remains.
    ASSERT_EQ(chmod(runtime.Path().c_str(), 0711), 0);
    ASSERT_EQ(chmod(primary.SocketPath().c_str(), 0666), 0);

    const std::string socketPath = primary.SocketPath();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AskAsAnotherUser(socketPath.c_str(), 65534, 65534);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Exit 3 comes from setgid or setuid failing in the child.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: answered, 2: could not connect, 3: could not change user";
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(conversations, 0);

    // Our own user is still served.
    SingleInstance asker("Whisker", runtime.Path());
    EXPECT_TRUE(asker.Send(InstanceRequest::Show));
    // The conversation handler returns ++conversations. Its result is 1, which shows this is the
    // first conversation it served and that the other user's request never reached it.
    EXPECT_EQ(asker.Converse("{}", {}).ExitCode(), 1);
}

}  // namespace
}  // namespace whisker::platform
