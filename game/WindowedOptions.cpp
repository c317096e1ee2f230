// Checked in full before the window opens; "--name=value" works as in the
// headless runner.
#include "game/WindowedOptions.h"

#include "game/OptionChecks.h"

namespace defusal {

// Turns the argument list into a filled WindowedOptions and stops at the first bad argument. An
// option with a value fetches its text through the value lambda, passes it to a checker in options
// and stores the result at once; a single test at the end of the loop then takes any text in error
// as a failure. So error must come in empty, and after false the contents of o are not to be used.
// A repeated option overwrites the earlier one.
bool WindowedOptions::parse(const std::vector<std::string>& args, WindowedOptions& o,
                            std::string& error) {
    o = WindowedOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Splits at the first = only, so --data-dir=a=b gives the folder a=b. An argument with a
        // single dash is not split.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        auto value = [&](std::string& out) {
            // An inline value counts even when it is empty: --data-dir= reaches the checker, which
            // refuses it.
            if (inlineValue) {
                out = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // Moves the loop's own index, so the value is not read again as an option.
            out = args[++i];
            return true;
        };
        std::string v;
        if (name == "--help" || name == "-h") {
            // Reading goes on after this, so a bad argument further on still fails the parse.
            o.help = true;
        } else if (name == "--data-dir") {
            if (!value(v))
                return false;
            error = options::checkDataDirName(v);
            o.dataDir = v;
        } else if (name == "--nickname") {
            if (!value(v))
                return false;
            error = options::checkNickname(v);
            o.nickname = v;
        } else if (name == "--seed") {
            if (!value(v))
                return false;
            uint32_t s = 0;
            error = options::checkSeed(v, s);
            o.seed = s;
        } else if (name == "--width" || name == "--height") {
            if (!value(v))
                return false;
            long n = 0;
            bool width = name == "--width";
            // The minimum depends on the side: 319 is refused as a width but accepted as a height.
            // MAX_SIDE keeps n well within an int.
            error = options::checkWholeNumber(name, v, width ? 320 : 200, MAX_SIDE, n);
            (width ? o.width : o.height) = static_cast<int>(n);
        } else if (name == "--fullscreen") {
            o.fullscreen = true;
        } else if (name == "--offline") {
            o.offline = true;
        } else if (name == "--no-vsync") {
            o.vsync = false;
        } else {
            // Quotes args[i] because name may have lost its =value part by now.
            error = "unknown option '" + args[i] + "'";
        }
        if (!error.empty())
            return false;
    }
    return true;
}

// The limits and defaults are written out as text, so they must be changed together with parse,
// the member defaults and MIN_NICK_LENGTH.
std::string WindowedOptions::usage(const std::string& program) {
    return "Usage: " + program +
           " [options]       the game in a window\n"
           "       " +
           program +
           " --headless ...  the game without a window (see --headless --help)\n\n"
           "Options:\n"
           "  --data-dir DIR     keep preferences and saves in DIR (created if missing)\n"
           "  --nickname NAME    store NAME (at least 3 characters) as the nickname before the "
           "start\n"
           "  --seed N           use N (0-4294967295) as the random seed of every game\n"
           "  --width W, --height H   window size (default 1280x720; at least 320x200,\n"
           "                     at most 16384 a side)\n"
           "  --fullscreen       fill the screen\n"
           "  --offline          play without the online service (no login, no leaderboard)\n"
           "  --no-vsync         do not wait for the display between frames\n"
           "Keys: Space or a click taps; the window can be resized.\n"
           "Exit codes: 0 after play, 1 without a window, 2 bad options or a data folder\n"
           "that cannot be written.\n";
}

}  // namespace defusal
