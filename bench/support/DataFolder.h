// A fresh folder /tmp/qvbench-XXXXXX for a benchmark's data (the client's
// preferences, saves and queues), removed again when the program ends.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace benchsupport {

// The folder's path, or null when none could be made.
inline const char* NewDataFolder() {
    static std::vector<std::string> folders;
    char tmpl[] = "/tmp/qvbench-XXXXXX";
    if (!::mkdtemp(tmpl))
        return nullptr;
    if (folders.empty())
        std::atexit([] {
            for (const std::string& folder : folders) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
            }
        });
    folders.push_back(tmpl);
    return folders.back().c_str();
}

}  // namespace benchsupport
