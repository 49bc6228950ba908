/*
 * Opens libcurl at run time, fills a CurlLibrary table with the seven entry points the update code
 * calls, and runs the library's global initialisation. LoadCurl does this work, and Load hands it
 * to LoadOncePerProcess, which keeps the result for every later caller.
 */
#include "update/CurlLibrary.h"

#include "platform/RuntimeLibrary.h"

namespace whisker::update {

namespace {

// The library's stable name (its soname since libcurl 7.16).
constexpr char kLibraryName[] = "libcurl.so.4";

platform::LoadedFunctions<CurlLibrary> LoadCurl() {
    platform::LoadedFunctions<CurlLibrary> loaded;
    const platform::RuntimeLibrary curl(kLibraryName, "libcurl4");
    if (!curl.IsOpen()) {
        loaded.error = curl.OpenError();
        return loaded;
    }
    CurlLibrary& c = loaded.functions;
    // The && chain stops at the first name that cannot be resolved, so the pointers after it stay
    // nullptr and the error is set from that failure.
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
    // Global initialisation runs once because this function runs once per process; a failure sets
    // error even though every pointer was filled.
    if (c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        loaded.error = "libcurl could not be initialised";
    }
    return loaded;
}

}  // namespace

Result<const CurlLibrary*> CurlLibrary::Load() {
    return platform::LoadOncePerProcess(&LoadCurl);
}

}  // namespace whisker::update
