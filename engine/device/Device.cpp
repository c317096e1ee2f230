// Device services of the desktop.
#include "quorvel/engine/device/Device.h"

#include <signal.h>
#include <sodium.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/ProcessLitter.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/store/DataFolder.h"

// Builds the device id, names the platform and opens web addresses. UniqueId joins the machine id
// with an install id kept in the data folder and hashes both under the app's name. OpenUrl checks
// the scheme, then hands the address to the installed opener or, without one, to a spawned
// program. The platform answers all derive from Platform, which reads its setting at each call.
extern char** environ;

namespace quorvel::engine {

namespace {
std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

// Returns once the program has started; true does not mean that a page was shown.
bool SpawnXdgOpen(const std::string& url) {
    // Reap finished browsers' launchers without blocking the frame.
    static bool reaper = [] {
        // The static initialiser adds this poller once, at the first spawn. Waiting on -1 collects
        // any exited child of the process, and WNOHANG returns at once when none has exited.
        Loop::AddPoller([] {
            while (::waitpid(-1, nullptr, WNOHANG) > 0) {
            }
        });
        return true;
    }();
    (void)reaper;
    std::string program = Settings::Get("url_opener", "xdg-open");
    // The address is a single argument and passes through no shell, so characters such as & or ;
    // in it have no special effect.
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid;
    // posix_spawnp searches PATH and returns the error number itself, hence the test of rc and not
    // of errno.
    int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ);
    if (rc != 0) {
        Log::Warning("Cannot start " + program + " to open a URL");
        return false;
    }
    return true;
}
}  // namespace

std::string Device::MachineIdFile() { return Settings::Get("machine_id_file", "/etc/machine-id"); }

std::string Device::InstallIdFile() {
    return DataFolder::Path() + "/install-id";
}

namespace {
// Drops whitespace everywhere, not just at the ends: "ab c\n" becomes "abc".
std::string Trimmed(std::string text) {
    text.erase(
        std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }),
        text.end());
    return text;
}

// The install's random id, made on first use. Two starts racing on a new
// folder agree: the id is written to a private temporary and linked into
// place, which fails for the loser, who then reads the winner's.
std::string InstallId() {
    const std::string path = Device::InstallIdFile();
    if (auto text = DataFolder::ReadFile(path)) {
        std::string id = Trimmed(*text);
        // Only the form written below is accepted: 16 bytes as 32 lowercase hex digits.
        if (id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos)
            return id;
        // An empty file is replaced without a warning. Either way the old file must go, or the
        // link below would fail with EEXIST and the unusable text would be read back.
        if (!id.empty())
            Log::Warning("The install id in " + path + " does not read; making a new one");
        ::unlink(path.c_str());
    }
    unsigned char bytes[16];
    randombytes_buf(bytes, sizeof bytes);
    // Two digits a byte and the terminating null: 33 characters.
    char hex[sizeof bytes * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
    std::error_code ec;
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // The error code is not checked here; if the folder is absent, the write below fails and the
    // result is empty.
    std::filesystem::create_directories(folder, ec);
    ProcessLitter::RemoveDead(folder, "install-id.new");
    // The process id keeps two racing starts from writing the same temporary.
    const std::string tmp = path + ".new" + std::to_string(::getpid());
    if (!DataFolder::WriteFileAtomic(tmp, std::string(hex) + "\n", 0600))
        return "";
    // Unlike a rename, link never replaces an existing file, so the first id stays.
    int linked = ::link(tmp.c_str(), path.c_str());
    // Saved at once, since the unlink that follows may change errno.
    int linkError = errno;
    ::unlink(tmp.c_str());
    if (linked != 0 && linkError != EEXIST)
        return "";
    // Winner and loser both return what the file holds, not their own bytes.
    auto text = DataFolder::ReadFile(path);
    return text ? Trimmed(*text) : "";
}
}  // namespace

std::string Device::UniqueId() {
    // Must come before InstallId draws random bytes. A repeated call returns 1, so only a negative
    // result is a failure.
    if (sodium_init() < 0)
        return "n/a";
    std::string machine;
    if (auto text = DataFolder::ReadFile(MachineIdFile()))
        machine = Trimmed(*text);
    if (machine.empty())
        return "n/a";
    const std::string install = InstallId();
    // The id then differs from the one computed when an install id can be read.
    if (install.empty()) {
        Log::Warning("No install id can be kept in " + DataFolder::Path() +
                     "; the device id is the machine's alone");
    }
    // Machine and install together: two data folders (two OS users, two
    // installs) are two devices, and the raw ids never leave the machine.
    const std::string message = install.empty() ? machine : machine + ":" + install;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    // The name is the key, so renaming the app changes every device id.
    const std::string& key = App::Name();
    crypto_auth_hmacsha256_state state;
    // The multi-part calls take a key of any length, which a name needs; the one-shot call expects
    // a fixed size.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()),
                                key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(message.data()),
                                  message.size());
    crypto_auth_hmacsha256_final(&state, mac);
    // The 32-byte code becomes 64 hex digits and a null.
    char hex[crypto_auth_hmacsha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
    return hex;
}

DevicePlatform Device::Platform() {
    // Case does not matter, and an unset or unknown value means the desktop.
    std::string pose = Settings::Get("pose_platform");
    std::transform(pose.begin(), pose.end(), pose.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (pose == "android")
        return DevicePlatform::Android;
    if (pose == "ios")
        return DevicePlatform::IOS;
    return DevicePlatform::Desktop;
}

std::string Device::PlatformName() {
    switch (Platform()) {
        case DevicePlatform::Android:
            return "Android";
        case DevicePlatform::IOS:
            return "iOS";
        default:
            return "Linux";
    }
}

bool Device::IsMobile() {
    return Platform() != DevicePlatform::Desktop;
}

bool Device::OpenUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    bool web = lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
    if (!web) {
        Log::Warning("Refused to open an address that is not http or https");
        return false;
    }
    // Comes after the scheme check, so a replacement opener also sees only http and https.
    if (Opener())
        return Opener()(url);
    return SpawnXdgOpen(url);
}

// An empty function brings back the spawned program.
void Device::SetUrlOpener(std::function<bool(const std::string&)> opener) {
    Opener() = std::move(opener);
}

std::chrono::system_clock::time_point Device::UtcNow() {
    return Time::UtcNow();
}

std::optional<Vector3> Device::Acceleration() {
    return std::nullopt;
}

}  // namespace quorvel::engine
