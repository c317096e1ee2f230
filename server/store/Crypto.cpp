// libsodium-backed primitives for credentials and tokens.
#include "server/store/Crypto.h"

#include <sodium.h>

#include <stdexcept>
#include <vector>

namespace devserver::crypto {
namespace {

// Wraps libsodium for password hashes, random tokens, digests and comparison. Binary results leave
// as lowercase hex through one helper, while password hashes stay in libsodium's own text form,
// from which the memory cost of a check is read back. Init has to succeed before the rest is used.
std::string Hex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a closing NUL: 32 bytes need 65 characters, and pop_back leaves
    // 64.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}

}  // namespace

bool Init() {
    // sodium_init gives 1 when already initialised, which counts as success; only -1 is a failure.
    return sodium_init() >= 0;
}

// Each call draws a new salt, so hashing the same password twice gives different strings; compare
// through VerifyPassword, never by equality.
std::string HashPassword(const std::string& password) {
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(
            out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return out;
}

bool VerifyPassword(const std::string& password, const std::string& hash) {
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

size_t HashMemoryBytes() {
    return crypto_pwhash_MEMLIMIT_INTERACTIVE;
}

size_t VerifyMemoryBytes(const std::string& hash) {
    // "$argon2id$v=19$m=65536,t=2,p=1$...": m is in KiB.
    const size_t at = hash.find("$m=");
    if (at == std::string::npos)
        return HashMemoryBytes();
    size_t kib = 0;
    // Reads at most ten digits, which keeps the product with 1024 within 64 bits. "m=65536," stops
    // at the comma and yields 67108864 bytes.
    for (size_t i = at + 3; i < hash.size() && i < at + 13 && hash[i] >= '0' && hash[i] <= '9'; ++i)
        kib = kib * 10 + static_cast<size_t>(hash[i] - '0');
    return kib == 0 ? HashMemoryBytes() : kib * 1024;
}

std::string NewToken() {
    unsigned char bytes[32];
    randombytes_buf(bytes, sizeof bytes);
    return Hex(bytes, sizeof bytes);
}

std::string Sha256Hex(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return Hex(digest, sizeof digest);
}

std::string HmacSha256Hex(const std::string& key, const std::string& message) {
    crypto_auth_hmacsha256_state state;
    // The init call takes a key of any length.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_final(&state, mac);
    return Hex(mac, sizeof mac);
}

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
    // sodium_memcmp reads the same number of bytes from both, so lengths must match first; only
    // the contents are compared in constant time.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace devserver::crypto
