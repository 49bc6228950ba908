#include "storage/BrokenFile.h"

#include <cstdio>

#include "platform/Folders.h"

namespace whisker::storage {

std::string MoveBrokenFileAside(const std::string& path) {
    std::string target = platform::MoveBrokenFileAside(path);
    if (target.empty()) {
        return {};
    }
    // A journal left by the damaged file must not be replayed into the fresh one.
    const std::string journal = path + "-journal";
    if (platform::IsRegularFile(journal)) {
        std::rename(journal.c_str(), (target + "-journal").c_str());
    }
    return target;
}

}  // namespace whisker::storage
