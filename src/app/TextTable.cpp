/*
 * Looks up interface texts in per-language pack files through one process-wide cache, guarded by a
 * mutex and keyed by path. Each lookup stats the file first. It reparses the file when the device,
 * inode, size or modification time differ from the cached stamp, so an edited pack takes effect on
 * the next call. A pack with no text section is replaced by the built-in English pack.
 * LanguagePackProblem applies the same usability test, and when it fails it asks the bounded file
 * reader why, to build a sentence for the user.
 */
#include "app/TextTable.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "app/AppFolders.h"
#include "app/BuiltInEnglish.h"
#include "app/Language.h"
#include "platform/Folders.h"
#include "platform/IniFile.h"

namespace whisker {

namespace {

// What identifies one version of a pack file on disk: a changed file gets a new
// modification time or size, so the cache reloads it.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // Nanoseconds since the epoch, so two writes within the same second still give different
    // stamps.
    long long modifiedNs = 0;

    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modifiedNs == other.modifiedNs;
    }
};

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    FileStamp stamp;
    // A failed stat leaves the default stamp with exists false. Any two missing files compare
    // equal, so a pack that stays missing is not reloaded on each call.
    if (stat(path.c_str(), &info) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // Example: tv_sec 2 and tv_nsec 5 give 2000000005.
    stamp.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

const platform::IniFile& BuiltInEnglish() {
    // Parsed once, on first use; initialising a function-local static is thread-safe in C++11 and
    // later.
    static const platform::IniFile pack = platform::IniFile::Parse(kBuiltInEnglishPack);
    return pack;
}

// A pack without a text section (missing, unreadable, not a regular file, garbage) has no
// texts at all: the interface would be blank.
bool Usable(const platform::IniFile& pack) {
    return pack.HasSection(kTextSection);
}

struct CachedPack {
    FileStamp stamp;
    platform::IniFile pack;
};

class PackCache {
public:
    // The pack at `path` as it is on disk now.
    const platform::IniFile& Pack(const std::string& path) {
        // Callers hold mutex_. When the entry is reloaded, insert_or_assign replaces its pack, so
        // the returned reference is read only under that same lock.
        const FileStamp stamp = StampOf(path);
        auto found = packs_.find(path);
        if (found == packs_.end() || !(found->second.stamp == stamp)) {
            // A missing file is not opened at all; it is cached as an empty IniFile, which Usable
            // rejects.
            CachedPack loaded{stamp, stamp.exists ? platform::IniFile::Load(path) : platform::IniFile()};
            found = packs_.insert_or_assign(path, std::move(loaded)).first;
        }
        return found->second.pack;
    }

    std::string Lookup(const std::string& path, const std::string& section, const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex_);
        const platform::IniFile& pack = Pack(path);
        // The result string is built before the lock is released. A usable pack that lacks only
        // this key gives an empty text, not the English one.
        return (Usable(pack) ? pack : BuiltInEnglish()).Value(section, key);
    }

    bool PackUsable(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return Usable(Pack(path));
    }

private:
    std::mutex mutex_;
    std::map<std::string, CachedPack> packs_;
};

PackCache& Cache() {
    static PackCache cache;
    return cache;
}

}  // namespace

std::string LanguagePackPath(int lcid) {
    // Example: lcid 1031 gives <module folder>language/1031.lan, so the module folder string has
    // to end with a separator.
    return GetModuleFolder() + "language/" + std::to_string(lcid) + ".lan";
}

std::string GetTextIn(int lcid, int id, const std::string& section) {
    return Cache().Lookup(LanguagePackPath(lcid), section, std::to_string(id));
}

std::string GetText(int id, const std::string& section) {
    return GetTextIn(CurrentLanguage(), id, section);
}

std::string LanguagePackProblem(int lcid) {
    const std::string path = LanguagePackPath(lcid);
    // Goes through the cache, so this also loads the pack for the first GetText.
    if (Cache().PackUsable(path)) {
        return {};
    }
    const platform::FileRefusal refusal =
        platform::ReadBoundedFile(path, platform::IniFile::kMaxFileBytes).refusal;
    // kNone means the reader accepted the file, yet it has no text section.
    const std::string why = refusal == platform::FileRefusal::kNone
                                ? "'" + path + "' holds no interface texts"
                                : platform::DescribeRefusal(refusal, path, platform::IniFile::kMaxFileBytes);
    return "the language pack " + why + "; the built-in English texts are used";
}

}  // namespace whisker
