#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// What the device session tells its front end. The calls come from the device worker
// thread, except those of OpenSelectedDevice and SwitchProfile, which come from their
// caller's thread; a GUI re-posts each one to its own thread, the command line prints them.
// Texts are language text ids unless a parameter says otherwise.
namespace whisker::session {

// Pages whose controls are read again from the store.
enum PageMask : unsigned {
    kPageKeys = 1u << 0,
    kPageMacro = 1u << 1,
    kPagePerformance = 1u << 2,
    kPageLighting = 1u << 3,
    kPageVersionLines = 1u << 4,
};

class SessionEvents {
public:
    virtual ~SessionEvents() = default;

    // --- the frame: device state and device list ---
    virtual void DeviceStateTitle(int textId) = 0;
    virtual void DeviceListAllOffline() = 0;
    virtual void DeviceListState(int deviceType, int mode, int online) = 0;
    virtual void DeviceListVersion(int deviceType, uint32_t release) = 0;
    virtual void DeviceListSelect(int deviceType) = 0;
    virtual void DeviceListBattery(int deviceType, int status, int level) = 0;
    virtual void BatteryShown(int level, int status) = 0;
    // The home screen (tab item 0), with the device list when `withDeviceList`.
    virtual void ShowHomeScreen(bool withDeviceList) = 0;
    // The tab strip and device pages with the tab item `tabIndex` selected.
    virtual void ShowDevicePages(int tabIndex) = 0;
    virtual void ClosePopups() = 0;
    virtual void ProfileNameShown(const std::string& name) = 0;
    // A message box: no device of the chosen type can be opened.
    virtual void DeviceMessage(int titleTextId, int messageTextId) = 0;

    // --- pages ---
    virtual void RefreshPages(unsigned pages) = 0;
    virtual void DpiSliderRange(const std::string& stepText, const std::string& maxText, int maxPosition,
                                int scale) = 0;
    virtual void DpiCountShown(int count) = 0;
    virtual void DpiStageShown(int index, int dpi) = 0;
    virtual void DpiIndicator(int dpi) = 0;
    virtual void StopMacroRecording() = 0;
    // A button's macro is longer than the mouse can hold and was not sent.
    virtual void MacroRefused(int keyIndex, int macroId, int events) = 0;

    // --- versions and updates ---
    virtual void VersionLine(const std::string& line) = 0;
    virtual void UpdateButtonCaption(int textId) = 0;
    virtual void FirmwareProgress(int textId, int percent) = 0;
    virtual void UpdatePrompt(int code) = 0;
    virtual void UpdateDialogClosed() = 0;
};

// Every event as one line of text ("title 52", "list-state 1001 1 1", ...), handed to
// Emit. The two front ends without a window use it.
class TextSessionEvents : public SessionEvents {
public:
    void DeviceStateTitle(int textId) override;
    void DeviceListAllOffline() override;
    void DeviceListState(int deviceType, int mode, int online) override;
    void DeviceListVersion(int deviceType, uint32_t release) override;
    void DeviceListSelect(int deviceType) override;
    void DeviceListBattery(int deviceType, int status, int level) override;
    void BatteryShown(int level, int status) override;
    void ShowHomeScreen(bool withDeviceList) override;
    void ShowDevicePages(int tabIndex) override;
    void ClosePopups() override;
    void ProfileNameShown(const std::string& name) override;
    void DeviceMessage(int titleTextId, int messageTextId) override;
    void RefreshPages(unsigned pages) override;
    void DpiSliderRange(const std::string& stepText, const std::string& maxText, int maxPosition,
                        int scale) override;
    void DpiCountShown(int count) override;
    void DpiStageShown(int index, int dpi) override;
    void DpiIndicator(int dpi) override;
    void StopMacroRecording() override;
    void MacroRefused(int keyIndex, int macroId, int events) override;
    void VersionLine(const std::string& line) override;
    void UpdateButtonCaption(int textId) override;
    void FirmwareProgress(int textId, int percent) override;
    void UpdatePrompt(int code) override;
    void UpdateDialogClosed() override;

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

protected:
    void Emit(const std::string& line) override;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> lines_;
};

// Writes each line to a stream (the command line's standard output).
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
