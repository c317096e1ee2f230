// The shared set-up of the fuzz targets.
#include "tests/fuzz/FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"

namespace fuzzsupport {

namespace {
std::string& DataDir() {
    static std::string dir;
    return dir;
}
void RemoveDataDir() {
    std::error_code ec;
    if (!DataDir().empty())
        std::filesystem::remove_all(DataDir(), ec);
}
}  // namespace

quorvel::engine::ManualClock& SetUp() {
    static std::shared_ptr<quorvel::engine::ManualClock> clock = [] {
        // In memory where the machine has it: the stores sync every write,
        // and a disk would make that the whole cost of an input.
        std::string tmpl = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/qvfuzz-data-XXXXXX"
                                                                     : "/tmp/qvfuzz-data-XXXXXX";
        if (!::mkdtemp(tmpl.data()))
            Fail("no scratch data folder");
        DataDir() = tmpl;
        std::atexit(RemoveDataDir);
        quorvel::engine::Settings::Set("data_dir", DataDir());
        quorvel::engine::Settings::Set("secret_store", "file");
        // Nothing a target does may reach beyond this machine.
        quorvel::engine::Settings::Set("page_url", "http://127.0.0.1:9/page");
        quorvel::engine::Settings::Set("api_url", "http://127.0.0.1:9");
        quorvel::engine::Settings::Set("cdn_url", "http://127.0.0.1:9");
        quorvel::engine::Log::SetConsole(false);
        auto c = std::make_shared<quorvel::engine::ManualClock>();
        quorvel::engine::Time::SetClock(c);
        return c;
    }();
    return *clock;
}

void Fail(const std::string& what) {
    std::fprintf(stderr, "fuzz oracle failed: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzzsupport
