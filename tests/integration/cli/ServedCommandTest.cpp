#include <gmock/gmock.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include "CliFixture.h"
#include "app/AppIdentity.h"
#include "commandline/ServedCommand.h"
#include "commandline/Whiskerctl.h"
#include "commands/ConversionTables.h"
#include "descriptions/ConfigKeys.h"
#include "host/SessionHost.h"
#include "platform/SingleInstance.h"
#include "session/SessionEvents.h"
#include "sim/SimulatedTransport.h"

// One mouse, one owner: while a window holds the single instance and serves conversations,
// whiskerctl hands its command to the window's host instead of opening a simulator and the
// store of its own. Here the "window" is a host and a listening instance in this process,
// and whiskerctl is RunWhiskerctl on the test thread.
namespace whisker::test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

constexpr const char* kM1 = "Whisker M1";
constexpr int kM1Sensor = 17;

// The process's working folder changed for the object's lifetime.
class ScopedWorkingFolder {
public:
    explicit ScopedWorkingFolder(const std::string& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~ScopedWorkingFolder() { fs::current_path(previous_); }
    ScopedWorkingFolder(const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator=(const ScopedWorkingFolder&) = delete;

private:
    fs::path previous_;
};

// What a served command sends back, kept in the order it came.
class RecordingReply : public platform::ReplySink {
public:
    bool Write(platform::OutputStream stream, std::string_view text) override {
        (stream == platform::OutputStream::Out ? out : err).append(text);
        return true;
    }
    bool Cancelled() const override { return false; }

    std::string out;
    std::string err;
};

// The current DPI stage in the window's store at the end of each report-rate job.
class StageAtReportRateEnd : public session::TextSessionEvents {
public:
    explicit StageAtReportRateEnd(std::function<std::string()> storedStage)
        : storedStage_(std::move(storedStage)) {}
    void JobFinished(const session::JobResult& result) override {
        if (result.job == session::kJobWriteReportRate) {
            const std::string stage = storedStage_();
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(stage);
        }
    }
    std::vector<std::string> Seen() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

protected:
    void Emit(const std::string&) override {}

private:
    std::function<std::string()> storedStage_;
    mutable std::mutex mutex_;
    std::vector<std::string> seen_;
};

// What the window's simulator kept at the end of each write it acknowledged: it writes its
// state file then, before the job's result.
class KeptMouseState : public session::TextSessionEvents {
public:
    explicit KeptMouseState(std::function<std::string()> state) : state_(std::move(state)) {}
    void JobFinished(const session::JobResult& result) override {
        if (result.Succeeded() && !session::PendingPartsOf(result.job).empty()) {
            const std::string state = state_();
            std::lock_guard<std::mutex> lock(mutex_);
            kept_ = state;
        }
    }
    std::string Kept() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return kept_;
    }

protected:
    void Emit(const std::string&) override {}

private:
    std::function<std::string()> state_;
    mutable std::mutex mutex_;
    std::string kept_;
};

// The window's update client as the session sees it: which checks it was asked for.
class RecordedUpdateRequests : public session::UpdateRequests {
public:
    void RequestUpdateJob(session::DeviceJob job, bool afterRead) override {
        std::lock_guard<std::mutex> lock(mutex_);
        asked_.emplace_back(static_cast<int>(job), afterRead);
    }
    std::vector<std::pair<int, bool>> Asked() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return asked_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<int, bool>> asked_;
};

class ServedCommandTest : public CliFixture {
protected:
    ~ServedCommandTest() override {
        // As the window ends: the conversations first, then the host they use.
        instance_.reset();
        host_.reset();
    }

    // Starts the "window": a host over the simulator of the fixture's state file with its
    // worker running, listening for whiskerctl on the single instance. `mouseFaults` are
    // in force from the window's first read on.
    // The clients run in this process too, and a client's start-up steps set process-wide
    // names that the window's worker reads during that first read (two processes would
    // each have their own): so clients come once it is done, unless `awaitFirstRead` is
    // false.
    void StartWindow(const sim::FaultPlan& mouseFaults = {}, bool awaitFirstRead = true) {
        host::SessionHost::PrepareProcess();
        host::HostOptions options;
        options.simulate = true;
        options.state_file = state;
        options.start_worker = true;
        // A mouse that does not answer costs a few milliseconds per frame, not seconds.
        link::LinkTiming timing;
        timing.ack_read_timeout_ms = 2;
        timing.info_retry_pause_ms = 5;
        options.timing = timing;
        host_ = std::make_unique<host::SessionHost>(options);
        host_->Events().AddListener(&kept_);
        ASSERT_TRUE(host_->Simulator()->SetFaults(kM1, sim::Connection::kCable, mouseFaults));
        instance_ = std::make_unique<platform::SingleInstance>(ApplicationName());
        ASSERT_EQ(instance_->Acquire(), platform::SingleInstance::Role::Primary);
        ASSERT_TRUE(instance_->Listen([](platform::InstanceRequest) {},
                                      [this](const std::string& body, platform::ReplySink& reply) {
                                          {
                                              std::lock_guard<std::mutex> lock(requestsMutex_);
                                              requests_.push_back(body);
                                          }
                                          return commandline::ServeCommand(body, *host_, reply);
                                      }));
        host_->Start();
        if (awaitFirstRead) {
            ASSERT_TRUE(host_->Session().WaitIdle(10000));
        }
    }

    // whiskerctl with exactly these arguments (Run adds --simulate=<state file>).
    Result RunAsGiven(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        Result r;
        r.code = commandline::RunWhiskerctl(args, out, err);
        r.out = out.str();
        r.err = err.str();
        return r;
    }

    std::string HostStored(const std::string& key) {
        std::string value;
        host_->Store().GetConfigValue(host_->Session().CurrentProfile(), key, value);
        return value;
    }
    sim::MouseSettings HostMouse() {
        const std::optional<sim::MouseSettings> settings = host_->Simulator()->Settings(kM1);
        EXPECT_TRUE(settings.has_value());
        return settings.value_or(sim::MouseSettings{});
    }
    std::vector<commandline::ServedRequest> Requests() {
        std::lock_guard<std::mutex> lock(requestsMutex_);
        std::vector<commandline::ServedRequest> parsed;
        for (const std::string& body : requests_) {
            parsed.push_back(
                commandline::ServedRequest::FromJson(body).value_or(commandline::ServedRequest{}));
        }
        return parsed;
    }
    // While the window runs, its simulator writes the state file only when the mouse
    // acknowledged a write: a file holding anything else means that a client ran a
    // simulator of its own.
    bool StateFileWritten() const { return fs::exists(state) && ReadFileBytes(state) != kept_.Kept(); }

    KeptMouseState kept_{[this] { return host_->Simulator()->SaveState(); }};
    std::unique_ptr<host::SessionHost> host_;
    std::unique_ptr<platform::SingleInstance> instance_;
    std::mutex requestsMutex_;
    std::vector<std::string> requests_;
};

TEST_F(ServedCommandTest, SameWorldIsServedOnTheWindowsHost) {
    StartWindow();
    const Result r = Run({"set", "dpi", "800,1600"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "dpi: 800,1600\n");
    EXPECT_EQ(r.err, "");

    // The window's store and the window's mouse have it the moment the command returns.
    EXPECT_EQ(HostStored(config::kDpiCount), "2");
    EXPECT_EQ(HostStored(config::StageKey(0, config::kStageValue)), "800");
    EXPECT_EQ(HostStored(config::StageKey(1, config::kStageValue)), "1600");
    const sim::MouseSettings mouse = HostMouse();
    EXPECT_EQ(mouse.dpi_stage & 0x0F, 2);
    EXPECT_EQ(mouse.dpi_codes[0], commands::DpiToCode(kM1Sensor, 800));
    EXPECT_EQ(mouse.dpi_codes[2], commands::DpiToCode(kM1Sensor, 1600));
    EXPECT_FALSE(StateFileWritten());

    // Reading goes through the window too, and sees the same.
    EXPECT_EQ(Stored()[config::StageKey(1, config::kStageValue)], "1600");
    const std::vector<commandline::ServedRequest> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].world, host::World::Of(true, state).Encode());
    EXPECT_EQ(requests[0].arguments,
              (std::vector<std::string>{"--simulate=" + state, "set", "dpi", "800,1600"}));
}

// The stage count lives in two keys (dpi_count and dpi_flag) that always hold the same
// number, whichever process stores it: a window that serves the command reads nothing back
// from the mouse afterwards, so the store and the exported file must have both already.
TEST_F(ServedCommandTest, AServedStageCountSetsBothOfItsKeys) {
    StartWindow();
    const struct {
        std::vector<std::string> args;
        const char* count;
    } cases[] = {
        {{"set", "dpi", "800,1600"}, "2"},
        {{"set", config::kDpiCount, "3"}, "3"},
        {{"set", config::kDpiFlag, "4"}, "4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        const Result r = Run(c.args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(HostStored(config::kDpiCount), c.count);
        EXPECT_EQ(HostStored(config::kDpiFlag), c.count);
        ASSERT_EQ(Run({"profile", "export", "1", dir / "served.xml"}).code, 0);
        const std::string file = ReadFileBytes(dir / "served.xml");
        EXPECT_THAT(file, HasSubstr(std::string("dpi_flag=\"") + c.count + "\""));
        EXPECT_THAT(file, HasSubstr(std::string("dpi_count=\"") + c.count + "\""));
    }
    EXPECT_FALSE(StateFileWritten());
}

// Another world than the window's is refused: the client neither runs the command itself
// (which would make two owners of the window's store) nor lets the window run it on its
// own mice.
TEST_F(ServedCommandTest, OtherWorldsAreRefusedWithBothNamed) {
    StartWindow();
    ASSERT_EQ(Run({"set", "dpi", "800,1600"}).code, 0);
    const std::string other = dir / "other.json";
    struct Case {
        std::vector<std::string> args;
        host::World asked;
    };
    const Case cases[] = {
        {{"--simulate=" + other, "set", "dpi", "400"}, host::World::Of(true, other)},
        {{"--simulate", "set", "dpi", "400"}, host::World::Of(true, "")},
        {{"set", "dpi", "400"}, host::World::Of(false, "")},
    };
    const std::string windowWorld = host_->GetWorld().Describe();
    for (const Case& c : cases) {
        const std::string name = c.asked.Describe();
        const Result r = RunAsGiven(c.args);
        EXPECT_EQ(r.code, 1) << name;
        EXPECT_THAT(r.err, HasSubstr("uses " + windowWorld + ", not " + name + ";")) << r.err;
        EXPECT_EQ(r.out, "") << name;
    }
    EXPECT_EQ(Requests().size(), 1u + std::size(cases));
    EXPECT_EQ(HostStored(config::StageKey(0, config::kStageValue)), "800");
    EXPECT_EQ(HostMouse().dpi_codes[0], commands::DpiToCode(kM1Sensor, 800));
    EXPECT_FALSE(fs::exists(other));
    EXPECT_FALSE(StateFileWritten());
}

// Relative file names belong to the client: the request carries its working folder, and
// the window takes them from there whatever its own folder is. A relative state file
// names the same world as the absolute one.
TEST_F(ServedCommandTest, RelativeNamesAreTakenFromTheClientsFolder) {
    StartWindow();
    ScopedTempDir client;
    {
        ScopedWorkingFolder here(client.Path());
        const Result r = Run({"profile", "export", "1", "out.xml"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    EXPECT_TRUE(fs::is_regular_file(client / "out.xml"));
    ASSERT_EQ(Requests().size(), 1u);
    EXPECT_TRUE(fs::equivalent(Requests()[0].working_folder, client.Path()));

    // The window's side alone: the request's folder, not the process's, decides.
    ScopedTempDir elsewhere;
    commandline::ServedRequest request;
    request.arguments = {"--simulate=" + state, "profile", "export", "1", "there.xml"};
    request.working_folder = elsewhere.Path();
    request.world = host::World::Of(true, state).Encode();
    RecordingReply reply;
    {
        ScopedWorkingFolder here(client.Path());
        EXPECT_EQ(commandline::ServeCommand(request.ToJson(), *host_, reply), 0) << reply.err;
    }
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "there.xml"));
    EXPECT_FALSE(fs::exists(client / "there.xml"));

    {
        ScopedWorkingFolder here(dir.Path());
        const Result r = RunAsGiven({"--simulate=" + fs::path(state).filename().string(), "get", "dpi"});
        EXPECT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_FALSE(StateFileWritten());
}

// A command that arrives while the window still reads the mouse after its start (its
// profiles set up, the mouse's settings read back into the store) is run on what that
// read leaves behind, not on a store in the middle of it.
TEST_F(ServedCommandTest, CommandDuringTheWindowsFirstReadRunsAfterIt) {
    sim::FaultPlan slow;
    slow.latency_ms = 20;  // the first read takes a good while
    StartWindow(slow, false);
    // The window has found the mouse; the rest of its read is still to come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!host_->Session().State().device_present && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The client's side without its start-up steps (see StartWindow).
    commandline::ServedRequest request;
    request.arguments = {"--simulate=" + state, "set", "dpi", "800,1600"};
    request.world = host::World::Of(true, state).Encode();
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(commandline::HandToRunningWindow(request, out, err), std::optional<int>(0)) << err.str();
    EXPECT_EQ(out.str(), "dpi: 800,1600\n");
    EXPECT_EQ(HostStored(config::StageKey(1, config::kStageValue)), "1600");
    EXPECT_EQ(HostMouse().dpi_codes[2], commands::DpiToCode(kM1Sensor, 1600));
}

// `sim` commands drive the window's simulated mouse, and the window hears the mouse.
TEST_F(ServedCommandTest, SimPressDpiActsOnTheWindowsMouse) {
    StartWindow();
    ASSERT_EQ(Run({"set", "dpi", "400,800,1600"}).code, 0);
    ASSERT_EQ(Run({"set", "dpi-stage", "1"}).code, 0);
    ASSERT_EQ(HostMouse().dpi_stage, 0x03);

    const Result r = Run({"sim", "press-dpi"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(HostMouse().dpi_stage, 0x13);
    EXPECT_FALSE(StateFileWritten());

    // The mouse reports its new stage; the window's worker stores it (hang guard only).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (HostStored(config::kDpiIndex) != "1" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(HostStored(config::kDpiIndex), "1");
    EXPECT_EQ(Run({"get", "dpi-stage"}).out, "dpi-stage: 2\n");
}

// One served command at a time: a second client's command starts only once the first one
// is done with the store and the mouse, so neither sees half of the other.
TEST_F(ServedCommandTest, ServedCommandsRunOneAtATime) {
    StartWindow();
    ASSERT_EQ(Run({"set", "dpi", "400,800,1600"}).code, 0);
    ASSERT_EQ(Run({"set", "dpi-stage", "1"}).code, 0);
    StageAtReportRateEnd watcher([this] { return HostStored(config::kDpiIndex); });
    host_->Events().AddListener(&watcher);
    // Every report costs the mouse a while: the first command's write is still on the
    // worker when the second command arrives.
    sim::FaultPlan slow;
    slow.latency_ms = 200;
    ASSERT_TRUE(host_->Simulator()->SetFaults(kM1, sim::Connection::kCable, slow));

    Result first;
    Result second;
    std::thread clientA([&] { first = Run({"set", "report-rate", "1000Hz"}); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (host_->Session().State().running_job != session::kJobWriteReportRate &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread clientB([&] { second = Run({"set", "dpi-stage", "2"}); });
    clientA.join();
    clientB.join();
    host_->Events().RemoveListener(&watcher);
    ASSERT_TRUE(host_->Simulator()->SetFaults(kM1, sim::Connection::kCable, sim::FaultPlan{}));

    EXPECT_EQ(first.code, 0) << first.err;
    EXPECT_EQ(second.code, 0) << second.err;
    // When the first write ended, the second command had not stored its stage yet.
    EXPECT_EQ(watcher.Seen(), std::vector<std::string>{"0"});
    EXPECT_EQ(HostStored(config::kDpiIndex), "1");
    EXPECT_EQ(HostMouse().dpi_stage, 0x13);
    EXPECT_EQ(HostMouse().report_rate, 1);
}

// A mouse that stops answering under the window: the served write keeps its stored value
// and says so with exit 3, as on its own; once the mouse answers again the window serves
// the next write normally.
TEST_F(ServedCommandTest, UnacknowledgedServedWriteGivesExit3) {
    StartWindow();
    ASSERT_EQ(Run({"set", "report-rate", "125Hz"}).code, 0);
    sim::FaultPlan silent;
    silent.no_reply = true;
    ASSERT_TRUE(host_->Simulator()->SetFaults(kM1, sim::Connection::kCable, silent));

    const Result r = Run({"set", "report-rate", "1000Hz"});
    EXPECT_EQ(r.code, 3);
    EXPECT_THAT(r.err, HasSubstr("did not acknowledge"));
    EXPECT_EQ(HostStored(config::kReportRate), "1");
    EXPECT_EQ(HostMouse().report_rate, 8);

    ASSERT_TRUE(host_->Simulator()->SetFaults(kM1, sim::Connection::kCable, sim::FaultPlan{}));
    const Result again = Run({"set", "report-rate", "500Hz"});
    EXPECT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(HostMouse().report_rate, 2);
}

// `info` reads the mouse's firmware version and prints it; the online check stays the
// window's own (after its reads, or when the user asks), so its device information page
// shows no check that nobody asked for.
TEST_F(ServedCommandTest, ServedInfoReadsTheFirmwareVersionWithoutTheWindowsOnlineCheck) {
    StartWindow();
    RecordedUpdateRequests updates;
    host_->Session().SetUpdateRequests(&updates);
    const Result r = Run({"--json", "info"});
    host_->Session().SetUpdateRequests(nullptr);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.Json()["firmware_version"], host_->Session().State().firmware_text);
    EXPECT_FALSE(r.Json()["firmware_version"].get<std::string>().empty());
    EXPECT_EQ(updates.Asked(), (std::vector<std::pair<int, bool>>{}));
}

// A state file the window's simulator cannot write (its name leaves no room for the
// temporary file written beside it, for any user): the simulated mice would lose what
// served commands change at the window's end, so each says so with exit 5, as on its own,
// and the window hears it once.
TEST_F(ServedCommandTest, AStateFileTheWindowCannotWriteIsAStoreFailureOfServedCommands) {
    state = dir / std::string(250, 's');
    StartWindow();
    session::RecordingSessionEvents window;
    host_->Events().AddListener(&window);
    const std::string told = "the simulator's state could not be written to " + state;

    const Result set = Run({"set", "report-rate", "500Hz"});
    EXPECT_EQ(set.code, commandline::kExitStore) << set.err;
    EXPECT_THAT(set.err, HasSubstr(told));
    EXPECT_EQ(set.err.find(told), set.err.rfind(told)) << "told once";
    EXPECT_EQ(HostMouse().report_rate, 2) << "the window's mouse has it while the window runs";

    for (const std::vector<std::string>& args : {std::vector<std::string>{"sim", "press-dpi"},
                                                 std::vector<std::string>{"set", "report-rate", "1000Hz"}}) {
        const Result again = Run(args);
        EXPECT_EQ(again.code, commandline::kExitStore) << args[1];
        EXPECT_THAT(again.err, HasSubstr(told)) << args[1];
    }
    EXPECT_EQ(window.Matching("store-notice").size(), 1u);
    host_->Events().RemoveListener(&window);
}

// A window that holds the instance but does not take conversations (still starting):
// the client says so and opens nothing itself.
TEST_F(ServedCommandTest, WindowThatDoesNotListenIsNotBypassed) {
    host::SessionHost::PrepareProcess();
    platform::SingleInstance instance(ApplicationName());
    ASSERT_EQ(instance.Acquire(), platform::SingleInstance::Role::Primary);
    const Result r = Run({"set", "dpi", "400"});
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.err, HasSubstr("does not answer"));
    EXPECT_FALSE(StateFileWritten());
}

// Connections to the window that announce a command and never send it (or say nothing at
// all) do not make a real whiskerctl fail while they last.
TEST_F(ServedCommandTest, HalfOpenConversationsDoNotStarveACommand) {
    StartWindow();
    std::vector<int> stalled;
    for (int i = 0; i < 20; ++i) {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, instance_->SocketPath().c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        const std::string opening = i % 4 == 3 ? "" : "run 100\n";
        ASSERT_EQ(send(fd, opening.data(), opening.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(opening.size()));
        stalled.push_back(fd);
    }
    const Result r = Run({"set", "dpi", "800,1600"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(HostStored(config::StageKey(1, config::kStageValue)), "1600");
    for (const int fd : stalled) {
        close(fd);
    }
}

}  // namespace
}  // namespace whisker::test
