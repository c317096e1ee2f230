// Password hashing, token minting and digests, all through libsodium.
#pragma once

#include <cstddef>
#include <string>

namespace devserver::crypto {

// Must run once before any other call; safe to call more than once.
// Returns false when the library cannot start.
bool Init();

// Argon2id hash in the self-describing string form (salt and cost inside).
std::string HashPassword(const std::string& password);
// True when `password` matches `hash` from HashPassword.
bool VerifyPassword(const std::string& password, const std::string& hash);
// The memory HashPassword takes, in bytes.
size_t HashMemoryBytes();
// The memory that checking a password against `hash` takes (the cost the
// hash names), or HashMemoryBytes when it names none.
size_t VerifyMemoryBytes(const std::string& hash);

// A new random 256-bit token as 64 hex digits.
std::string NewToken();
// The SHA-256 of `text` as hex: what is stored in place of a token.
std::string Sha256Hex(const std::string& text);
// HMAC-SHA-256 of `message` under `key`, as hex.
std::string HmacSha256Hex(const std::string& key, const std::string& message);
// Compares two texts in time that does not depend on where they differ.
bool ConstantTimeEquals(const std::string& a, const std::string& b);

}  // namespace devserver::crypto
