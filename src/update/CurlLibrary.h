#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/Error.h"

// libcurl, opened the first time a request is made rather than linked into the programs.
// With its TLS, Kerberos, LDAP and SSH libraries libcurl maps about 6 MB into a process,
// which the window would otherwise carry from its first second although most sessions
// never look for an update. Only the types and constants of curl.h are used at build time.
namespace whisker::update {

struct CurlLibrary {
    CURLcode (*global_init)(long flags) = nullptr;
    CURL* (*easy_init)() = nullptr;
    CURLcode (*easy_setopt)(CURL* curl, CURLoption option, ...) = nullptr;
    CURLcode (*easy_perform)(CURL* curl) = nullptr;
    CURLcode (*easy_getinfo)(CURL* curl, CURLINFO info, ...) = nullptr;
    void (*easy_cleanup)(CURL* curl) = nullptr;
    const char* (*easy_strerror)(CURLcode code) = nullptr;

    // The loaded library with curl_global_init done, or a kUnavailable error saying what is
    // missing. Loaded once per process and kept; safe to call from any thread.
    static Result<const CurlLibrary*> Load();
};

}  // namespace whisker::update
