#include "platform/Registry.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string_view>
#include <vector>

#include "platform/Folders.h"
#include "platform/Utf8.h"

namespace whisker::platform {

namespace {

// The file is meant to stay readable and hand-editable: a key path is a section
// "[SOFTWARE\Whisker]", a value is a line "name=text". Characters that would break that
// layout are written as %HH: '%' itself, control characters (line breaks above all),
// blanks at either end (the reader trims blanks), and in key paths and value names also
// the characters that delimit sections, names and comments.
struct Value {
    std::string name;
    std::string text;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

using Store = std::vector<Key>;

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kNameDelimiters = "=[];#";
constexpr const char* kFileHeader = "; Whisker per-user settings. Characters written as %HH are escaped.\n";

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool NeedsEscape(std::string_view text, std::size_t index, bool isName) {
    const char c = text[index];
    const auto byte = static_cast<unsigned char>(c);
    const bool atEdge = index == 0 || index + 1 == text.size();
    return IsControlByte(byte) || c == '%' || (atEdge && c == ' ') ||
           (isName && kNameDelimiters.find(c) != std::string_view::npos);
}

std::string Escape(std::string_view text, bool isName) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (NeedsEscape(text, i, isName)) {
            const auto byte = static_cast<unsigned char>(text[i]);
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0F];
        } else {
            escaped += text[i];
        }
    }
    return escaped;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = LowerAscii(c);
    return (lower >= 'a' && lower <= 'f') ? lower - 'a' + 10 : -1;
}

// A '%' that does not start a valid escape is kept as it is (a hand-edited file).
std::string Unescape(std::string_view text) {
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                plain += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        plain += text[i];
    }
    return plain;
}

Key* FindKey(Store& store, std::string_view path) {
    for (Key& key : store) {
        if (EqualsIgnoringCase(key.path, path)) {
            return &key;
        }
    }
    return nullptr;
}

// A key also exists when only keys below it are stored: "SOFTWARE" exists as soon as
// "SOFTWARE\Whisker" does.
bool KeyExistsIn(const Store& store, std::string_view path) {
    if (path.empty()) {
        return false;
    }
    for (const Key& key : store) {
        const std::string_view stored = key.path;
        if (EqualsIgnoringCase(stored, path) || (stored.size() > path.size() && stored[path.size()] == '\\' &&
                                                 EqualsIgnoringCase(stored.substr(0, path.size()), path))) {
            return true;
        }
    }
    return false;
}

Value* FindValue(Key& key, std::string_view name) {
    for (Value& value : key.values) {
        if (EqualsIgnoringCase(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

constexpr std::size_t kNoKey = static_cast<std::size_t>(-1);

// Repeated sections are merged and a repeated value name keeps its first text, so a
// hand-edited file still reads one way. `current` indexes the section being read.
void ParseLine(std::string_view line, Store& store, std::size_t& current) {
    line = Trim(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') {
        return;
    }
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        const std::string path = Unescape(line.substr(1, line.size() - 2));
        const Key* existing = FindKey(store, path);
        if (existing != nullptr) {
            current = static_cast<std::size_t>(existing - store.data());
        } else if (path.empty()) {
            current = kNoKey;
        } else {
            store.push_back(Key{path, {}});
            current = store.size() - 1;
        }
        return;
    }
    const std::size_t equals = line.find('=');
    if (current == kNoKey || equals == std::string_view::npos) {
        return;
    }
    Key& key = store[current];
    std::string name = Unescape(Trim(line.substr(0, equals)));
    if (!name.empty() && FindValue(key, name) == nullptr) {
        key.values.push_back(Value{std::move(name), Unescape(Trim(line.substr(equals + 1)))});
    }
}

Store Parse(std::string_view content) {
    Store store;
    std::size_t current = kNoKey;
    while (!content.empty()) {
        const std::size_t end = content.find('\n');
        std::string_view line = content.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        ParseLine(line, store, current);
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    }
    return store;
}

std::string Serialize(const Store& store) {
    std::string content = kFileHeader;
    for (const Key& key : store) {
        content += "\n[" + Escape(key.path, true) + "]\n";
        for (const Value& value : key.values) {
            content += Escape(value.name, true) + "=" + Escape(value.text, false) + "\n";
        }
    }
    return content;
}

// The stored keys: none when the file does not exist yet, nothing at all when it exists
// but cannot be read. Such a file is never written over: what it holds is not known.
std::optional<Store> Load(const std::string& filePath) {
    const BoundedFile file = ReadBoundedFile(filePath, Registry::kMaxFileBytes);
    if (file.refusal == FileRefusal::kMissing) {
        return Store();
    }
    if (file.refusal != FileRefusal::kNone) {
        return std::nullopt;
    }
    return Parse(file.bytes);
}

// For lookups: a file that cannot be read holds no keys.
Store LoadForReading(const std::string& filePath) {
    return Load(filePath).value_or(Store());
}

void CreateParentFolder(const std::string& filePath) {
    const std::size_t slash = filePath.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        CreateFolderTree(filePath.substr(0, slash));
    }
}

// A file that would be too large to read back is not written.
bool Save(const std::string& filePath, const Store& store) {
    const std::string content = Serialize(store);
    if (content.size() > Registry::kMaxFileBytes) {
        return false;
    }
    CreateParentFolder(filePath);
    return WriteFileAtomically(filePath, content);
}

// Every write reads the file, changes it and replaces it. Holding this lock across the
// three steps keeps two processes (the GUI and whiskerctl, say) from losing each
// other's changes. When the lock file cannot be made the write goes ahead unguarded.
class WriteLock {
public:
    explicit WriteLock(const std::string& filePath) {
        CreateParentFolder(filePath);
        fd_ = open((filePath + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~WriteLock() {
        if (fd_ >= 0) {
            close(fd_);  // releases the lock
        }
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

private:
    int fd_ = -1;
};

// The key to write into: the stored section, or a new one for a key that exists only
// through keys below it. Null when the key does not exist at all.
Key* KeyForWriting(Store& store, const std::string& path) {
    if (Key* key = FindKey(store, path)) {
        return key;
    }
    if (!KeyExistsIn(store, path)) {
        return nullptr;
    }
    store.push_back(Key{path, {}});
    return &store.back();
}

}  // namespace

Registry::Registry(std::string filePath) : filePath_(std::move(filePath)) {}

std::string Registry::Problem() const {
    // Read, not only looked at: a file its owner may not read passes every other check.
    const FileRefusal refusal = ReadBoundedFile(filePath_, kMaxFileBytes).refusal;
    if (refusal == FileRefusal::kNone || refusal == FileRefusal::kMissing) {
        return {};
    }
    return "the preferences file " + DescribeRefusal(refusal, filePath_, kMaxFileBytes);
}

Registry Registry::ForApplication(const std::string& applicationName) {
    return Registry(UserConfigHome() + SafeFileName(applicationName) + "/registry.ini");
}

Registry::OpenStatus Registry::OpenKey(const std::string& keyPath, bool create) {
    if (keyPath.empty()) {
        return OpenStatus::Failed;
    }
    std::optional<Store> store = Load(filePath_);
    if (!store) {
        return OpenStatus::Failed;
    }
    if (KeyExistsIn(*store, keyPath)) {
        return OpenStatus::Opened;
    }
    if (!create) {
        return OpenStatus::NotFound;
    }
    const WriteLock lock(filePath_);
    store = Load(filePath_);
    if (!store) {
        return OpenStatus::Failed;
    }
    if (KeyExistsIn(*store, keyPath)) {
        return OpenStatus::Opened;
    }
    store->push_back(Key{keyPath, {}});
    return Save(filePath_, *store) ? OpenStatus::Opened : OpenStatus::Failed;
}

bool Registry::KeyExists(const std::string& keyPath) const {
    return KeyExistsIn(LoadForReading(filePath_), keyPath);
}

std::optional<std::string> Registry::QueryValue(const std::string& keyPath, const std::string& name) const {
    Store store = LoadForReading(filePath_);
    Key* key = FindKey(store, keyPath);
    Value* value = key != nullptr ? FindValue(*key, name) : nullptr;
    if (value == nullptr) {
        return std::nullopt;
    }
    return value->text;
}

bool Registry::SetValue(const std::string& keyPath, const std::string& name, const std::string& text) {
    const WriteLock lock(filePath_);
    std::optional<Store> store = Load(filePath_);
    Key* key = store ? KeyForWriting(*store, keyPath) : nullptr;
    if (key == nullptr || name.empty()) {
        return false;
    }
    if (Value* value = FindValue(*key, name)) {
        value->text = text;
    } else {
        key->values.push_back(Value{name, text});
    }
    return Save(filePath_, *store);
}

bool Registry::DeleteValue(const std::string& keyPath, const std::string& name) {
    const WriteLock lock(filePath_);
    std::optional<Store> store = Load(filePath_);
    Key* key = store ? FindKey(*store, keyPath) : nullptr;
    if (key == nullptr) {
        return false;
    }
    for (auto it = key->values.begin(); it != key->values.end(); ++it) {
        if (EqualsIgnoringCase(it->name, name)) {
            key->values.erase(it);
            return Save(filePath_, *store);
        }
    }
    return false;
}

}  // namespace whisker::platform
