// The outcome of a failed backend request: the HTTP status (or 500 for other
// transport failures) and the response text or the transfer's error text.
#pragma once

#include <cstdint>
#include <string>

namespace quorvel {

class ApiError {
public:
    static const std::string ErrorApiForbidden;
    static const std::string ErrorPayloadTooLarge;
    static const std::string ErrorStorageRejectedVersion;
    static constexpr int32_t ApiForbiddenCode = 403;

    ApiError(int32_t code, std::string message) : message(std::move(message)), code(code) {}
    explicit ApiError(std::string message) : message(std::move(message)) {}
    /// The message comes from the table of known codes; empty for others.
    explicit ApiError(int32_t code);

    int32_t GetCode() const { return code; }
    const std::string& GetMessage() const { return message; }

private:
    std::string message;
    int32_t code = -1;
};

}  // namespace quorvel
