#include "update/CurlLibrary.h"

#include <mutex>

#include "platform/RuntimeLibrary.h"

namespace whisker::update {

namespace {

// The library's stable name (its soname since libcurl 7.16).
constexpr char kLibraryName[] = "libcurl.so.4";

struct Loaded {
    CurlLibrary library;
    std::string error;  // empty when the library is usable
};

Loaded LoadOnce() {
    Loaded loaded;
    const platform::RuntimeLibrary curl(kLibraryName, "libcurl4");
    if (!curl.IsOpen()) {
        loaded.error = curl.OpenError();
        return loaded;
    }
    CurlLibrary& c = loaded.library;
    const bool complete = curl.Resolve("curl_global_init", c.global_init) &&
                          curl.Resolve("curl_easy_init", c.easy_init) &&
                          curl.Resolve("curl_easy_setopt", c.easy_setopt) &&
                          curl.Resolve("curl_easy_perform", c.easy_perform) &&
                          curl.Resolve("curl_easy_getinfo", c.easy_getinfo) &&
                          curl.Resolve("curl_easy_cleanup", c.easy_cleanup) &&
                          curl.Resolve("curl_easy_strerror", c.easy_strerror);
    if (!complete) {
        loaded.error = curl.MissingFunctionError();
        return loaded;
    }
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl could not be initialised";
    }
    return loaded;
}

}  // namespace

const CurlLibrary* CurlLibrary::Load(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = LoadOnce(); });
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace whisker::update
