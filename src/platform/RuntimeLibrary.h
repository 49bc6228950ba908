#pragma once

#include <mutex>
#include <string>

#include "platform/Error.h"

// A shared library opened with dlopen when a feature first needs it, rather than linked
// into the programs: what most sessions never use then costs them no memory. The handle
// stays open for the life of the process, since the functions taken from it are kept.
namespace whisker::platform {

class RuntimeLibrary {
public:
    // Opens `soname` (a library's stable name, such as "libcurl.so.4"); `package` is the
    // Debian package that installs it, named in the errors.
    RuntimeLibrary(const char* soname, const char* package);

    bool IsOpen() const { return handle_ != nullptr; }
    // Why the library could not be opened: its name, the loader's reason and the package
    // to install. Empty when it is open.
    const std::string& OpenError() const { return openError_; }
    // What to say when a function the program needs is not in the library (an old version).
    std::string MissingFunctionError() const;

    // Looks `symbol` up into `function`; false, and `function` null, when it is missing.
    template <typename Function>
    bool Resolve(const char* symbol, Function& function) const {
        // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
        function = reinterpret_cast<Function>(Symbol(symbol));
        return function != nullptr;
    }

private:
    void* Symbol(const char* symbol) const;

    std::string soname_;
    std::string package_;
    void* handle_ = nullptr;
    std::string openError_;
};

// The functions a program takes from a library, or why it could not take them.
template <typename Functions>
struct LoadedFunctions {
    Functions functions;
    std::string error;  // empty when the functions are usable
};

// Runs `load` the first time it is called for `Functions` and hands out its result from
// then on: the functions, or a kUnavailable error naming the library and its package.
// Safe to call from any thread.
template <typename Functions>
Result<const Functions*> LoadOncePerProcess(LoadedFunctions<Functions> (*load)()) {
    static std::once_flag once;
    static LoadedFunctions<Functions> loaded;
    std::call_once(once, [load] { loaded = load(); });
    if (!loaded.error.empty()) {
        return Error(ErrorCode::kUnavailable, loaded.error);
    }
    return &loaded.functions;
}

}  // namespace whisker::platform
