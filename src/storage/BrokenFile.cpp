#include "storage/BrokenFile.h"

#include <cstdio>
#include <ctime>

#include "platform/Folders.h"

namespace whisker::storage {

namespace {

std::string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

std::string FreeName(const std::string& base) {
    std::string candidate = base;
    for (int n = 2; platform::IsRegularFile(candidate) || platform::IsDirectory(candidate); ++n) {
        candidate = base + "-" + std::to_string(n);
    }
    return candidate;
}

}  // namespace

std::string MoveBrokenFileAside(const std::string& path) {
    const std::string target = FreeName(path + ".broken-" + LocalTimeStamp());
    if (std::rename(path.c_str(), target.c_str()) != 0) {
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
