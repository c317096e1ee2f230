// The error record of every failed reply: a code and an optional message.
#pragma once

#include <string>

#include "quorvel/client/core/Errors.h"
#include "quorvel/client/core/JsonUtility.h"

namespace quorvel {

struct Error {
    Errors code = static_cast<Errors>(0);
    /// Empty when the reply carried none.
    std::string message;

    Error() = default;
    Error(Errors code, std::string message = {}) : code(code), message(std::move(message)) {}

    Errors Code() const { return code; }
    const std::string& Message() const { return message; }

    /// A new record with code QuorvelNotReady (5) and no message.
    static Error GetQuorvelNotReadyError() { return Error(Errors::QuorvelNotReady); }

    /// The record's own text form: its full type name.
    static constexpr const char* TYPE_FULL_NAME = "Quorvel.Error";
    std::string ToString() const { return TYPE_FULL_NAME; }

    void FromJson(const Json& j) {
        JsonUtility::Read(j, "code", code);
        JsonUtility::Read(j, "message", message);
    }
    /// {"code":N,"message":"..."} in member order.
    OrderedJson ToJson() const { return OrderedJson{{"code", static_cast<int32_t>(code)}, {"message", message}}; }
};

}  // namespace quorvel
