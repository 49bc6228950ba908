/*
 * Carries one request from a client process to the running instance and streams the handler's
 * output back as framed messages. On the client, Converse connects, checks that the peer is the
 * same user, sends the "run <size>" line and the body, and waits for "ok"; ReceiveReply then reads
 * frames until the exit frame. On the instance, ConversationServer::Serve takes a client whose
 * first line ConversationBodySize accepted, reads the body and starts a thread running
 * RunConversation, whose SocketReplySink turns handler writes into frames. A stop pipe set as
 * every client's abort descriptor lets End cancel them together, while running_, guarded by
 * mutex_, holds the threads that JoinFinished and End join.
 */
#include "platform/InstanceConversation.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "platform/LocalSocket.h"

namespace whisker::platform {

namespace {

constexpr std::string_view kRunWord = "run ";
constexpr std::size_t kMaxBodySizeDigits = 7;  // kMaxConversationBody has 7
constexpr std::size_t kMaxAnswerLength = 64;
// A client that does not take the short answers must not keep its thread for long.
constexpr std::chrono::seconds kAnswerTimeout{1};
// A longer write goes out as several frames, so that the client never has to hold more.
constexpr std::size_t kMaxFramePayload = std::size_t{64} * 1024;
// One kind byte followed by a four-byte size.
constexpr std::size_t kFrameHeaderSize = 5;
constexpr std::size_t kExitPayloadSize = 4;

constexpr char kOutFrame = 'o';
constexpr char kErrFrame = 'e';
constexpr char kExitFrame = 'x';

void AppendNumber(std::string& bytes, std::uint32_t value) {
    // Most significant byte first: 0x01020304 appends the bytes 1, 2, 3, 4.
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((value >> shift) & 0xffu);
    }
}

// Callers pass at least four bytes: either the header after its kind byte, or a four-byte exit
// payload.
std::uint32_t ReadNumber(std::string_view bytes) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

std::string Frame(char kind, std::string_view payload) {
    std::string frame;
    frame.reserve(kFrameHeaderSize + payload.size());
    frame += kind;
    AppendNumber(frame, static_cast<std::uint32_t>(payload.size()));
    frame.append(payload);
    return frame;
}

std::string ExitFrame(int exitCode) {
    std::string payload;
    // A negative code goes out in two's complement, so -1 becomes ff ff ff ff; the int32 cast in
    // ReceiveReply turns it back into -1.
    AppendNumber(payload, static_cast<std::uint32_t>(exitCode));
    return Frame(kExitFrame, payload);
}

// Frames go out under one lock, so writes from several threads never mix their bytes.
class SocketReplySink final : public ReplySink {
public:
    explicit SocketReplySink(LocalStream& client) : client_(client) {}

    bool Write(OutputStream stream, std::string_view text) override {
        const char kind = stream == OutputStream::Err ? kErrFrame : kOutFrame;
        std::lock_guard<std::mutex> lock(mutex_);
        while (!broken_ && !text.empty()) {
            // A 150 KiB text goes out as frames of 64, 64 and 22 KiB; an empty text sends no frame
            // at all.
            const std::string_view piece = text.substr(0, kMaxFramePayload);
            // No deadline: a slow reader slows the handler down, the way a pipe would.
            // Ending the conversation or the client's hang-up still ends the wait.
            broken_ = !client_.WriteAll(Frame(kind, piece), kNoDeadline);
            text.remove_prefix(piece.size());
        }
        // Once one write fails, broken_ stays set, so later writes send nothing and return false.
        return !broken_;
    }

    bool Cancelled() const override { return client_.AbortRaised() || client_.PeerHungUp(); }

    void Finish(int exitCode) {
        std::lock_guard<std::mutex> lock(mutex_);
        // No exit frame follows a failed write, so the client ends with Broken.
        if (!broken_) {
            client_.WriteAll(ExitFrame(exitCode), kNoDeadline);
        }
    }

private:
    LocalStream& client_;
    std::mutex mutex_;
    bool broken_ = false;
};

ConversationResult Ended(ConversationEnd end, int exitCode = 0) {
    return ConversationResult{end, exitCode};
}

ConversationResult ReceiveReply(LocalStream& instance, const OutputReceiver& onOutput) {
    for (;;) {
        const std::optional<std::string> header = instance.ReadExactly(kFrameHeaderSize, kNoDeadline);
        if (!header) {
            return Ended(ConversationEnd::Broken);
        }
        const char kind = header->front();
        const std::uint32_t size = ReadNumber(std::string_view(*header).substr(1));
        // Only an exit frame of exactly four bytes, or an output frame within kMaxFramePayload,
        // has its payload read. Any other header ends the reply as Broken before reading, so a
        // bogus size never sets how much is read.
        const bool known = kind == kExitFrame
                               ? size == kExitPayloadSize
                               : (kind == kOutFrame || kind == kErrFrame) && size <= kMaxFramePayload;
        const std::optional<std::string> payload =
            known ? instance.ReadExactly(size, kNoDeadline) : std::nullopt;
        if (!payload) {
            return Ended(ConversationEnd::Broken);
        }
        if (kind == kExitFrame) {
            return Ended(ConversationEnd::Finished, static_cast<std::int32_t>(ReadNumber(*payload)));
        }
        if (onOutput) {
            onOutput(kind == kErrFrame ? OutputStream::Err : OutputStream::Out, *payload);
        }
    }
}

}  // namespace

std::optional<std::size_t> ConversationBodySize(std::string_view line) {
    if (line.substr(0, kRunWord.size()) != kRunWord) {
        return std::nullopt;
    }
    const std::string_view digits = line.substr(kRunWord.size());
    std::size_t size = 0;
    // At most seven digits keeps the parsed number small. "run 1048577" still fails the later
    // check against kMaxConversationBody.
    if (digits.empty() || digits.size() > kMaxBodySizeDigits) {
        return std::nullopt;
    }
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), size);
    // The digits must reach the end of the line: "run 12x" and "run 12 " stop short and are
    // refused.
    if (error != std::errc() || end != digits.data() + digits.size() || size > kMaxConversationBody) {
        return std::nullopt;
    }
    return size;
}

ConversationResult Converse(const std::string& socketPath, const std::string& body,
                            const OutputReceiver& onOutput, int acceptTimeoutMs) {
    if (body.size() > kMaxConversationBody) {
        return Ended(ConversationEnd::Refused);
    }
    // One deadline covers connecting, sending the request and reading the "ok" answer.
    const Deadline deadline = SocketClock::now() + std::chrono::milliseconds(acceptTimeoutMs);
    const std::unique_ptr<LocalStream> instance = ConnectLocal(socketPath, deadline);
    // Another user's socket in our runtime folder would be a trap for the request.
    if (!instance || !instance->PeerIsOwnUser()) {
        return Ended(ConversationEnd::Unreachable);
    }
    // A 5-byte body gives "run 5\n" followed by those five bytes.
    const std::string request = std::string(kRunWord) + std::to_string(body.size()) + "\n" + body;
    if (!instance->WriteAll(request, deadline) || instance->ReadLine(kMaxAnswerLength, deadline) != "ok") {
        return Ended(ConversationEnd::Refused);
    }
    return ReceiveReply(*instance, onOutput);
}

ConversationServer::ConversationServer(ConversationHandler handler) : handler_(std::move(handler)) {
    int stop[2] = {-1, -1};
    // Without a handler or a pipe, stopWrite_ stays -1, so Ready() is false and every client is
    // refused.
    if (handler_ && pipe2(stop, O_CLOEXEC) == 0) {
        stopRead_ = stop[0];
        stopWrite_ = stop[1];
    }
}

ConversationServer::~ConversationServer() {
    End();
    if (stopWrite_ >= 0) {
        close(stopRead_);
        close(stopWrite_);
    }
}

bool ConversationServer::HasRoom() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Ready() && !ending_ && running_.size() < kMaxRunning;
}

void ConversationServer::Serve(std::unique_ptr<LocalStream> client, std::size_t bodySize, Deadline deadline) {
    // Finished threads are joined first, so their places count as free in the room check.
    JoinFinished();
    // The body is read here, before a place is taken: a client that never sends it holds none.
    const std::optional<std::string> body =
        HasRoom() ? client->ReadExactly(bodySize, deadline) : std::nullopt;
    if (body) {
        std::lock_guard<std::mutex> lock(mutex_);
        // The room check is repeated under the lock, because other conversations may have started,
        // or End may have run, while the body was read.
        if (Ready() && !ending_ && running_.size() < kMaxRunning) {
            // The stop pipe becomes this client's abort descriptor, so the one byte End writes
            // reaches the client's waits.
            client->SetAbortFd(stopRead_);
            Running& entry = running_.emplace_back();
            try {
                entry.thread =
                    std::thread([this, &entry, client = std::move(client), body = *body]() mutable {
                        RunConversation(*client, body);
                        client.reset();  // the client sees the end now, not when the thread is joined
                        // Set last, so JoinFinished only joins a thread that has nothing left to
                        // do but return.
                        entry.finished = true;
                    });
                return;
            } catch (const std::system_error&) {
                // The client went with the thread's state and sees its connection close.
                running_.pop_back();
                return;
            }
        }
    }
    // Every refusal answers "error\n" under a short deadline; the client treats any answer but
    // "ok" as Refused.
    client->WriteAll("error\n", SocketClock::now() + kAnswerTimeout);
}

void ConversationServer::RunConversation(LocalStream& client, const std::string& body) {
    // "ok" is sent only after the place was taken and the thread started, so an accepted answer
    // always has a handler behind it.
    if (!client.WriteAll("ok\n", SocketClock::now() + kAnswerTimeout)) {
        return;
    }
    SocketReplySink reply(client);
    int exitCode = 0;
    try {
        exitCode = handler_(body, reply);
    } catch (...) {
        // Without an exit frame the client reports the conversation as broken; an
        // exception that left this thread would end the whole process.
        return;
    }
    reply.Finish(exitCode);
}

void ConversationServer::JoinFinished() {
    std::list<Running> finished;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = running_.begin(); it != running_.end();) {
            const auto next = std::next(it);
            if (it->finished) {
                // Finished entries are moved out under the lock and joined after it is released,
                // so Serve and End are never held up by a join.
                finished.splice(finished.end(), running_, it);
            }
            it = next;
        }
    }
    for (Running& entry : finished) {
        entry.thread.join();
    }
}

void ConversationServer::End() {
    std::list<Running> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The byte is written only once. Nothing reads it back, so the pipe stays readable for
        // every client's wait.
        if (!ending_ && stopWrite_ >= 0) {
            const char stop = 'x';
            while (write(stopWrite_, &stop, 1) < 0 && errno == EINTR) {
            }
        }
        ending_ = true;
        // All entries are taken at once. Since ending_ is now set, Serve adds no more, so the
        // joins below wait for every handler.
        ending.splice(ending.end(), running_);
    }
    for (Running& entry : ending) {
        entry.thread.join();
    }
}

}  // namespace whisker::platform
