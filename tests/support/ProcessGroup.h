// The processes of one process group, read from /proc: for tests and
// benchmarks that check what a child (the browser) left running or uses.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

struct GroupProcess {
    std::filesystem::path proc;  // its /proc/<pid> folder
    char state = 0;              // 'R', 'S', 'Z', ...
};

inline std::vector<GroupProcess> ProcessesOfGroup(pid_t group) {
    std::vector<GroupProcess> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        size_t close = text.rfind(')');  // the command name may hold spaces and parentheses
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 2));
        char state = 0;
        int ppid = 0, pgrp = 0;
        rest >> state >> ppid >> pgrp;
        if (pgrp == group) out.push_back({entry.path(), state});
    }
    return out;
}

}  // namespace testsupport
