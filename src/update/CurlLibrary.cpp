#include "update/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace whisker::update {

namespace {

// The library's stable name (its soname since libcurl 7.16).
constexpr char kLibraryName[] = "libcurl.so.4";

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

struct Loaded {
    CurlLibrary library;
    std::string error;  // empty when the library is usable
};

Loaded LoadOnce() {
    Loaded loaded;
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.error = std::string(kLibraryName) + " could not be loaded (" + (why ? why : "unknown reason") +
                       "); install the package libcurl4";
        return loaded;
    }
    CurlLibrary& c = loaded.library;
    const bool complete = Resolve(handle, "curl_global_init", c.global_init) &&
                          Resolve(handle, "curl_easy_init", c.easy_init) &&
                          Resolve(handle, "curl_easy_setopt", c.easy_setopt) &&
                          Resolve(handle, "curl_easy_perform", c.easy_perform) &&
                          Resolve(handle, "curl_easy_getinfo", c.easy_getinfo) &&
                          Resolve(handle, "curl_easy_cleanup", c.easy_cleanup) &&
                          Resolve(handle, "curl_easy_strerror", c.easy_strerror);
    if (!complete) {
        loaded.error = std::string(kLibraryName) + " lacks a function this program needs; update libcurl";
        return loaded;
    }
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl could not be initialised";
    }
    // The handle stays open for the life of the process: libcurl keeps global state.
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
