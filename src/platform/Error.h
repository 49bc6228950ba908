#pragma once

#include <string>
#include <utility>

// The one error type of the system: what kind of failure (the code a caller branches on)
// and a message for the user that says what happened and what to do. A layer that passes
// an error up adds where it happened in front (Prefix), so the user reads the whole chain:
// "Profile \"Game\": settings store /home/a/.local/share/...: disk full".
namespace whisker {

enum class ErrorCode {
    kNone,
    kInvalidValue,  // a value the user gave is outside what the setting or file takes
    kNotFound,      // what the action names does not exist (a macro, a profile, a key)
    kStore,         // the settings store could not be read or written
    kDevice,        // the mouse did not take a command
    kFile,          // a file could not be read or written
    kNetwork,       // a server could not be reached or answered wrongly
    kVerification,  // a download or a signature did not check out
    kBusy,          // another process keeps what the action needs
};

class Error {
public:
    Error() = default;
    Error(ErrorCode code, std::string message) : code_(code), message_(std::move(message)) {}

    // True when this holds a failure.
    explicit operator bool() const { return code_ != ErrorCode::kNone; }
    ErrorCode Code() const { return code_; }
    const std::string& Message() const { return message_; }

    // Puts `context` and ": " in front of the message; a caller names what it was doing.
    Error& Prefix(const std::string& context) {
        if (code_ != ErrorCode::kNone && !context.empty())
            message_ = message_.empty() ? context : context + ": " + message_;
        return *this;
    }

private:
    ErrorCode code_ = ErrorCode::kNone;
    std::string message_;
};

}  // namespace whisker
