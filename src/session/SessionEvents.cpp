#include "session/SessionEvents.h"

#include <algorithm>
#include <chrono>
#include <sstream>

namespace whisker::session {

namespace {

template <typename... Args>
std::string Line(const char* name, const Args&... args) {
    std::ostringstream out;
    out << name;
    ((out << ' ' << args), ...);
    return out.str();
}

}  // namespace

void TextSessionEvents::DeviceStateTitle(int textId) {
    Emit(Line("title", textId));
}
void TextSessionEvents::DeviceListAllOffline() {
    Emit(Line("list-all-offline"));
}
void TextSessionEvents::DeviceListState(int deviceType, int mode, int online) {
    Emit(Line("list-state", deviceType, mode, online));
}
void TextSessionEvents::DeviceListVersion(int deviceType, uint32_t release) {
    Emit(Line("list-version", deviceType, release));
}
void TextSessionEvents::DeviceListSelect(int deviceType) {
    Emit(Line("list-select", deviceType));
}
void TextSessionEvents::DeviceListBattery(int deviceType, int status, int level) {
    Emit(Line("list-battery", deviceType, status, level));
}
void TextSessionEvents::BatteryShown(int level, int status) {
    Emit(Line("battery", level, status));
}
void TextSessionEvents::ShowHomeScreen(bool withDeviceList) {
    Emit(Line("home", withDeviceList ? 1 : 0));
}
void TextSessionEvents::ShowDevicePages(int tabIndex) {
    Emit(Line("device-pages", tabIndex));
}
void TextSessionEvents::ClosePopups() {
    Emit(Line("close-popups"));
}
void TextSessionEvents::ProfileNameShown(const std::string& name) {
    Emit(Line("profile-name", name));
}
void TextSessionEvents::DeviceMessage(int titleTextId, int messageTextId) {
    Emit(Line("message", titleTextId, messageTextId));
}
void TextSessionEvents::RefreshPages(unsigned pages) {
    Emit(Line("refresh", pages));
}
void TextSessionEvents::DpiSliderRange(const std::string& stepText, const std::string& maxText,
                                       int maxPosition, int scale) {
    Emit(Line("dpi-slider", stepText, maxText, maxPosition, scale));
}
void TextSessionEvents::DpiCountShown(int count) {
    Emit(Line("dpi-count", count));
}
void TextSessionEvents::DpiStageShown(int index, int dpi) {
    Emit(Line("dpi-stage", index, dpi));
}
void TextSessionEvents::DpiIndicator(int dpi) {
    Emit(Line("dpi-indicator", dpi));
}
void TextSessionEvents::StopMacroRecording() {
    Emit(Line("stop-recording"));
}
void TextSessionEvents::MacroRefused(int keyIndex, int macroId, int events) {
    Emit(Line("macro-refused", keyIndex, macroId, events));
}
void TextSessionEvents::VersionLine(const std::string& line) {
    Emit(Line("version-line", line));
}
void TextSessionEvents::UpdateButtonCaption(int textId) {
    Emit(Line("update-button", textId));
}
void TextSessionEvents::FirmwareProgress(int textId, int percent) {
    Emit(Line("firmware-progress", textId, percent));
}
void TextSessionEvents::UpdatePrompt(int code) {
    Emit(Line("update-prompt", code));
}
void TextSessionEvents::UpdateDialogClosed() {
    Emit(Line("update-dialog-closed"));
}

std::vector<std::string> RecordingSessionEvents::Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

std::vector<std::string> RecordingSessionEvents::Matching(const std::string& prefix) const {
    std::vector<std::string> out;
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
}

bool RecordingSessionEvents::WaitFor(const std::string& line, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
}

void RecordingSessionEvents::Emit(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(line);
    arrived_.notify_all();
}

void PrintingSessionEvents::Emit(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

}  // namespace whisker::session
