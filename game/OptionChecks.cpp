// Numbers are read digit by digit (no strtoul), so "-1" never wraps round to
// a huge value and an overlong number is refused instead of cut down.
#include "game/OptionChecks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "game/NicknameRule.h"

namespace defusal::options {

namespace {

// Digits only, at most `max`; false on anything else or on overflow.
bool readDigits(const std::string& text, unsigned long long max, unsigned long long& out) {
    // Twenty digits are enough for the largest 64-bit value, so longer text is refused unread,
    // even if it only has leading zeros.
    if (text.empty() || text.size() > 20)
        return false;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        unsigned digit = static_cast<unsigned>(c - '0');
        // Tests v * 10 + digit against max before computing it. With max 4294967295 and v
        // 429496729, a digit 5 passes, since (max - 5) / 10 is 429496729, but a digit 6 gives
        // 429496728 and is refused.
        if (v > (max - digit) / 10)
            return false;
        v = v * 10 + digit;
    }
    out = v;
    return true;
}

}  // namespace

std::string checkSeed(const std::string& text, uint32_t& out) {
    unsigned long long v = 0;
    if (!readDigits(text, 0xFFFFFFFFull, v))
        return "--seed takes an integer from 0 to 4294967295, not '" + text + "'";
    // The limit above is the largest uint32_t, so the cast loses nothing; after a refusal out
    // keeps its old value.
    out = static_cast<uint32_t>(v);
    return "";
}

std::string checkNickname(const std::string& text) {
    if (!acceptableNickname(text))
        return "--nickname needs at least " + std::to_string(MIN_NICK_LENGTH) + " characters";
    return "";
}

std::string checkDataDirName(const std::string& text) {
    // Looks at the text alone; whether the folder can be made and written is left to
    // checkDataDirUsable.
    return text.empty() ? "--data-dir needs a folder" : "";
}

std::string checkWholeNumber(const std::string& option, const std::string& text, long min, long max,
                             long& out) {
    unsigned long long v = 0;
    if (min < 0 || !readDigits(text, static_cast<unsigned long long>(max), v) ||
        v < static_cast<unsigned long long>(min))
        return option + " takes a whole number from " + std::to_string(min) + " to " +
               std::to_string(max) + ", not '" + text + "'";
    out = static_cast<long>(v);
    return "";
}

std::string checkDataDirUsable(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(dir, ec);
    // A folder that already exists is no error for create_directories, so only a real failure or a
    // path that is not a folder ends here.
    if (ec || !fs::is_directory(dir, ec))
        return "the data folder '" + dir + "' cannot be created" +
               (ec ? ": " + ec.message() : std::string(": it is not a folder"));
    std::string probe = (fs::path(dir) / ".write-check-XXXXXX").string();
    // mkstemp writes the name it picked over the X's in place, so probe must be a writable string,
    // and unlink below then removes the right file.
    int fd = ::mkstemp(probe.data());
    if (fd < 0)
        return "the data folder '" + dir + "' is not writable: " + std::strerror(errno);
    bool written = ::write(fd, "ok", 2) == 2;
    ::close(fd);
    ::unlink(probe.c_str());
    // Tested only after the close and unlink, so the probe file is removed when the write failed
    // too.
    if (!written)
        return "the data folder '" + dir + "' is not writable (a test write failed)";
    return "";
}

}  // namespace defusal::options
