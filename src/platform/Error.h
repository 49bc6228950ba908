#pragma once

#include <optional>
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
    kUnavailable,   // a library the action needs is not installed or too old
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

// The outcome of an operation that returns nothing else: success, or the error that
// stopped it. True on success, so `if (!store.RenameMacro(...))` reads as it always did
// while the error travels with the result instead of beside it. Not [[nodiscard]]: a
// caller may leave a write's outcome to a later check of the whole unit (StoreCheck).
class Status {
public:
    Status() = default;
    // NOLINTNEXTLINE(google-explicit-constructor): a failure is a Status, `return error;` reads so
    Status(Error error) : error_(std::move(error)) {}

    explicit operator bool() const { return !error_; }
    bool Ok() const { return !error_; }
    // The failure; an Error that holds none on success.
    const Error& Failure() const { return error_; }
    ErrorCode Code() const { return error_.Code(); }
    const std::string& Message() const { return error_.Message(); }

    Status& Prefix(const std::string& context) {
        error_.Prefix(context);
        return *this;
    }

private:
    Error error_;
};

// A value, or the error that kept it from being made. True when it holds the value.
template <typename T>
class [[nodiscard]] Result {
public:
    // NOLINTNEXTLINE(google-explicit-constructor): `return value;` and `return error;` read so
    Result(T value) : value_(std::move(value)) {}
    // `error` must hold a failure: a Result always holds one of the two.
    // NOLINTNEXTLINE(google-explicit-constructor)
    Result(Error error) : error_(std::move(error)) {}

    explicit operator bool() const { return value_.has_value(); }
    bool Ok() const { return value_.has_value(); }
    const T& operator*() const { return *value_; }
    T& operator*() { return *value_; }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const Error& Failure() const { return error_; }
    ErrorCode Code() const { return error_.Code(); }
    const std::string& Message() const { return error_.Message(); }
    // Success or failure without the value, for a caller that only passes the outcome on.
    Status AsStatus() const { return value_ ? Status() : Status(error_); }

    Result& Prefix(const std::string& context) {
        error_.Prefix(context);
        return *this;
    }

private:
    std::optional<T> value_;
    Error error_;
};

}  // namespace whisker
