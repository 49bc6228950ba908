#include "platform/SodiumLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace whisker::platform {

namespace {

// The library's stable name (the soname of libsodium 1.0.13 and later) and the Debian
// package that installs it.
constexpr char kLibraryName[] = "libsodium.so.23";
constexpr char kPackageName[] = "libsodium23";

template <typename Function>
bool Resolve(void* handle, const char* name, Function& function) {
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    return function != nullptr;
}

struct Loaded {
    SodiumLibrary library;
    std::string error;  // empty when the library is usable
};

Loaded LoadOnce() {
    Loaded loaded;
    void* handle = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        loaded.error = std::string(kLibraryName) + " could not be loaded (" + (why ? why : "unknown reason") +
                       "); install the package " + kPackageName;
        return loaded;
    }
    SodiumLibrary& s = loaded.library;
    decltype(&::sodium_init) init = nullptr;
    const bool complete = Resolve(handle, "sodium_init", init) &&
                          Resolve(handle, "crypto_sign_verify_detached", s.sign_verify_detached) &&
                          Resolve(handle, "crypto_sign_detached", s.sign_detached) &&
                          Resolve(handle, "crypto_hash_sha256", s.hash_sha256);
    if (!complete) {
        loaded.error = std::string(kLibraryName) +
                       " lacks a function this program needs; update the package " + kPackageName;
        return loaded;
    }
    // 0 when done now, 1 when something else in the process already did it.
    if (init() < 0) {
        loaded.error = std::string(kLibraryName) + " could not be initialised";
    }
    // The handle stays open for the life of the process: the functions are used from it.
    return loaded;
}

}  // namespace

const SodiumLibrary* SodiumLibrary::Load(std::string& error) {
    static std::once_flag once;
    static Loaded loaded;
    std::call_once(once, [] { loaded = LoadOnce(); });
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    return &loaded.library;
}

}  // namespace whisker::platform
