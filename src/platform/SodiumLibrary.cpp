#include "platform/SodiumLibrary.h"

#include "platform/RuntimeLibrary.h"

namespace whisker::platform {

namespace {

// The library's stable name (the soname of libsodium 1.0.13 and later) and the Debian
// package that installs it.
constexpr char kLibraryName[] = "libsodium.so.23";
constexpr char kPackageName[] = "libsodium23";

LoadedFunctions<SodiumLibrary> LoadSodium() {
    LoadedFunctions<SodiumLibrary> loaded;
    const RuntimeLibrary sodium(kLibraryName, kPackageName);
    if (!sodium.IsOpen()) {
        loaded.error = sodium.OpenError();
        return loaded;
    }
    SodiumLibrary& s = loaded.functions;
    decltype(&::sodium_init) init = nullptr;
    const bool complete = sodium.Resolve("sodium_init", init) &&
                          sodium.Resolve("crypto_sign_verify_detached", s.sign_verify_detached) &&
                          sodium.Resolve("crypto_sign_detached", s.sign_detached) &&
                          sodium.Resolve("crypto_hash_sha256", s.hash_sha256);
    if (!complete) {
        loaded.error = sodium.MissingFunctionError();
        return loaded;
    }
    // 0 when done now, 1 when something else in the process already did it.
    if (init() < 0) {
        loaded.error = std::string(kLibraryName) + " could not be initialised";
    }
    return loaded;
}

}  // namespace

Result<const SodiumLibrary*> SodiumLibrary::Load() {
    return LoadOncePerProcess(&LoadSodium);
}

}  // namespace whisker::platform
