// The chaos tests' driver program: parts of the real client and engine run
// in their own process, so that a test can kill them with SIGKILL at any
// moment and start them again on the same data folder.
//   chaos-driver device-id   --data-dir D             prints the device id
//   chaos-driver hold-temp   --data-dir D             leaves a half-written prefs temporary, waits
//   chaos-driver browser     --data-dir D             starts the browser, prints its profile, waits
//   chaos-driver sums        --data-dir D --items N --achievement A --game G --key K [--nickname X]
//                            [--linger S] [--pace S] [--probe 1]
//   chaos-driver payments    --data-dir D --game G --key K [--linger TICKS]
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <thread>

#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/DataFolder.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "quorvel/engine/web/BrowserProcess.h"
#include "tests/chaos/DriverCommon.h"

using namespace chaosdriver;

namespace {

void WaitForTheKill() {
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}

bool Parse(int argc, char** argv, Options& o, std::string& error) {
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) {
            error = "missing value of " + a;
            return false;
        }
        std::string v = argv[++i];
        try {
            if (a == "--data-dir")
                o.dataDir = v;
            else if (a == "--nickname")
                o.nickname = v;
            else if (a == "--game")
                o.gameId = v;
            else if (a == "--key")
                o.publicKey = v;
            else if (a == "--items")
                o.items = std::stoi(v);
            else if (a == "--achievement")
                o.achievement = std::stoi(v);
            else if (a == "--linger")
                o.linger = std::stod(v);
            else if (a == "--pace")
                o.pace = std::stod(v);
            else if (a == "--probe")
                o.probe = v == "1";
            else {
                error = "unknown option " + a;
                return false;
            }
        } catch (const std::exception&) {
            error = "bad value of " + a;
            return false;
        }
    }
    if (o.dataDir.empty()) {
        error = "--data-dir is required";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr
            << "usage: chaos-driver device-id|hold-temp|browser|sums|payments --data-dir D ...\n";
        return 2;
    }
    const std::string part = argv[1];
    Options options;
    std::string error;
    if (!Parse(argc, argv, options, error)) {
        std::cerr << "chaos-driver: " << error << "\n";
        return 2;
    }
    quorvel::engine::Settings::Set("data_dir", options.dataDir);
    quorvel::engine::Settings::Set("secret_store", "file");

    if (part == "device-id") {
        quorvel::engine::FilePrefs::Instance().HasKey("any");  // a start: the store reads its file
        Emit({{"event", "device"}, {"id", quorvel::engine::Device::UniqueId()}});
        return 0;
    }
    if (part == "hold-temp") {
        // What a writer killed between its write and its rename leaves.
        std::filesystem::create_directories(options.dataDir);
        std::string tmp =
            quorvel::engine::FilePrefs::Instance().FilePath() + ".tmp" + std::to_string(::getpid());
        int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, "QVP1{\"half", 10) != 10)
            return 3;
        ::close(fd);
        Emit({{"event", "holding"}, {"path", tmp}});
        WaitForTheKill();
    }
    if (part == "browser") {
        std::string why;
        std::string binary = quorvel::engine::BrowserProcess::Locate(&why);
        if (binary.empty()) {
            std::cerr << why << "\n";
            return 3;
        }
        quorvel::engine::BrowserProcess browser;
        if (!browser.Start(binary, error)) {
            std::cerr << error << "\n";
            return 3;
        }
        Emit({{"event", "browser"}, {"profile", browser.profileDir()}, {"pid", browser.pid()}});
        WaitForTheKill();
    }
    if (part == "sums")
        return RunSums(options);
    if (part == "payments")
        return RunPayments(options);
    std::cerr << "chaos-driver: unknown part " << part << "\n";
    return 2;
}
