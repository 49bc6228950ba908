// Feeds arbitrary bytes to the per-user registry as the content of its file (users may
// edit it by hand). Every key and value the text seems to hold is read, then the registry
// writes the file anew with one more value: what it read must read the same from the
// rewritten file, and the new value (any bytes) must read back unchanged.
//
// Input: the file's content, then optionally "\n\x01" and the text of the new value.

#include "platform/Registry.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using whisker::platform::Registry;

namespace {

void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// A memory-backed folder where there is one: every write is flushed to the disk.
const std::string& FilePath() {
    static const std::string path = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/whisker-fuzz-registry-XXXXXX";
        Require(mkdtemp(pattern.data()) != nullptr);
        return pattern + "/registry.ini";
    }();
    return path;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Require(f != nullptr);
    Require(bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    Require(std::fclose(f) == 0);
}

int Hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Only to find names worth asking for; whether they exist is the registry's answer.
std::string Plain(std::string text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            plain += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

std::vector<std::pair<std::string, std::string>> NamesIn(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> names = {{"SOFTWARE\\Whisker", "DeviceType"}};
    std::string key;
    std::size_t start = 0;
    while (start < text.size() && names.size() < 32) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string trimmed = Plain(line);
        if (trimmed.size() >= 2 && trimmed.front() == '[') {
            key = Plain(line).substr(1);
            const std::size_t close = line.rfind(']');
            const std::size_t open = line.find('[');
            if (close != std::string::npos && open != std::string::npos && close > open) {
                key = Plain(line.substr(open + 1, close - open - 1));
            }
            names.emplace_back(key, "");
        } else if (const std::size_t equals = line.find('='); equals != std::string::npos) {
            names.emplace_back(key, Plain(line.substr(0, equals)));
        }
    }
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::size_t split = bytes.find("\n\x01");
    const std::string content = bytes.substr(0, split);
    const std::string text = split == std::string::npos ? "value" : bytes.substr(split + 2);

    const std::string& path = FilePath();
    WriteFile(path, content);
    Registry registry(path);

    struct Seen {
        std::string key;
        std::string name;
        bool exists;
        std::optional<std::string> value;
    };
    std::vector<Seen> seen;
    std::string writable;
    for (auto& [key, name] : NamesIn(content)) {
        const bool exists = registry.KeyExists(key);
        std::optional<std::string> value = registry.QueryValue(key, name);
        Require(!value || exists);
        if (exists && writable.empty()) {
            writable = key;
        }
        seen.push_back(Seen{key, name, exists, std::move(value)});
    }
    if (writable.empty()) {
        // Not below any key of the file, whose existence would then change.
        writable = "\x01fuzz";
        Require(registry.OpenKey(writable, true) == Registry::OpenStatus::Opened);
    }

    // A name no line of the file can hold, so that nothing read is replaced.
    const std::string probe = "\x01probe";
    Require(registry.SetValue(writable, probe, text));
    Require(registry.QueryValue(writable, probe) == text);
    for (const Seen& s : seen) {
        Require(registry.KeyExists(s.key) == s.exists);
        if (s.name != probe) {
            Require(registry.QueryValue(s.key, s.name) == s.value);
        }
    }
    Require(registry.DeleteValue(writable, probe));
    Require(!registry.QueryValue(writable, probe));
    return 0;
}
