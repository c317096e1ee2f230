// Device services of the browser: the device id is the install's random id
// kept in the data folder (this origin's IndexedDB), since a page can see no
// machine id; the platform comes from the browser's user agent; addresses
// open in a new tab.
#include <emscripten.h>
#include <unistd.h>  // getentropy

#include <cstddef>
#include <sys/random.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/DataFolder.h"

namespace quorvel::engine {

namespace {
// Answers the engine's questions about the device from what a page can know, and passes web
// addresses on to be opened. UniqueId reads the stored install id and falls back to making and
// storing a new one. Platform feeds both PlatformName and IsMobile, so the three agree, and a
// setting can override what the browser reports. The opener set through SetUrlOpener lives in a
// function-local static, built on first use, so it can be set at any point of startup.
std::function<bool(const std::string&)>& Opener() {
    static std::function<bool(const std::string&)> opener;
    return opener;
}

bool ReadsAsId(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Turns 16 random bytes into 32 lowercase hex digits, the form ReadsAsId accepts; empty when the
// system gives no randomness.
std::string NewId() {
    unsigned char bytes[16];
    if (getentropy(bytes, sizeof bytes) != 0) return "";
    char hex[sizeof bytes * 2 + 1];
    // Size 3 leaves room for two digits and a terminator, which the next pass overwrites: byte 15
    // fills places 30 and 31 and ends the text at 32, the last of the 33.
    for (size_t i = 0; i < sizeof bytes; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    return std::string(hex, sizeof bytes * 2);
}

// 0 desktop, 1 Android, 2 iOS, from what the browser says it runs on.
EM_JS(int, qv_browser_platform, (), {
    var ua = navigator.userAgent || "";
    if (/Android/i.test(ua)) return 1;
    if (/iPhone|iPad|iPod/i.test(ua) || (navigator.platform === "MacIntel" && navigator.maxTouchPoints > 1)) return 2;
    return 0;
});

EM_JS(int, qv_browser_open, (const char* url), {
    var w = window.open(UTF8ToString(url), "_blank", "noopener");
    return w === null ? 0 : 1;
});
}  // namespace

std::string Device::MachineIdFile() { return ""; }

std::string Device::InstallIdFile() { return DataFolder::Path() + "/install-id"; }

std::string Device::UniqueId() {
    const std::string path = InstallIdFile();
    if (auto text = DataFolder::ReadFile(path)) {
        std::string id = *text;
        // Drops the newline that was written after the id; isspace needs the unsigned char, as a
        // negative value is undefined there.
        id.erase(std::remove_if(id.begin(), id.end(), [](unsigned char c) { return std::isspace(c); }), id.end());
        if (ReadsAsId(id)) return id;
        Log::Warning("The install id in " + path + " does not read; making a new one");
    }
    std::string id = NewId();
    if (id.empty() || !DataFolder::WriteFileAtomic(path, id + "\n", 0600)) {
        Log::Warning("No install id can be kept in " + DataFolder::Path() + "; the device id changes with every start");
        // An id that could not be stored still serves this run; "n/a" is returned when none could
        // be made.
        return id.empty() ? "n/a" : id;
    }
    return id;
}

DevicePlatform Device::Platform() {
    // The setting is looked at before the browser, so a desktop browser can pose as a phone; other
    // values fall through to detection.
    std::string pose = Settings::Get("pose_platform");
    if (pose == "android") return DevicePlatform::Android;
    if (pose == "ios") return DevicePlatform::IOS;
    switch (qv_browser_platform()) {
        case 1:
            return DevicePlatform::Android;
        case 2:
            return DevicePlatform::IOS;
        default:
            return DevicePlatform::Desktop;
    }
}

std::string Device::PlatformName() {
    switch (Platform()) {
        case DevicePlatform::Android:
            return "Android";
        case DevicePlatform::IOS:
            return "iOS";
        default:
            return "Web";
    }
}

bool Device::IsMobile() { return Platform() != DevicePlatform::Desktop; }

bool Device::OpenUrl(const std::string& url) {
    std::string lower = url.substr(0, 8);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
        Log::Warning("Refused to open an address that is not http or https");
        return false;
    }
    // A set opener takes the place of the browser's window, after the scheme check; setting an
    // empty function brings the window back.
    if (Opener()) return Opener()(url);
    return qv_browser_open(url.c_str()) != 0;
}

void Device::SetUrlOpener(std::function<bool(const std::string&)> opener) { Opener() = std::move(opener); }

std::chrono::system_clock::time_point Device::UtcNow() { return Time::UtcNow(); }

std::optional<Vector3> Device::Acceleration() { return std::nullopt; }

}  // namespace quorvel::engine
