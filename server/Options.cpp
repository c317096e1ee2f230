// Strict parsing of the command line: unknown options and bad values are
// errors, never guesses.
#include "server/Options.h"

#include <cstdint>
#include <cstdlib>

#include "server/ResourceFolder.h"
#include "server/http/Http.h"

namespace devserver {

// Turns the command line into an Options value. ParseOptions walks the arguments as option and
// value pairs, hands numbers with units to ParseDuration or ParseSize, and takes the games file
// from DefaultGamesFile when none was named. Nothing here throws on bad input or prints it: a
// failure comes back as mode Invalid with the reason in `error`, so callers look at the mode
// before any other field. The usage text spells out defaults that are set elsewhere, such as port
// 8787 and 8 threads, so a changed default has to be changed here too.
std::string Usage() {
    return "usage: quorvel-devserver [--host 127.0.0.1] [--port 8787] [--data DIR] [--games FILE]\n"
           "                         [--database URL] [--threads N] [--read-threads N]\n"
           "                         [--read-nice N] [--access-log FILE|-|off]\n"
           "                         [--instance NAME] [--hash-memory SIZE]\n"
           "                         [--token-lifetime TIME] [--session-lifetime TIME]\n"
           "                         [--tokens-per-player N] [--chat-retention TIME]\n"
           "                         [--picture-quota SIZE] [--database-max-size SIZE]\n"
           "       quorvel-devserver publish --game ID --name NAME --file FILE [--games FILE]\n"
           "       quorvel-devserver --help\n"
           "\n"
           "  --host      address to listen on (default 127.0.0.1, loopback only)\n"
           "  --port      port to listen on, 0 for any free one (default 8787)\n"
           "  --data      folder of the SQLite database (default ./devserver-data)\n"
           "  --games     games file (default <program "
           "folder>/../share/quorvel/devserver/games.json)\n"
           "  --database  postgresql://... to keep the data in PostgreSQL instead\n"
           "  --threads   workers that run requests, and database connections\n"
           "              (default 8); connections and held polls need no worker\n"
           "  --read-threads  how many of those workers run only plain reads (the\n"
           "              leaderboards), at a lower priority, so reads never hold\n"
           "              up score reports (default an eighth of --threads, at\n"
           "              least 1 when --threads is 2 or more; 0: reads run on\n"
           "              every worker)\n"
           "  --read-nice  how many nice steps below the others the read workers\n"
           "              run, 0-19 (default 19: a reader gets a core mostly where\n"
           "              no writer wants it; lower it when other busy programs\n"
           "              share the service's cores)\n"
           "  --access-log  one JSON line per request to FILE, - for standard output\n"
           "              (the default; the \"listening\" line then goes to standard\n"
           "              error) or off\n"
           "  --instance  this service's name in the access log (default HOST:PORT)\n"
           "  --hash-memory  memory that password checks running at once may take\n"
           "              together (default 256MiB); more wait their turn\n"
           "  --token-lifetime  how long a backend login's tokens work (default 30d)\n"
           "  --session-lifetime  how long a page session works (default 7d)\n"
           "  --tokens-per-player  live tokens of one kind a player keeps; a login\n"
           "              past it retires the oldest (default 5)\n"
           "  --chat-retention  chat messages, notices and pictures older than this\n"
           "              are deleted (default 90d)\n"
           "  --picture-quota  bytes of chat pictures one player may keep (default 8MiB)\n"
           "  --database-max-size  SQLite only: the largest the database may grow\n"
           "              (default: as far as the disk allows); past it writes answer 507\n"
           "  TIME is a number with s, m, h or d (plain: seconds); SIZE one with\n"
           "  KiB, MiB or GiB (plain: bytes)\n"
           "  publish     copy FILE in as the next version of dictionary NAME of game ID\n";
}

// Only joins the path; whether the file exists shows when the games are loaded. ParseOptions calls
// this last, and only when --games was not given.
std::filesystem::path DefaultGamesFile() {
    return ResourceFolder() / "devserver" / "games.json";
}

// Reads the last character as the unit and the rest as the count: "15m" becomes 15 and 60, so 900
// seconds. Zero is a valid result here; callers that need a positive time check for it themselves.
std::optional<std::chrono::seconds> ParseDuration(const std::string& text) {
    // back() on an empty string is undefined, so this has to come before the switch.
    if (text.empty())
        return std::nullopt;
    int64_t unit = 1;
    std::string digits = text;
    switch (text.back()) {
        case 's': unit = 1; break;
        case 'm': unit = 60; break;
        case 'h': unit = 3600; break;
        case 'd': unit = 86400; break;
        // Zero marks "no unit letter". The last character then stays part of the number: "90" is
        // parsed whole with a unit of 1, and a letter not listed above is left for ParseInt to
        // judge.
        default: unit = 0;
    }
    if (unit != 0)
        digits.pop_back();
    else
        unit = 1;
    auto value = http::ParseInt(digits);
    // Dividing the limit instead of multiplying the value keeps the check itself from overflowing.
    // For days the largest count accepted is 106751991167300.
    if (!value || *value < 0 || *value > INT64_MAX / unit)
        return std::nullopt;
    return std::chrono::seconds(*value * unit);
}

// Looks for a binary suffix at the end of the text, case-sensitively, and multiplies: "64KiB"
// gives 64 * 1024 = 65536. Without a suffix the whole text is a count of bytes. Zero is accepted.
std::optional<size_t> ParseSize(const std::string& text) {
    static const struct {
        const char* suffix;
        int64_t unit;
    } UNITS[] = {{"KiB", int64_t{1} << 10}, {"MiB", int64_t{1} << 20}, {"GiB", int64_t{1} << 30}};
    std::string digits = text;
    int64_t unit = 1;
    for (const auto& u : UNITS) {
        const std::string suffix = u.suffix;
        // Strictly longer, so a bare "KiB" is not cut down to an empty number but reaches ParseInt
        // whole. The suffixes differ in their first letter, so at most one matches and the loop
        // needs no break.
        if (text.size() > suffix.size() &&
            text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0) {
            digits = text.substr(0, text.size() - suffix.size());
            unit = u.unit;
        }
    }
    auto value = http::ParseInt(digits);
    // Same overflow check as in ParseDuration: with GiB the largest count is 8589934591, as one
    // more would reach 2^63.
    if (!value || *value < 0 || *value > INT64_MAX / unit)
        return std::nullopt;
    return static_cast<size_t>(*value * unit);
}

// Stops at the first error and reports that one. An option given twice keeps its last value.
// Checks that involve several options wait until the loop is done, so the order of the options
// does not matter to them.
Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    o.accessLog = "-";
    size_t i = 0;
    // The word counts only as the first argument; in the place of a later option it is refused
    // like an unknown one.
    if (!args.empty() && args[0] == "publish") {
        o.mode = Options::Mode::Publish;
        i = 1;
    }
    // Returns a copy of `o`, which still carries whatever was parsed before the error.
    auto invalid = [&o](std::string why) {
        o.mode = Options::Mode::Invalid;
        o.error = std::move(why);
        return o;
    };
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Tested before the value is fetched because help takes none. Since arguments are handled
        // in order, "--port abc --help" reports the bad port, while "--help --port abc" shows the
        // help.
        if (arg == "--help" || arg == "-h") {
            o.mode = Options::Mode::Help;
            return o;
        }
        // Every option from here on takes exactly one value. For a last argument standing alone
        // the name has not been looked at yet, hence the double wording.
        if (i + 1 >= args.size())
            return invalid("unknown option or missing value: " + arg);
        const std::string& value = args[++i];
        const bool publish = o.mode == Options::Mode::Publish;
        // The one option both modes share. The mode test in the other branches sends an option of
        // the wrong mode to the final else, where it is reported as unknown.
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
            // rfind with position 0 is a prefix test. The message leaves the value out, as a
            // database URL can carry a password.
            if (value.rfind("postgresql://", 0) != 0 && value.rfind("postgres://", 0) != 0)
                return invalid("--database takes a postgresql:// URL");
            o.database = value;
        } else if (!publish && arg == "--threads") {
            auto threads = http::ParseInt(value);
            if (!threads || *threads < 1 || *threads > 256)
                return invalid("bad thread count: " + value);
            o.threads = static_cast<size_t>(*threads);
        } else if (!publish && arg == "--read-threads") {
            // Zero is allowed, unlike for --threads: it replaces the -1 that stands for an
            // automatic share and turns separate read workers off.
            auto threads = http::ParseInt(value);
            if (!threads || *threads < 0 || *threads > 256)
                return invalid("bad thread count: " + value);
            o.readThreads = static_cast<int>(*threads);
        } else if (!publish && arg == "--read-nice") {
            auto nice = http::ParseInt(value);
            if (!nice || *nice < 0 || *nice > 19)
                return invalid("bad nice value (0-19): " + value);
            o.readNice = static_cast<int>(*nice);
        } else if (!publish && arg == "--access-log") {
            o.accessLog = value == "off" ? std::string() : value;
        } else if (!publish && arg == "--instance") {
            o.instance = value;
        } else if (!publish && (arg == "--token-lifetime" || arg == "--session-lifetime" ||
                                arg == "--chat-retention")) {
            // Three options share this branch; the nested conditional below yields a reference to
            // the matching field, which is then assigned.
            auto time = ParseDuration(value);
            if (!time || *time == std::chrono::seconds(0))
                return invalid("bad time for " + arg + ": " + value);
            (arg == "--token-lifetime"     ? o.limits.tokenLifetime
             : arg == "--session-lifetime" ? o.limits.sessionLifetime
                                           : o.limits.chatRetention) = *time;
        } else if (!publish && (arg == "--hash-memory" || arg == "--picture-quota" ||
                                arg == "--database-max-size")) {
            auto size = ParseSize(value);
            // Zero passes for the database size alone, where Service::Create takes it as no cap.
            if (!size || (*size == 0 && arg != "--database-max-size"))
                return invalid("bad size for " + arg + ": " + value);
            (arg == "--hash-memory"     ? o.limits.hashMemoryBytes
             : arg == "--picture-quota" ? o.limits.picturesPerPlayerBytes
                                        : o.limits.databaseMaxBytes) = *size;
        } else if (!publish && arg == "--tokens-per-player") {
            auto count = http::ParseInt(value);
            if (!count || *count < 1 || *count > 1000)
                return invalid("bad token count: " + value);
            o.limits.liveTokensPerPlayer = static_cast<size_t>(*count);
        } else if (publish && arg == "--game") {
            o.game = value;
        } else if (publish && arg == "--name") {
            o.name = value;
        } else if (publish && arg == "--file") {
            o.file = value;
        } else {
            return invalid("unknown option: " + arg);
        }
        // Without this, an empty --games would quietly mean the default file and an empty
        // --access-log would switch the log off. It looks at the raw value, so "off" passes.
        if (value.empty())
            return invalid("empty value for " + arg);
    }
    if (o.mode == Options::Mode::Publish && (o.game.empty() || o.name.empty() || o.file.empty()))
        return invalid("publish needs --game, --name and --file");
    // The first test keeps the automatic -1 out of the cast, which would turn it into a huge
    // number. Equal counts are refused as well, because 4 of 4 would leave no worker for writes.
    if (o.readThreads >= 0 && static_cast<size_t>(o.readThreads) >= o.threads)
        return invalid("--read-threads must be fewer than --threads");
    if (o.games.empty())
        o.games = DefaultGamesFile();
    return o;
}

}  // namespace devserver
