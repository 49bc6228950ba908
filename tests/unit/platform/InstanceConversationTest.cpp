#include "platform/InstanceConversation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iterator>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/SingleInstance.h"
#include "support/TestSupport.h"

namespace whisker::platform {

// For readable failures of transcript comparisons.
static std::ostream& operator<<(std::ostream& out, OutputStream stream) {
    return out << (stream == OutputStream::Err ? "err" : "out");
}

static std::ostream& operator<<(std::ostream& out, ConversationEnd end) {
    const char* names[] = {"Finished", "Unreachable", "Refused", "Broken"};
    return out << names[static_cast<int>(end)];
}

namespace {

using Role = SingleInstance::Role;
using namespace std::chrono_literals;
constexpr std::chrono::seconds kWaitLimit{10};

// A hang would block the whole test run: report it and stop the binary instead.
template <typename T>
T WaitOrAbort(std::future<T>& future, const char* what) {
    if (future.wait_for(kWaitLimit) != std::future_status::ready) {
        ADD_FAILURE() << what << " did not finish";
        std::abort();
    }
    return future.get();
}

struct Piece {
    OutputStream stream;
    std::string text;
    bool operator==(const Piece& other) const { return stream == other.stream && text == other.text; }
};

std::ostream& operator<<(std::ostream& out, const Piece& piece) {
    return out << piece.stream << ":\"" << piece.text.substr(0, 80)
               << (piece.text.size() > 80 ? "...\"" : "\"");
}

// What a conversation printed, consecutive pieces of one stream joined (a long write may
// arrive in several pieces, and how it is cut is not part of the promise).
struct Transcript {
    std::vector<Piece> pieces;

    void Add(OutputStream stream, std::string_view text) {
        if (!pieces.empty() && pieces.back().stream == stream) {
            pieces.back().text.append(text);
        } else {
            pieces.push_back({stream, std::string(text)});
        }
    }

    OutputReceiver Receiver() {
        return [this](OutputStream stream, std::string_view text) { Add(stream, text); };
    }
};

// Counts arrivals; waiters go once enough have arrived or the gate is opened. Every wait
// is bounded and says whether it was satisfied.
class Gate {
public:
    void Arrive() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool WaitForArrivals(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return arrived_ >= count; });
    }
    bool WaitOpen() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWaitLimit, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    bool open_ = false;
};

// How the handlers that had to stop learnt it, in the order they stopped.
class StopReports {
public:
    void Add(std::string how) {
        std::lock_guard<std::mutex> lock(mutex_);
        reports_.push_back(std::move(how));
        changed_.notify_all();
    }
    // The reports once there are `count`, or what there is after the wait limit.
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, kWaitLimit, [&] { return reports_.size() >= count; });
        return reports_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> reports_;
};

// A client written with plain socket calls, so that it can send what the real one never
// would, stop reading, and hang up whenever it likes. Reads give up after 5 seconds.
class RawClient {
public:
    explicit RawClient(const std::string& socketPath) : fd_(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        const timeval timeout{5, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~RawClient() { HangUp(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return connected_; }

    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count <= 0) {
                return false;
            }
            sent += static_cast<std::size_t>(count);
        }
        return true;
    }

    // At least `count` bytes, or fewer when the connection ends or goes quiet first.
    std::string Read(std::size_t count = SIZE_MAX) {
        std::string received;
        char chunk[4096];
        while (received.size() < count) {
            const ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) {
                break;
            }
            received.append(chunk, static_cast<std::size_t>(got));
        }
        return received;
    }

    void HangUp() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

// A primary serving conversations with whatever handler the test sets, and a second
// instance object of the same name to talk to it. What the handlers share with the test
// lives here, so it outlives every conversation thread.
class ConversationTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(primary_->Acquire(), Role::Primary); }

    void Listen(ConversationHandler handler) {
        ASSERT_TRUE(primary_->Listen(
            [this](InstanceRequest request) {
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
                requestArrived_.notify_all();
            },
            std::move(handler)));
    }

    // The requests once there are `count`, or what there is after the wait limit: the
    // listener acknowledges a request before it hands it on.
    std::vector<InstanceRequest> Requests(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        requestArrived_.wait_for(lock, kWaitLimit, [&] { return requests_.size() >= count; });
        return requests_;
    }

    std::future<ConversationResult> ConverseInBackground(std::string body, Transcript* transcript = nullptr) {
        return std::async(std::launch::async, [this, body = std::move(body), transcript] {
            return client_.Converse(body, transcript ? transcript->Receiver() : OutputReceiver());
        });
    }

    // A conversation whose handler echoes the body and returns 0 completes.
    void ExpectServing(const char* when) {
        SCOPED_TRACE(when);
        Transcript transcript;
        const ConversationResult result = client_.Converse("still there?", transcript.Receiver());
        EXPECT_EQ(result.end, ConversationEnd::Finished);
        EXPECT_EQ(transcript.pieces, (std::vector<Piece>{{OutputStream::Out, "still there?"}}));
    }

    int Echo(const std::string& body, ReplySink& reply) {
        ++calls_;
        reply.Out(body);
        return 0;
    }

    test::ScopedTempDir runtime_;
    std::mutex mutex_;
    std::condition_variable requestArrived_;
    std::vector<InstanceRequest> requests_;
    std::atomic<int> calls_{0};
    Gate gate_;
    Gate release_;
    StopReports stops_;
    std::unique_ptr<SingleInstance> primary_ = std::make_unique<SingleInstance>("Whisker", runtime_.Path());
    SingleInstance client_{"Whisker", runtime_.Path()};
};

TEST_F(ConversationTest, OutputAndErrorArriveInWriteOrderFollowedByTheExitCode) {
    // Bodies and output are bytes: UTF-8, NUL, line ends and a stray 0xff pass untouched.
    const std::string binaryish("gr\xc3\xbc\xc3\x9f\x65 \xe2\x82\xac\n\0\r\nrun 5\n\xff", 19);
    struct Case {
        std::string body;
        int exitCode;
    };
    const Case cases[] = {{"", 0}, {binaryish, 42}, {"{\"arguments\":[\"dpi\"]}", -1}};
    Listen([&cases](const std::string& body, ReplySink& reply) {
        reply.Out("body:");
        reply.Out(body);
        reply.Err("warning\n");
        reply.Out("done\n");
        reply.Err("");  // nothing to send, and no frame for it
        for (const Case& c : cases) {
            if (c.body == body) {
                return c.exitCode;
            }
        }
        return 99;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Transcript transcript;
        const ConversationResult result = client_.Converse(c.body, transcript.Receiver());
        EXPECT_EQ(result.end, ConversationEnd::Finished);
        EXPECT_EQ(result.ExitCode(), c.exitCode);
        EXPECT_EQ(transcript.pieces, (std::vector<Piece>{{OutputStream::Out, "body:" + c.body},
                                                         {OutputStream::Err, "warning\n"},
                                                         {OutputStream::Out, "done\n"}}));
    }
}

TEST_F(ConversationTest, LargestBodyAndLargeOutputArriveWholeAndInOrder) {
    std::string body(kMaxConversationBody, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) {
        body[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    // Set before the handler's thread starts, read-only afterwards.
    std::vector<Piece> script{{OutputStream::Out, body}};
    for (int line = 0; line < 20000; ++line) {
        script.push_back({OutputStream::Out, "line " + std::to_string(line) + " \xc3\xbc\xe2\x82\xac\n"});
        if (line % 1000 == 999) {
            script.push_back({OutputStream::Err, "progress " + std::to_string(line / 10) + "\n"});
        }
    }
    Transcript expected;
    for (const Piece& piece : script) {
        expected.Add(piece.stream, piece.text);
    }
    Listen([&script](const std::string& received, ReplySink& reply) {
        if (received != script.front().text) {
            return 1;
        }
        for (const Piece& piece : script) {
            reply.Write(piece.stream, piece.text);
        }
        return 0;
    });

    Transcript transcript;
    const ConversationResult result = client_.Converse(body, transcript.Receiver());
    EXPECT_EQ(result.ExitCode(), 0) << "1: the body arrived altered";
    ASSERT_EQ(transcript.pieces.size(), expected.pieces.size());
    for (std::size_t i = 0; i < expected.pieces.size(); ++i) {
        ASSERT_EQ(transcript.pieces[i], expected.pieces[i]) << "piece " << i;
    }
}

TEST_F(ConversationTest, OutputReachesTheClientWhileTheHandlerStillRuns) {
    Listen([this](const std::string&, ReplySink& reply) {
        reply.Out("flashing 10%\n");
        // Only the client can open the gate, and only once it has seen the first line.
        return gate_.WaitOpen() ? 0 : 1;
    });
    auto result = std::async(std::launch::async, [this] {
        return client_.Converse("flash", [this](OutputStream, std::string_view) { gate_.Open(); });
    });
    EXPECT_EQ(WaitOrAbort(result, "conversation").ExitCode(), 0);
}

TEST_F(ConversationTest, TwoConversationsRunAtOnce) {
    Listen([this](const std::string&, ReplySink&) {
        gate_.Arrive();
        // Each handler waits for the other: one at a time would never get past here.
        return gate_.WaitForArrivals(2) ? 0 : 1;
    });
    auto first = ConverseInBackground("first");
    auto second = ConverseInBackground("second");
    EXPECT_EQ(WaitOrAbort(first, "first conversation").ExitCode(), 0);
    EXPECT_EQ(WaitOrAbort(second, "second conversation").ExitCode(), 0);
}

TEST_F(ConversationTest, ShowAndQuitAreServedWhileAConversationRuns) {
    Listen([this](const std::string&, ReplySink&) {
        gate_.Arrive();
        return release_.WaitOpen() ? 0 : 1;
    });
    auto conversation = ConverseInBackground("long");
    ASSERT_TRUE(gate_.WaitForArrivals(1));

    EXPECT_TRUE(client_.Send(InstanceRequest::Show));
    EXPECT_TRUE(client_.Send(InstanceRequest::Quit));
    EXPECT_EQ(Requests(2), (std::vector<InstanceRequest>{InstanceRequest::Show, InstanceRequest::Quit}));

    release_.Open();
    EXPECT_EQ(WaitOrAbort(conversation, "conversation").ExitCode(), 0);
}

TEST_F(ConversationTest, BadRequestsAreRefusedAndTheInstanceKeepsServing) {
    Listen([this](const std::string& body, ReplySink& reply) { return Echo(body, reply); });
    const std::string cases[] = {
        "run\n",
        "run \n",
        "run -1\n",
        "run +1\n",
        "run 0x10\n",
        "run 12 \n",
        "run  12\n",
        "RUN 3\n",
        "run 1048577\n",  // one byte over the limit
        "run 99999999999999999999\n",
        "hello\n",
        std::string(200, 'r'),  // no line end within any sensible length
        "",                     // connects and says nothing
    };
    for (const std::string& request : cases) {
        SCOPED_TRACE(request);
        RawClient raw(client_.SocketPath());
        ASSERT_TRUE(raw.Connected());
        ASSERT_TRUE(raw.Send(request));
        EXPECT_EQ(raw.Read(), "error\n");
    }
    // The body is shorter than announced and the client hangs up.
    {
        RawClient raw(client_.SocketPath());
        ASSERT_TRUE(raw.Send("run 10\nabc"));
    }
    // Too large to send: refused before anything goes out.
    EXPECT_EQ(client_.Converse(std::string(kMaxConversationBody + 1, 'x'), {}).end, ConversationEnd::Refused);

    ExpectServing("after the bad requests");
    EXPECT_EQ(calls_, 1);
    EXPECT_TRUE(client_.Send(InstanceRequest::Show));
}

// Clients that connect and stall (some say nothing, some announce a body and never send
// it) get no longer than their own deadline: a real client that comes after them is still
// taken within the time it waits, and show and quit keep their order.
TEST_F(ConversationTest, StalledClientsDoNotStarveTheOnesAfterThem) {
    Listen([this](const std::string& body, ReplySink& reply) { return Echo(body, reply); });
    std::vector<std::unique_ptr<RawClient>> stalled;
    for (int i = 0; i < 20; ++i) {
        stalled.push_back(std::make_unique<RawClient>(client_.SocketPath()));
        ASSERT_TRUE(stalled.back()->Connected());
        if (i % 2 == 0) {
            ASSERT_TRUE(stalled.back()->Send("run 10\n"));
        }
    }
    ExpectServing("behind 20 stalled clients");
    EXPECT_TRUE(client_.Send(InstanceRequest::Show));
    EXPECT_TRUE(client_.Send(InstanceRequest::Quit));
    EXPECT_EQ(Requests(2), (std::vector<InstanceRequest>{InstanceRequest::Show, InstanceRequest::Quit}));
    // Every stalled client was turned away, none was served.
    for (const auto& raw : stalled) {
        EXPECT_EQ(raw->Read(), "error\n");
    }
    EXPECT_EQ(calls_, 1);
}

TEST_F(ConversationTest, ClientTellsWhyAConversationDidNotFinish) {
    test::ScopedTempDir elsewhere;
    SingleInstance nobody("Whisker", elsewhere.Path());
    EXPECT_EQ(nobody.Converse("x", {}, 100).end, ConversationEnd::Unreachable);

    {
        SingleInstance showOnly("Other", runtime_.Path());
        ASSERT_EQ(showOnly.Acquire(), Role::Primary);
        ASSERT_TRUE(showOnly.Listen([](InstanceRequest) {}));
        SingleInstance asker("Other", runtime_.Path());
        EXPECT_EQ(asker.Converse("x", {}).end, ConversationEnd::Refused);
        EXPECT_TRUE(asker.Send(InstanceRequest::Show));
    }

    Listen([](const std::string& body, ReplySink& reply) -> int {
        if (body == "throw") {
            reply.Out("half way\n");
            throw std::runtime_error("handler failed");
        }
        return 3;
    });
    Transcript transcript;
    const ConversationResult thrown = client_.Converse("throw", transcript.Receiver());
    EXPECT_EQ(thrown.end, ConversationEnd::Broken);
    EXPECT_EQ(thrown.ExitCode(), std::nullopt);
    EXPECT_EQ(transcript.pieces, (std::vector<Piece>{{OutputStream::Out, "half way\n"}}));
    EXPECT_EQ(client_.Converse("fine", {}).ExitCode(), 3);
}

// How a handler learns that its client is gone: its writes fail, or it asks.
ConversationHandler WritesUntilAWriteFails(Gate& started, StopReports& stops) {
    return [&started, &stops](const std::string&, ReplySink& reply) {
        started.Arrive();
        const std::string chunk(4096, 'z');
        const auto giveUp = std::chrono::steady_clock::now() + kWaitLimit;
        while (reply.Out(chunk)) {
            if (std::chrono::steady_clock::now() > giveUp) {
                stops.Add("writes kept succeeding");
                return 0;
            }
        }
        stops.Add(reply.Out("more") ? "a later write succeeded" : "write failed");
        return 0;
    };
}

ConversationHandler WaitsUntilCancelled(Gate& started, StopReports& stops) {
    return [&started, &stops](const std::string&, ReplySink& reply) {
        started.Arrive();
        const auto giveUp = std::chrono::steady_clock::now() + kWaitLimit;
        while (!reply.Cancelled()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                stops.Add("never cancelled");
                return 0;
            }
            std::this_thread::sleep_for(5ms);
        }
        stops.Add(reply.Out("late") ? "wrote after cancel" : "cancelled");
        return 0;
    };
}

struct StopCase {
    const char* name;
    ConversationHandler (*makeHandler)(Gate& started, StopReports& stops);
    const char* expectedStop;
};

const StopCase kStopCases[] = {
    {"writes until a write fails", WritesUntilAWriteFails, "write failed"},
    {"waits until cancelled", WaitsUntilCancelled, "cancelled"},
};

TEST_F(ConversationTest, ClientHangingUpMidConversationLeavesTheInstanceServing) {
    std::atomic<std::size_t> current{0};
    Listen([this, &current](const std::string& body, ReplySink& reply) {
        if (body != "stop test") {
            return Echo(body, reply);
        }
        return kStopCases[current].makeHandler(gate_, stops_)(body, reply);
    });
    for (std::size_t i = 0; i < std::size(kStopCases); ++i) {
        SCOPED_TRACE(kStopCases[i].name);
        current = i;
        {
            RawClient raw(client_.SocketPath());
            ASSERT_TRUE(raw.Send("run 9\nstop test"));
            ASSERT_EQ(raw.Read(3).substr(0, 3), "ok\n");
            ASSERT_TRUE(gate_.WaitForArrivals(static_cast<int>(i) + 1));
        }  // hangs up
        const std::vector<std::string> stops = stops_.WaitFor(i + 1);
        ASSERT_EQ(stops.size(), i + 1);
        EXPECT_EQ(stops.back(), kStopCases[i].expectedStop);
        ExpectServing("after the hang-up");
    }
}

TEST_F(ConversationTest, DestroyingTheInstanceEndsConversationsInProgress) {
    for (const StopCase& c : kStopCases) {
        SCOPED_TRACE(c.name);
        Gate started;  // outlive the primary's handler
        StopReports stops;
        auto primary = std::make_unique<SingleInstance>("Conversing", runtime_.Path());
        ASSERT_EQ(primary->Acquire(), Role::Primary);
        ASSERT_TRUE(primary->Listen([](InstanceRequest) {}, c.makeHandler(started, stops)));

        // One client reads everything (the handler that writes never blocks), one reads
        // nothing (the writing handler is stuck in a full socket until the end).
        SingleInstance reader("Conversing", runtime_.Path());
        auto read = std::async(std::launch::async, [&reader] { return reader.Converse("read", {}); });
        RawClient stalled(primary->SocketPath());
        ASSERT_TRUE(stalled.Send("run 5\nstall"));
        ASSERT_TRUE(started.WaitForArrivals(2));

        auto destroyed = std::async(std::launch::async, [&primary] { primary.reset(); });
        WaitOrAbort(destroyed, "destruction");
        // Every handler has returned by now: nothing to wait for.
        EXPECT_EQ(stops.WaitFor(0), (std::vector<std::string>(2, c.expectedStop)));
        EXPECT_EQ(WaitOrAbort(read, "reading client").end, ConversationEnd::Broken);
        EXPECT_FALSE(std::filesystem::exists(runtime_ / "Conversing.socket"));
    }
}

TEST_F(ConversationTest, EndConversationsStopsThemButShowAndQuitGoOn) {
    Listen(WaitsUntilCancelled(gate_, stops_));
    auto conversation = ConverseInBackground("long");
    ASSERT_TRUE(gate_.WaitForArrivals(1));

    auto ended = std::async(std::launch::async, [this] { primary_->EndConversations(); });
    WaitOrAbort(ended, "EndConversations");
    EXPECT_EQ(stops_.WaitFor(0), std::vector<std::string>{"cancelled"});
    EXPECT_EQ(WaitOrAbort(conversation, "conversation").end, ConversationEnd::Broken);

    EXPECT_EQ(client_.Converse("again", {}).end, ConversationEnd::Refused);
    EXPECT_TRUE(client_.Send(InstanceRequest::Show));
    EXPECT_EQ(Requests(1), std::vector<InstanceRequest>{InstanceRequest::Show});
}

}  // namespace
}  // namespace whisker::platform
