#include "app/TextTable.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "app/AppFolders.h"
#include "app/Language.h"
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
    long long modifiedNs = 0;

    bool operator==(const FileStamp& other) const {
        return exists == other.exists && device == other.device && inode == other.inode &&
               size == other.size && modifiedNs == other.modifiedNs;
    }
};

FileStamp StampOf(const std::string& path) {
    struct stat info {};
    FileStamp stamp;
    if (stat(path.c_str(), &info) != 0) {
        return stamp;
    }
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

struct CachedPack {
    FileStamp stamp;
    platform::IniFile pack;
};

class PackCache {
public:
    std::string Lookup(const std::string& path, const std::string& section, const std::string& key) {
        const FileStamp stamp = StampOf(path);
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = packs_.find(path);
        if (found == packs_.end() || !(found->second.stamp == stamp)) {
            CachedPack loaded{stamp, stamp.exists ? platform::IniFile::Load(path) : platform::IniFile()};
            found = packs_.insert_or_assign(path, std::move(loaded)).first;
        }
        return found->second.pack.Value(section, key);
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
    return GetModuleFolder() + "language/" + std::to_string(lcid) + ".lan";
}

std::string GetTextIn(int lcid, int id, const std::string& section) {
    return Cache().Lookup(LanguagePackPath(lcid), section, std::to_string(id));
}

std::string GetText(int id, const std::string& section) {
    return GetTextIn(CurrentLanguage(), id, section);
}

}  // namespace whisker
