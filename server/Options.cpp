// Strict parsing of the command line: unknown options and bad values are
// errors, never guesses.
#include "server/Options.h"

#include <cstdlib>

#include "server/ResourceFolder.h"
#include "server/http/Http.h"

namespace devserver {

std::string Usage() {
    return "usage: quorvel-devserver [--host 127.0.0.1] [--port 8787] [--data DIR] [--games FILE]\n"
           "                         [--database URL] [--threads N] [--access-log FILE|-|off]\n"
           "                         [--instance NAME]\n"
           "       quorvel-devserver publish --game ID --name NAME --file FILE [--games FILE]\n"
           "       quorvel-devserver --help\n"
           "\n"
           "  --host      address to listen on (default 127.0.0.1, loopback only)\n"
           "  --port      port to listen on, 0 for any free one (default 8787)\n"
           "  --data      folder of the SQLite database (default ./devserver-data)\n"
           "  --games     games file (default <program "
           "folder>/../share/quorvel/devserver/games.json)\n"
           "  --database  postgresql://... to keep the data in PostgreSQL instead\n"
           "  --threads   workers kept ready and database connections (default 8);\n"
           "              more workers start while these are all busy\n"
           "  --access-log  one JSON line per request to FILE, - for standard output\n"
           "              (the default; the \"listening\" line then goes to standard\n"
           "              error) or off\n"
           "  --instance  this service's name in the access log (default HOST:PORT)\n"
           "  publish     copy FILE in as the next version of dictionary NAME of game ID\n";
}

std::filesystem::path DefaultGamesFile() {
    return ResourceFolder() / "devserver" / "games.json";
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    o.accessLog = "-";
    size_t i = 0;
    if (!args.empty() && args[0] == "publish") {
        o.mode = Options::Mode::Publish;
        i = 1;
    }
    auto invalid = [&o](std::string why) {
        o.mode = Options::Mode::Invalid;
        o.error = std::move(why);
        return o;
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            o.mode = Options::Mode::Help;
            return o;
        }
        if (i + 1 >= args.size())
            return invalid("unknown option or missing value: " + arg);
        const std::string& value = args[++i];
        const bool publish = o.mode == Options::Mode::Publish;
        if (arg == "--games") {
            o.games = value;
        } else if (!publish && arg == "--host") {
            o.host = value;
        } else if (!publish && arg == "--port") {
            auto port = http::ParseInt(value);
            if (!port || *port < 0 || *port > 65535)
                return invalid("bad port: " + value);
            o.port = static_cast<int>(*port);
        } else if (!publish && arg == "--data") {
            o.data = value;
        } else if (!publish && arg == "--database") {
            if (value.rfind("postgresql://", 0) != 0 && value.rfind("postgres://", 0) != 0)
                return invalid("--database takes a postgresql:// URL");
            o.database = value;
        } else if (!publish && arg == "--threads") {
            auto threads = http::ParseInt(value);
            if (!threads || *threads < 1 || *threads > 256)
                return invalid("bad thread count: " + value);
            o.threads = static_cast<size_t>(*threads);
        } else if (!publish && arg == "--access-log") {
            o.accessLog = value == "off" ? std::string() : value;
        } else if (!publish && arg == "--instance") {
            o.instance = value;
        } else if (publish && arg == "--game") {
            o.game = value;
        } else if (publish && arg == "--name") {
            o.name = value;
        } else if (publish && arg == "--file") {
            o.file = value;
        } else {
            return invalid("unknown option: " + arg);
        }
        if (value.empty())
            return invalid("empty value for " + arg);
    }
    if (o.mode == Options::Mode::Publish && (o.game.empty() || o.name.empty() || o.file.empty()))
        return invalid("publish needs --game, --name and --file");
    if (o.games.empty())
        o.games = DefaultGamesFile();
    return o;
}

}  // namespace devserver
