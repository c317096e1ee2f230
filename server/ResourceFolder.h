// Where the service finds its shipped files (the games file and its
// dictionaries, the social page): QUORVEL_RESOURCES, else share/quorvel
// beside the program's own folder, as installed and as in the build tree.
#pragma once

#include <filesystem>

namespace devserver {

// The resources folder (not checked for existence).
std::filesystem::path ResourceFolder();

}  // namespace devserver
