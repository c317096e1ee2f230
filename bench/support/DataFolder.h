// A fresh folder /tmp/<name>-XXXXXX for a benchmark's data (the client's
// preferences, saves and queues, a service's database), removed again when
// the program ends, however main returns.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace benchsupport {

// The folder's path, or null when none could be made.
inline const char* NewDataFolder(const std::string& name = "qvbench") {
    static std::vector<std::string> folders;
    std::string tmpl = "/tmp/" + name + "-XXXXXX";
    if (!::mkdtemp(tmpl.data()))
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
