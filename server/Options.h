// Command line of quorvel-devserver: serve (the default) or publish.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/ServiceLimits.h"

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
    // How many of the `threads` workers run only plain reads, at a lower
    // priority; -1: an eighth of `threads`, at least 1 when `threads` > 1.
    int readThreads = -1;
    // How many steps below the other workers the read workers run (0-19).
    // The lowest by default: a reader then takes a core mostly where no
    // writer wants it (measured against 10: more new bests beside as many
    // readers, the same read p99). On a machine shared with other busy
    // programs, a lower value keeps reads from waiting behind them.
    int readNice = 19;
    // Where the JSON access lines go: "" nowhere (the in-process default),
    // "-" standard output (the command line's default), or a file.
    std::string accessLog;
    // The name of this service in the access log; empty: HOST:PORT.
    std::string instance;
    // What logins, tokens, chat and the database may cost.
    ServiceLimits limits;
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
// "30d", "12h", "15m", "90s" or plain seconds; nothing when malformed or negative.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text);
// "256MiB", "64KiB", "1GiB" or plain bytes; nothing when malformed.
std::optional<size_t> ParseSize(const std::string& text);
// The games file used when none is given: devserver/games.json in the
// resources folder (QUORVEL_RESOURCES, else share/quorvel beside the program).
std::filesystem::path DefaultGamesFile();

}  // namespace devserver
