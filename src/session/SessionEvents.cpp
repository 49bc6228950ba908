/*
 * Fans session events out to listeners and turns them into text lines. SessionEventsHub forwards
 * each call to every listener it holds, one at a time under its mutex. TextSessionEvents formats
 * each event as one space-separated line and hands it to Emit. RecordingSessionEvents keeps those
 * lines and wakes WaitFor, and PrintingSessionEvents writes them to a stream.
 */
#include "session/SessionEvents.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace whisker::session {

namespace {

// Joins the name and each argument with single spaces through a fold expression: Line("progress",
// 592, 40) gives "progress 592 40", and with no arguments only the name is returned.
template <typename... Args>
std::string Line(const char* name, const Args&... args) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    return out.str();
}

// Bits missing from this table, such as 1u << 2, never appear in AspectNames' output.
constexpr std::pair<unsigned, const char*> kAspectNames[] = {
    {kStateConnection, "connection"},
    {kStateDeviceList, "device-list"},
    {kStateBattery, "battery"},
    {kStateProfile, "profile"},
    {kStateKeys, "keys"},
    {kStateMacros, "macros"},
    {kStatePerformance, "performance"},
    {kStateLighting, "lighting"},
    {kStateVersions, "versions"},
    {kStateSensor, "sensor"},
    {kStateDpiStage, "dpi-stage"},
};

}  // namespace

// Names come out in table order: kStateConnection | kStateBattery (0b1001) gives
// "connection,battery", and 0 gives an empty string.
std::string AspectNames(unsigned aspects) {
    std::string names;
    for (const auto& [bit, name] : kAspectNames) {
        if ((aspects & bit) != 0) {
            names += (names.empty() ? "" : ",") + std::string(name);
        }
    }
    return names;
}

// --- SessionEventsHub ---

void SessionEventsHub::AddListener(SessionEvents* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null and duplicate pointers are ignored, so a listener added twice still gets one call per
    // event and one RemoveListener drops it.
    if (listener != nullptr &&
        std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
        listeners_.push_back(listener);
    }
}

void SessionEventsHub::RemoveListener(SessionEvents* listener) {
    // Waits for a call in progress: the lock is held while listeners are called.
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

// The lock is held across every call, so events from different threads reach the listeners one at
// a time. A listener must not call back into this hub from inside a call, because std::mutex is
// not recursive.
void SessionEventsHub::Each(const std::function<void(SessionEvents&)>& call) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (SessionEvents* l : listeners_) {
        call(*l);
    }
}

void SessionEventsHub::StateChanged(unsigned aspects) {
    // Capturing by reference is enough because Each calls the lambda before returning.
    Each([&](SessionEvents& l) { l.StateChanged(aspects); });
}
void SessionEventsHub::JobFinished(const JobResult& result) {
    Each([&](SessionEvents& l) { l.JobFinished(result); });
}
void SessionEventsHub::Progress(int textId, int percent) {
    Each([&](SessionEvents& l) { l.Progress(textId, percent); });
}
void SessionEventsHub::DpiIndicator(int dpi) {
    Each([&](SessionEvents& l) { l.DpiIndicator(dpi); });
}
void SessionEventsHub::MacroRefused(int keyIndex, int macroId, int events) {
    Each([&](SessionEvents& l) { l.MacroRefused(keyIndex, macroId, events); });
}
void SessionEventsHub::DeviceUnavailable(int deviceType) {
    Each([&](SessionEvents& l) { l.DeviceUnavailable(deviceType); });
}
void SessionEventsHub::ClosePopups() {
    Each([&](SessionEvents& l) { l.ClosePopups(); });
}
void SessionEventsHub::StopMacroRecording() {
    Each([&](SessionEvents& l) { l.StopMacroRecording(); });
}
void SessionEventsHub::UpdatePrompt(int code) {
    Each([&](SessionEvents& l) { l.UpdatePrompt(code); });
}
void SessionEventsHub::UpdateDialogClosed() {
    Each([&](SessionEvents& l) { l.UpdateDialogClosed(); });
}
void SessionEventsHub::StoreNotice(const std::string& text, bool settingsLost) {
    Each([&](SessionEvents& l) { l.StoreNotice(text, settingsLost); });
}

// --- TextSessionEvents ---

void TextSessionEvents::StateChanged(unsigned aspects) {
    // With no named bits, the argument is empty and the line is "changed " with a trailing space.
    Emit(Line("changed", AspectNames(aspects)));
}
void TextSessionEvents::JobFinished(const JobResult& result) {
    if (result.Succeeded()) {
        // The job is printed as its integer value.
        Emit(Line("job", static_cast<int>(result.job), "done"));
    } else {
        Emit(Line("job", static_cast<int>(result.job), "failed", result.Describe()));
    }
}
void TextSessionEvents::Progress(int textId, int percent) {
    Emit(Line("progress", textId, percent));
}
void TextSessionEvents::DpiIndicator(int dpi) {
    Emit(Line("dpi-indicator", dpi));
}
void TextSessionEvents::MacroRefused(int keyIndex, int macroId, int events) {
    Emit(Line("macro-refused", keyIndex, macroId, events));
}
void TextSessionEvents::DeviceUnavailable(int deviceType) {
    Emit(Line("unavailable", deviceType));
}
void TextSessionEvents::ClosePopups() {
    Emit(Line("close-popups"));
}
void TextSessionEvents::StopMacroRecording() {
    Emit(Line("stop-recording"));
}
void TextSessionEvents::UpdatePrompt(int code) {
    Emit(Line("update-prompt", code));
}
void TextSessionEvents::UpdateDialogClosed() {
    Emit(Line("update-dialog-closed"));
}
void TextSessionEvents::StoreNotice(const std::string& text, bool settingsLost) {
    // The text goes last, so spaces inside it do not shift the other fields, e.g. "store-notice
    // recovered <text>".
    Emit(Line("store-notice", settingsLost ? "settings-lost" : "recovered", text));
}

// --- RecordingSessionEvents ---

std::vector<std::string> RecordingSessionEvents::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingSessionEvents::Matching(const std::string& prefix) const {
    std::vector<std::string> out;
    // Lines() returns a copy taken under the lock, so the filtering runs without holding it. An
    // empty prefix matches every line.
    for (const std::string& l : Lines()) {
        if (l.compare(0, prefix.size(), prefix) == 0) {
            out.push_back(l);
        }
    }
    return out;
}

bool RecordingSessionEvents::Contains(const std::string& line) const {
    const std::vector<std::string> lines = Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

void RecordingSessionEvents::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
    changed_ = 0;
}

bool RecordingSessionEvents::WaitFor(const std::string& line, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The predicate is checked before waiting, so a line that arrived before this call returns
    // true at once. Lines removed by Clear no longer count.
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

unsigned RecordingSessionEvents::ChangedAspects() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changed_;
}

void RecordingSessionEvents::StateChanged(unsigned aspects) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        changed_ |= aspects;
    }
    TextSessionEvents::StateChanged(aspects);
}

void RecordingSessionEvents::Emit(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    // Each new line wakes every WaitFor, and each one rechecks its own line.
    arrived_.notify_all();
}

void PrintingSessionEvents::Emit(const std::string& line) {
    // The lock keeps lines from different threads from interleaving on the stream, and the flush
    // makes each line visible as it is written.
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

}  // namespace whisker::session
