#include "commandline/ServedCommand.h"

#include <mutex>
#include <nlohmann/json.hpp>
#include <streambuf>

#include "app/AppIdentity.h"
#include "app/Language.h"
#include "commandline/CliContext.h"
#include "commandline/Whiskerctl.h"
#include "host/SessionHost.h"
#include "platform/SingleInstance.h"

namespace whisker::commandline {

namespace {

// An output stream of a served command: what the command prints goes to the client as it
// is flushed (every line, every progress bar update).
class ReplyBuffer : public std::streambuf {
public:
    ReplyBuffer(platform::ReplySink& sink, platform::OutputStream stream) : sink_(sink), stream_(stream) {}
    ~ReplyBuffer() override { Flush(); }
    ReplyBuffer(const ReplyBuffer&) = delete;
    ReplyBuffer& operator=(const ReplyBuffer&) = delete;

protected:
    int_type overflow(int_type ch) override {
        if (ch != traits_type::eof()) {
            pending_.push_back(static_cast<char>(ch));
            if (ch == '\n' || pending_.size() >= 4096) {
                Flush();
            }
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        pending_.append(text, static_cast<size_t>(count));
        if (pending_.find('\n') != std::string::npos || pending_.size() >= 4096) {
            Flush();
        }
        return count;
    }
    int sync() override {
        Flush();
        return 0;
    }

private:
    void Flush() {
        if (!pending_.empty()) {
            (void)sink_.Write(stream_, pending_);  // a client that went away just misses it
            pending_.clear();
        }
    }

    platform::ReplySink& sink_;
    platform::OutputStream stream_;
    std::string pending_;
};

// One served command at a time: each is a whole read-modify-write of the store and the
// mouse, as it is when whiskerctl runs on its own.
std::mutex& ServedCommandMutex() {
    static std::mutex m;
    return m;
}

}  // namespace

std::string ServedRequest::ToJson() const {
    return nlohmann::json{{"arguments", arguments},
                          {"working_folder", working_folder},
                          {"world", world},
                          {"terminal", terminal}}
        .dump();
}

std::optional<ServedRequest> ServedRequest::FromJson(const std::string& body) {
    const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
    if (!j.is_object() || !j.contains("arguments") || !j["arguments"].is_array() || !j.contains("world") ||
        !j["world"].is_string()) {
        return std::nullopt;
    }
    ServedRequest r;
    for (const nlohmann::json& a : j["arguments"]) {
        if (!a.is_string()) {
            return std::nullopt;
        }
        r.arguments.push_back(a.get<std::string>());
    }
    r.world = j["world"].get<std::string>();
    if (j.contains("working_folder") && j["working_folder"].is_string()) {
        r.working_folder = j["working_folder"].get<std::string>();
    }
    r.terminal = j.contains("terminal") && j["terminal"].is_boolean() && j["terminal"].get<bool>();
    return r;
}

std::optional<int> HandToRunningWindow(const ServedRequest& request, std::ostream& out, std::ostream& err) {
    platform::SingleInstance instance(ApplicationName());
    if (!instance.PrimaryRunning()) {
        return std::nullopt;
    }
    const platform::ConversationResult result =
        instance.Converse(request.ToJson(), [&](platform::OutputStream stream, std::string_view text) {
            std::ostream& to = stream == platform::OutputStream::Out ? out : err;
            to.write(text.data(), static_cast<std::streamsize>(text.size()));
            to.flush();
        });
    switch (result.end) {
        case platform::ConversationEnd::Finished:
            return result.exitCode;
        case platform::ConversationEnd::Unreachable:
            // Running the command here would make two owners of one mouse.
            err << "whiskerctl: a Whisker window is running but does not answer; wait until it has started, "
                   "or close it and try again\n";
            return kExitUsage;
        case platform::ConversationEnd::Refused:
            err << "whiskerctl: the running Whisker window did not take the request (it may be closing); "
                   "try again in a moment\n";
            return kExitUsage;
        case platform::ConversationEnd::Broken:
            err << "whiskerctl: the running Whisker window stopped answering; the command may have been "
                   "carried out in part. Check with 'whiskerctl get'\n";
            return kExitNotAcknowledged;
    }
    return std::nullopt;
}

int ServeCommand(const std::string& body, host::SessionHost& host, platform::ReplySink& reply) {
    ReplyBuffer outBuffer(reply, platform::OutputStream::Out);
    ReplyBuffer errBuffer(reply, platform::OutputStream::Err);
    std::ostream out(&outBuffer);
    std::ostream err(&errBuffer);
    const std::optional<ServedRequest> request = ServedRequest::FromJson(body);
    if (!request) {
        err << "whiskerctl: the Whisker window could not read the request\n" << std::flush;
        return kExitUsage;
    }
    const std::optional<host::World> world = host::World::Decode(request->world);
    if (!world || !(*world == host.GetWorld())) {
        err << "whiskerctl: the running Whisker window uses " << host.GetWorld().Describe() << ", not "
            << (world ? world->Describe() : std::string("what was asked"))
            << "; run the command for the same mice, or close the window first\n"
            << std::flush;
        return kExitUsage;
    }
    std::lock_guard<std::mutex> lock(ServedCommandMutex());
    // The window may still be reading the mouse (its first read after the start, a re-read
    // after a plug event): the command starts from what that read leaves in the store.
    (void)host.Session().WaitIdle(30000);
    // The window's language is not the command line's: scripts read the same words
    // whether the window serves the command or not.
    const ScopedThreadLanguage english(kLcidEnglish);
    const int code =
        RunWhiskerctlOn(host, request->arguments, request->working_folder, out, err, request->terminal);
    out.flush();
    err.flush();
    return code;
}

}  // namespace whisker::commandline
