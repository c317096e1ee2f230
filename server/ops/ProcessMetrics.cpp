// /proc/self/stat holds the CPU times, the sizes and the start time.
#include "server/ops/ProcessMetrics.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace devserver::ops {
namespace {

// The fields of /proc/self/stat after the program's name, which may itself
// hold spaces and parentheses: they start after its last ')'. Field 3 of
// the man page (the state) is [0].
std::vector<std::string> StatFields() {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

double StatField(size_t manIndex) {
    const std::vector<std::string> fields = StatFields();
    const size_t at = manIndex - 3;
    return at < fields.size() ? std::strtod(fields[at].c_str(), nullptr) : 0.0;
}

// The start time is kept in clock ticks after boot; the boot time itself is
// read from the clocks, not from /proc/stat, which a sandboxed service
// (ProcSubset=pid) does not see.
double StartTime(double ticks) {
    timespec boot{};
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const double sinceBoot = static_cast<double>(boot.tv_sec) + boot.tv_nsec / 1e9;
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    return now - sinceBoot + StatField(22) / ticks;
}

double OpenFiles() {
    std::error_code ec;
    double count = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end;
         it.increment(ec))
        ++count;
    // The iterator's own descriptor is among those it lists.
    return count > 0 ? count - 1 : 0;
}

}  // namespace

void AddProcessMetrics(Metrics& metrics) {
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    // utime (14) and stime (15) in clock ticks.
    metrics.Add("process_cpu_seconds_total", "Total user and system CPU time spent in seconds.",
                "counter", "", [ticks] { return (StatField(14) + StatField(15)) / ticks; });
    metrics.Add("process_resident_memory_bytes", "Resident memory size in bytes.", "gauge", "",
                [page] { return StatField(24) * page; });
    metrics.Add("process_virtual_memory_bytes", "Virtual memory size in bytes.", "gauge", "",
                [] { return StatField(23); });
    metrics.Add("process_open_fds", "Number of open file descriptors.", "gauge", "", OpenFiles);
    metrics.Add("process_max_fds", "Maximum number of open file descriptors.", "gauge", "", [] {
        rlimit limit{};
        return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? static_cast<double>(limit.rlim_cur) : 0.0;
    });
    // Fixed for the life of the process: read once.
    const double started = StartTime(ticks);
    metrics.Add("process_start_time_seconds",
                "Start time of the process since unix epoch in seconds.", "gauge", "",
                [started] { return started; });
}

}  // namespace devserver::ops
