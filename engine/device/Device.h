// Device services: the app-specific device id, the platform and whether it
// is mobile, opening a URL in the system browser, the UTC clock and the
// motion reading (none on the desktop).
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "quorvel/engine/core/Math.h"

namespace quorvel::engine {

enum class DevicePlatform { Desktop, Android, IOS };

class Device {
public:
    /// HMAC-SHA256 of the machine id and the install id, keyed by the app's
    /// name, in hex: stable for this app's data folder on this machine,
    /// another for another data folder (another install, another OS user),
    /// useless for tracking across apps. The install id is a random id made
    /// at first use and kept in the data folder; when none can be kept, the
    /// machine id alone is used. "n/a" when the machine has no id.
    static std::string UniqueId();
    /// Where the install id is kept ("install-id" in the data folder).
    static std::string InstallIdFile();
    /// The desktop, unless the "pose_platform" setting (android, ios) makes
    /// it pose as a phone for tests and demos.
    static DevicePlatform Platform();
    static std::string PlatformName();
    static bool IsMobile();
    /// Opens an http or https address in the system browser (xdg-open,
    /// started without a shell). Other schemes are refused; false then.
    static bool OpenUrl(const std::string& url);
    /// Replaces how OpenUrl starts the browser (other platforms, tests).
    static void SetUrlOpener(std::function<bool(const std::string&)> opener);
    static std::chrono::system_clock::time_point UtcNow();
    /// Device acceleration in g; none where the device has no sensor.
    static std::optional<Vector3> Acceleration();
    /// Where the machine id is read from (the "machine_id_file" setting, /etc/machine-id).
    static std::string MachineIdFile();
};

}  // namespace quorvel::engine
