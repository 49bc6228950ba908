#pragma once

#include <sodium.h>

#include <string>

#include "platform/Error.h"

// libsodium, opened the first time a signature is checked or made or an image is hashed,
// rather than linked into the programs: mapped from the start it would cost every window
// its resident pages although most sessions never verify an update. Only the types,
// constants and macros of sodium.h are used at build time; a target that includes this
// header takes sodium.h's include folder without linking the library.
namespace whisker::platform {

struct SodiumLibrary {
    decltype(&::crypto_sign_verify_detached) sign_verify_detached = nullptr;
    decltype(&::crypto_sign_detached) sign_detached = nullptr;
    decltype(&::crypto_hash_sha256) hash_sha256 = nullptr;

    // The loaded library with sodium_init done, or a kUnavailable error naming the library
    // and the package that provides it. Loaded once per process and kept; safe to call
    // from any thread.
    static Result<const SodiumLibrary*> Load();
};

}  // namespace whisker::platform
