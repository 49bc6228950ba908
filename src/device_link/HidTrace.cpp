/*
 * Offers an optional trace of HID traffic that wraps a transport without changing how it behaves.
 * WithHidTrace opens one append-mode file and wraps the transport. Each device the wrapper opens
 * is wrapped in turn, and every wrapped device shares that one HidTraceFile through a shared_ptr,
 * so the file is closed only when the wrapper and the last traced device are both gone.
 * Enumeration, descriptors and access checks pass straight through. HidTracePath chooses the file
 * from the command line first, then from the environment.
 */
#include "device_link/HidTrace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace whisker::link {

// Each byte adds a space and two digits, high nibble first: 0x3A becomes " 3A". The reserve covers
// the prefix, the path and three characters per byte.
std::string HidTraceLine(char direction, const std::string& path, const uint8_t* bytes, size_t count) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string line;
    line.reserve(path.size() + 3 + 3 * count);
    line.push_back(direction);
    line.push_back(' ');
    line += path;
    for (size_t i = 0; i < count; ++i) {
        line.push_back(' ');
        line.push_back(kHex[bytes[i] >> 4]);
        line.push_back(kHex[bytes[i] & 0x0F]);
    }
    return line;
}

// The open file, shared by every handle; lines of different threads never interleave.
class HidTraceFile {
public:
    explicit HidTraceFile(std::FILE* file) : file_(file) {}
    ~HidTraceFile() { std::fclose(file_); }
    HidTraceFile(const HidTraceFile&) = delete;
    HidTraceFile& operator=(const HidTraceFile&) = delete;

    // The line is built before the lock is taken, so only the write and the flush are serialised.
    // Flushing after every line keeps the file complete if the process ends abruptly.
    void Append(char direction, const std::string& path, const uint8_t* bytes, size_t count) {
        const std::string line = HidTraceLine(direction, path, bytes, count) + "\n";
        std::lock_guard<std::mutex> lock(mutex_);
        std::fwrite(line.data(), 1, line.size(), file_);
        std::fflush(file_);
    }

private:
    std::mutex mutex_;
    std::FILE* file_;
};

namespace {

class TracedDevice : public HidDevice {
public:
    TracedDevice(std::unique_ptr<HidDevice> inner, std::string path, std::shared_ptr<HidTraceFile> file)
        : inner_(std::move(inner)), path_(std::move(path)), file_(std::move(file)) {}

    // The write is logged before it is forwarded, so a write that then fails still shows in the
    // trace.
    int Write(const uint8_t* data, size_t length) override {
        if (data != nullptr) {
            file_->Append('W', path_, data, length);
        }
        return inner_->Write(data, length);
    }

    int Read(uint8_t* buffer, size_t length, int timeoutMs) override {
        return TraceRead(buffer, inner_->Read(buffer, length, timeoutMs));
    }

    // Forwarded, so that the inner device's own wait (without periodic wake-ups) is used.
    int ReadUntil(uint8_t* buffer, size_t length, WakeSignal& wake) override {
        return TraceRead(buffer, inner_->ReadUntil(buffer, length, wake));
    }

private:
    // Only positive counts are logged. A timeout or a wake-up (0) and a failure (-1) leave no
    // line.
    int TraceRead(const uint8_t* buffer, int got) {
        if (got > 0) {
            file_->Append('R', path_, buffer, static_cast<size_t>(got));
        }
        return got;
    }

    std::unique_ptr<HidDevice> inner_;
    std::string path_;
    std::shared_ptr<HidTraceFile> file_;
};

class TracedTransport : public HidTransport {
public:
    TracedTransport(std::shared_ptr<HidTransport> inner, std::shared_ptr<HidTraceFile> file)
        : inner_(std::move(inner)), file_(std::move(file)) {}

    std::vector<HidDeviceInfo> Enumerate() override { return inner_->Enumerate(); }
    // A failed open passes through as nullptr, and nothing is wrapped.
    std::unique_ptr<HidDevice> Open(const std::string& path) override {
        std::unique_ptr<HidDevice> device = inner_->Open(path);
        if (!device) {
            return nullptr;
        }
        return std::make_unique<TracedDevice>(std::move(device), path, file_);
    }
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return inner_->ReportDescriptor(path);
    }
    bool AccessDenied(const std::string& path) const override { return inner_->AccessDenied(path); }

private:
    std::shared_ptr<HidTransport> inner_;
    std::shared_ptr<HidTraceFile> file_;
};

}  // namespace

std::shared_ptr<HidTransport> WithHidTrace(std::shared_ptr<HidTransport> inner, const std::string& file) {
    // An empty name turns tracing off. "a" keeps earlier traces, and glibc's "e" sets
    // close-on-exec.
    std::FILE* f = file.empty() ? nullptr : std::fopen(file.c_str(), "ae");
    if (f == nullptr) {
        return inner;
    }
    return std::make_shared<TracedTransport>(std::move(inner), std::make_shared<HidTraceFile>(f));
}

std::optional<std::string> HidTracePath(const std::vector<std::string>& arguments) {
    static const std::string kSwitch = "--trace-hid";
    for (size_t i = 0; i < arguments.size(); ++i) {
        // The first argument that names a file wins. "--trace-hid" as the last argument, or
        // followed by an empty one, is skipped, and so is a bare "--trace-hid=". For example,
        // "--trace-hid=trace.txt" gives "trace.txt".
        if (arguments[i] == kSwitch && i + 1 < arguments.size() && !arguments[i + 1].empty()) {
            return arguments[i + 1];
        }
        if (arguments[i].rfind(kSwitch + "=", 0) == 0 && arguments[i].size() > kSwitch.size() + 1) {
            return arguments[i].substr(kSwitch.size() + 1);
        }
    }
    // The environment is consulted only when no argument named a file, and an empty value counts
    // as unset.
    const char* env = std::getenv("WHISKER_TRACE_HID");
    if (env != nullptr && *env != 0) {
        return std::string(env);
    }
    return std::nullopt;
}

}  // namespace whisker::link
