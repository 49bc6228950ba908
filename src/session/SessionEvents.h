#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "session/DeviceJob.h"

// What the device session tells its front ends. The session keeps everything a window
// shows of the device in one state (DeviceSession::State, a consistent copy); a change
// is announced with StateChanged and the aspects it touched, and a front end reads the
// copy again. A few happenings are not state and have events of their own: a job's
// result, progress, the DPI indicator, a refused macro, a message to show.
//
// Every call comes from the device worker (or, for a session without a worker, from the
// thread that runs the job). Arguments are values, so a GUI can re-post each call to its
// own thread as it is. The session says what happened; the words are the front end's.
namespace whisker::session {

// The parts of the state a change touched.
enum StateAspect : unsigned {
    kStateConnection = 1u << 0,   // how the mouse is reached, device present/open, current type
    kStateDeviceList = 1u << 1,   // the listed devices, their mode, online state, release
    kStateBattery = 1u << 3,      // battery of the current device (and its list entry)
    kStateProfile = 1u << 4,      // active profile and its name
    kStateKeys = 1u << 5,         // stored key assignments: the key page reads them again
    kStateMacros = 1u << 6,       // the macro page
    kStatePerformance = 1u << 7,  // stored DPI, rates, sensor and power options
    kStateLighting = 1u << 8,     // stored lighting
    kStateVersions = 1u << 9,     // the firmware version the mouse reported
    kStateSensor = 1u << 10,      // sensor, DPI range and slider scale, report-rate count
    kStateDpiStage = 1u << 11,    // current stage and stage count as the mouse reported them
};

inline constexpr unsigned kStateDevicePages = kStateKeys | kStateMacros | kStatePerformance;

// The stage a firmware transfer reports its progress under. Progress speaks the stages of
// the update flow (download, extraction, transfer, end), which the update agent reports
// through the same event and the update dialog follows; the transfer is the session's one.
inline constexpr int kProgressFirmwareTransfer = 592;

// Names of the aspects in `aspects`, comma-separated ("connection,device-list").
std::string AspectNames(unsigned aspects);

class SessionEvents {
public:
    virtual ~SessionEvents() = default;

    virtual void StateChanged(unsigned aspects) = 0;
    // Every request posted to the worker ends with exactly one result.
    virtual void JobFinished(const JobResult& result) = 0;
    // Progress of a stage of an update (kProgressFirmwareTransfer from the session; the
    // update agent's stages otherwise) and 0 to 100.
    virtual void Progress(int textId, int percent) = 0;
    // The mouse changed its DPI stage itself: show the new value on screen.
    virtual void DpiIndicator(int dpi) = 0;
    // A button's macro is longer than the mouse can hold and was not sent.
    virtual void MacroRefused(int keyIndex, int macroId, int events) = 0;
    // No mouse of the product chosen to be opened (device type) is connected: the user
    // is told.
    virtual void DeviceUnavailable(int deviceType) = 0;
    // The device went away: menus and pop-ups that belong to it close, recording stops.
    virtual void ClosePopups() = 0;
    virtual void StopMacroRecording() = 0;
    virtual void UpdatePrompt(int code) = 0;
    virtual void UpdateDialogClosed() = 0;
    // The settings store recovered from damage (a broken file kept aside, tables restored),
    // or the simulator's state file could not be written: one line for the user, told once
    // (when the database is opened, when the state file first failed). `settingsLost` when
    // tables had to be created again with default values.
    virtual void StoreNotice(const std::string& text, bool settingsLost) {
        (void)text;
        (void)settingsLost;
    }
};

// Passes every event on to the listeners added to it; front ends come and go (a command
// served for whiskerctl listens while it runs). Safe to use from any thread; a listener is
// never called after RemoveListener returned.
class SessionEventsHub : public SessionEvents {
public:
    void AddListener(SessionEvents* listener);
    void RemoveListener(SessionEvents* listener);

    void StateChanged(unsigned aspects) override;
    void JobFinished(const JobResult& result) override;
    void Progress(int textId, int percent) override;
    void DpiIndicator(int dpi) override;
    void MacroRefused(int keyIndex, int macroId, int events) override;
    void DeviceUnavailable(int deviceType) override;
    void ClosePopups() override;
    void StopMacroRecording() override;
    void UpdatePrompt(int code) override;
    void UpdateDialogClosed() override;
    void StoreNotice(const std::string& text, bool settingsLost) override;

private:
    void Each(const std::function<void(SessionEvents&)>& call);

    std::mutex mutex_;
    std::vector<SessionEvents*> listeners_;
};

// Every event as one line of text ("changed connection,view", "job 11 failed ...",
// "progress 592 40"), handed to Emit. The front ends without a window use it.
class TextSessionEvents : public SessionEvents {
public:
    void StateChanged(unsigned aspects) override;
    void JobFinished(const JobResult& result) override;
    void Progress(int textId, int percent) override;
    void DpiIndicator(int dpi) override;
    void MacroRefused(int keyIndex, int macroId, int events) override;
    void DeviceUnavailable(int deviceType) override;
    void ClosePopups() override;
    void StopMacroRecording() override;
    void UpdatePrompt(int code) override;
    void UpdateDialogClosed() override;
    void StoreNotice(const std::string& text, bool settingsLost) override;

protected:
    virtual void Emit(const std::string& line) = 0;
};

// Keeps the lines, for tests and for callers that look at them afterwards.
class RecordingSessionEvents : public TextSessionEvents {
public:
    std::vector<std::string> Lines() const;
    // Lines that start with `prefix`.
    std::vector<std::string> Matching(const std::string& prefix) const;
    bool Contains(const std::string& line) const;
    void Clear();
    // Waits until a line equal to `line` has arrived; false when `timeoutMs` passed first.
    bool WaitFor(const std::string& line, int timeoutMs);
    // The aspects of every StateChanged since the last Clear, together.
    unsigned ChangedAspects() const;

    void StateChanged(unsigned aspects) override;

protected:
    void Emit(const std::string& line) override;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
    unsigned changed_ = 0;
};

// Writes each line to a stream.
class PrintingSessionEvents : public TextSessionEvents {
public:
    explicit PrintingSessionEvents(std::ostream& out) : out_(out) {}

protected:
    void Emit(const std::string& line) override;

private:
    std::mutex mutex_;
    std::ostream& out_;
};

}  // namespace whisker::session
