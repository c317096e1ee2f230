// The data folder and the database files hold password and token hashes:
// they are made readable by the service's own user only.
#pragma once

#include <filesystem>

namespace devserver {

// Creates the folder and any missing parents with mode 0700. A folder that
// already exists keeps its mode (it may be one the user shares on purpose).
void CreatePrivateFolder(const std::filesystem::path& folder);

// Makes `file` exist with mode 0600 (an empty file when it was missing), and
// narrows the mode of the SQLite files beside it ("-wal", "-shm") that exist.
// SQLite gives the files it creates later the mode of the database file.
void MakePrivateDatabaseFile(const std::filesystem::path& file);

}  // namespace devserver
