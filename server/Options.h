// Command line of quorvel-devserver: serve (the default) or publish.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace devserver {

struct Options {
    enum class Mode { Serve, Publish, Help, Invalid };
    Mode mode = Mode::Serve;
    std::string host = "127.0.0.1";
    int port = 8787;  // 0 picks a free port
    std::filesystem::path data = "devserver-data";
    std::filesystem::path games;  // empty: the built-in resources' games file
    std::string database;         // empty: SQLite in the data folder
    size_t threads = 8;
    // publish
    std::string game;
    std::string name;
    std::filesystem::path file;
    std::string error;  // why the command line is Invalid
};

// Parses the arguments after the program name.
Options ParseOptions(const std::vector<std::string>& args);
// The usage text printed by --help and on bad options.
std::string Usage();
// The games file used when none is given: devserver/games.json in the
// resources folder (QUORVEL_RESOURCES, else share/quorvel beside the program).
std::filesystem::path DefaultGamesFile();

}  // namespace devserver
