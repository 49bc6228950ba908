#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// A conversation with the running instance: another program hands it one request and
// receives, while the instance works on it, what it prints and finally an exit code.
// The request body is opaque here (the callers agree on its content, UTF-8 text such as
// JSON); this layer only carries it.
//
// On the instance's socket the client sends "run <body size>\n" and the body; the instance
// answers "ok\n" once it has the body (any other answer, or none, is a refusal), then
// frames: one kind byte ('o' standard output, 'e' standard error, 'x' exit), the payload
// size as four bytes, most significant first, and the payload. The exit frame carries the
// exit code the same way as a signed 32-bit number and ends the conversation.
namespace whisker::platform {

class LocalStream;

// Larger requests are refused without being read.
inline constexpr std::size_t kMaxConversationBody = std::size_t{1024} * 1024;

enum class OutputStream { Out, Err };

// Where a conversation's handler sends what it prints; each write reaches the client at
// once. Valid until the handler returns.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // False once the client is gone or the instance ends the conversation, and for every
    // write after that. Safe from several threads: the texts arrive in call order, none
    // mixed into another (a long one may reach the client in several pieces).
    virtual bool Write(OutputStream stream, std::string_view text) = 0;
    // True once the client hung up or the instance ends the conversation: a handler that
    // runs long should stop at its next chance. Does not wait.
    virtual bool Cancelled() const = 0;

    bool Out(std::string_view text) { return Write(OutputStream::Out, text); }
    bool Err(std::string_view text) { return Write(OutputStream::Err, text); }
};

// Runs one request and returns its exit code. Called on the conversation's own thread, so
// possibly on several threads at once; the handler serialises what it must. An exception
// ends the conversation without an exit code (the client sees it broken).
using ConversationHandler = std::function<int(const std::string& body, ReplySink& reply)>;

// Receives the reply's output on the client, piece by piece as the instance writes it.
using OutputReceiver = std::function<void(OutputStream stream, std::string_view text)>;

enum class ConversationEnd {
    Finished,     // the handler returned; `exitCode` is its result
    Unreachable,  // no instance of ours listens: the request went nowhere
    Refused,      // an instance answered but did not take the request (it serves none,
                  // it is ending, it is busy, or the body is over kMaxConversationBody)
    Broken,       // the instance took the request but the reply stopped before its exit
                  // code: the request may have been carried out in part
};

struct ConversationResult {
    ConversationEnd end = ConversationEnd::Unreachable;
    int exitCode = 0;

    std::optional<int> ExitCode() const {
        return end == ConversationEnd::Finished ? std::optional<int>(exitCode) : std::nullopt;
    }
};

// Client side: sends `body` to the instance listening at `socketPath` and passes its output
// to `onOutput` as it comes. Reaching the instance and having the request taken may last
// `acceptTimeoutMs` in all; the reply itself may take as long as the handler runs.
ConversationResult Converse(const std::string& socketPath, const std::string& body,
                            const OutputReceiver& onOutput, int acceptTimeoutMs = 3000);

// If `line` is a conversation's first line with an acceptable body size, that size.
std::optional<std::size_t> ConversationBodySize(std::string_view line);

// Instance side (used by SingleInstance): serves each conversation on a thread of its own
// and owns those threads; the destructor ends them all and joins them.
class ConversationServer {
public:
    explicit ConversationServer(ConversationHandler handler);
    ~ConversationServer();
    ConversationServer(const ConversationServer&) = delete;
    ConversationServer& operator=(const ConversationServer&) = delete;

    // False when it could not be set up; it then refuses every conversation.
    bool Ready() const { return stopWrite_ >= 0; }

    // Takes a client whose first line asked for a conversation with `bodySize` bytes of
    // body. Reads the body on the calling thread, by `deadline` at the latest, then runs
    // the handler on a new thread; refuses the client when ending, when kMaxRunning
    // conversations run already, or when no thread starts. A client that never sends its
    // body therefore never holds a conversation's place.
    void Serve(std::unique_ptr<LocalStream> client, std::size_t bodySize,
               std::chrono::steady_clock::time_point deadline);

    // Refuses new conversations, makes the writes of the running ones fail and their
    // Cancelled() true, and waits until every handler has returned. Any thread may call it.
    void End();

    static constexpr std::size_t kMaxRunning = 16;

private:
    struct Running {
        std::thread thread;
        std::atomic<bool> finished{false};
    };

    void RunConversation(LocalStream& client, const std::string& body);
    void JoinFinished();
    bool HasRoom();

    ConversationHandler handler_;
    // Written once by End() and never drained: readable from then on for every waiter.
    int stopRead_ = -1;
    int stopWrite_ = -1;
    std::mutex mutex_;
    bool ending_ = false;
    std::list<Running> running_;
};

}  // namespace whisker::platform
