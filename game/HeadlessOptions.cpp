// Options are checked in full before anything runs, so a bad one never
// leaves a half-written data folder behind.
#include "game/HeadlessOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "game/OptionChecks.h"

namespace defusal {

namespace {

// Converts the whole text or fails, and leaves `out` untouched on failure. "60x" is refused
// because strtod stops at the x, short of the end; "1e999" because it overflows and sets errno;
// "inf" and "nan" because strtod accepts them but isfinite does not.
bool toNumber(const std::string& text, double& out) {
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so a value left by an earlier call
    // would make a good number look bad.
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

}  // namespace

// One pass from left to right that stops at the first bad option. `out` then still holds the
// options read before it, so use it only when the result is true. A repeated option overwrites the
// earlier value, and --help does not end the pass: a bad option after it still fails.
bool HeadlessOptions::parse(const std::vector<std::string>& args, HeadlessOptions& out,
                            std::string& error) {
    out = HeadlessOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first '=' only, so a value may contain more of them: "--data-dir=a=b"
        // gives the name "--data-dir" and the value "a=b". "--seed=" has a value that is present
        // but empty, so the next argument is not taken in its place.
        if (auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        // A value after '=' wins; otherwise the next argument is used up by moving `i`, which
        // keeps the loop from reading it as an option. It is taken whatever it looks like: in
        // "--seed --fps" the seed's text is "--fps".
        auto takeValue = [&]() -> std::optional<std::string> {
            if (value)
                return value;
            if (i + 1 >= args.size())
                return std::nullopt;
            return args[++i];
        };
        if (name == "--headless")
            continue;
        if (name == "--help" || name == "-h") {
            out.help = true;
            continue;
        }
        if (name == "--online") {
            out.online = true;
            continue;
        }
        // A name listed here also needs a branch below; without one its value would be read and
        // silently dropped.
        static const std::vector<std::string> valued = {
            "--seed", "--fps", "--seconds", "--bot", "--taps", "--data-dir", "--nickname"};
        // Comes before takeValue, which may move `i`: the message can quote the argument as typed,
        // and an unknown option in last place is reported as unknown rather than as lacking a
        // value.
        if (std::find(valued.begin(), valued.end(), name) == valued.end()) {
            error = "unknown option '" + args[i] + "'";
            return false;
        }
        std::optional<std::string> v = takeValue();
        if (!v) {
            error = "option " + name + " needs a value";
            return false;
        }
        if (name == "--seed") {
            uint32_t s = 0;
            // The check's message doubles as its result: an empty one means the value passed.
            error = options::checkSeed(*v, s);
            if (!error.empty())
                return false;
            out.seed = s;
        } else if (name == "--fps") {
            double f = 0;
            // toNumber runs first, so the range is tested only on a number that was really read.
            // Both ends are allowed. The runner divides 1 by this rate to get the frame length, so
            // it must not be 0.
            if (!toNumber(*v, f) || f < 3 || f > 1000) {
                error = "--fps takes a number from 3 to 1000, not '" + *v + "'";
                return false;
            }
            out.fps = f;
        } else if (name == "--seconds") {
            double s = 0;
            // Zero is refused and does not mean "no limit"; leaving the option out is what lets
            // the run end by itself.
            if (!toNumber(*v, s) || s <= 0) {
                error = "--seconds takes a positive number, not '" + *v + "'";
                return false;
            }
            out.seconds = s;
        } else if (name == "--bot") {
            if (*v == "none") {
                out.bot = BotKind::None;
            } else if (*v == "perfect") {
                out.bot = BotKind::Perfect;
            } else if (*v == "random") {
                out.bot = BotKind::Random;
            } else {
                error = "--bot takes none, perfect or random, not '" + *v + "'";
                return false;
            }
        } else if (name == "--taps") {
            std::vector<double> taps;
            size_t start = 0;
            // `<=` lets an empty item at the very end be seen and refused. For "1," the comma is
            // at 1, so `start` becomes 2, equal to the size; the item is then "" and toNumber
            // fails. An empty list fails the same way.
            while (start <= v->size()) {
                size_t comma = v->find(',', start);
                std::string item = v->substr(
                    start, comma == std::string::npos ? std::string::npos : comma - start);
                double t = 0;
                if (!toNumber(item, t) || t < 0) {
                    error =
                        "--taps takes game times in seconds separated by commas, not '" + *v + "'";
                    return false;
                }
                taps.push_back(t);
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
            // HeadlessRunner::queueTaps moves one index forward and stops at the first time not
            // yet due. Unsorted, "5,2" would hold back the tap at 2 until 5.
            std::sort(taps.begin(), taps.end());
            out.taps = taps;
        } else if (name == "--data-dir") {
            // Looks at the text of the name here; HeadlessRunner::main calls checkDataDirUsable on
            // the folder once all options have parsed.
            error = options::checkDataDirName(*v);
            if (!error.empty())
                return false;
            out.dataDir = *v;
        } else if (name == "--nickname") {
            // The same rule as the nickname scene, so a run cannot store a
            // name that a player could not.
            error = options::checkNickname(*v);
            if (!error.empty())
                return false;
            out.nickname = *v;
        }
    }
    return true;
}

// HeadlessRunner::main prints this to standard output for --help, and to standard error below the
// message for a bad option. The ranges and defaults are written out by hand, so a change to a
// limit in parse, a default in HeadlessOptions or a field that the runner writes has to be
// repeated here.
std::string HeadlessOptions::usage(const std::string& program) {
    return "Usage: " + program +
           " --headless [options]\n"
           "Runs the game without a window on the fixed-step loop, on a manual clock\n"
           "(frames as fast as the machine goes), offline, and writes one JSON object per\n"
           "line to standard output: state changes, cuts, result boards and a summary.\n"
           "\n"
           "Options:\n"
           "  --seed N          seed of the shared random generator at every game scene\n"
           "                    start (0-4294967295); default: the milliseconds of the clock\n"
           "  --fps F           frames per second of the simulation (3-1000, default 60)\n"
           "  --seconds S       game time to run, in seconds; default: until the first game\n"
           "                    has ended (or nothing more can happen)\n"
           "  --bot KIND        who taps: none (starts games, never cuts: the bomb explodes\n"
           "                    at the timer), perfect (cuts when the pliers are closest to\n"
           "                    the zone centre), random (taps at random moments); every bot\n"
           "                    taps the title and the result board and enters a nickname\n"
           "                    when asked for one. Default: none\n"
           "  --taps T1,T2,...  tap at these game times (seconds) instead of a bot\n"
           "  --data-dir DIR    the data folder (preferences), so that runs do not touch\n"
           "                    the player's own; default: the app's data folder\n"
           "  --nickname NAME   store this nickname (at least 3 characters) before the\n"
           "                    start, so that the nickname scene is skipped\n"
           "  --online          start the Quorvel client against the configured service\n"
           "                    (QUORVEL_PAGE_URL, QUORVEL_API_URL, ...): real web view,\n"
           "                    real HTTP, the wall clock, frames paced at --fps\n"
           "  --help            show this text\n"
           "\n"
           "Output lines:\n"
           "  {\"t\":..,\"event\":\"scene\",\"scene\":..}          a scene was loaded\n"
           "  {\"t\":..,\"event\":\"state\",\"state\":0-3}        0 title, 1 playing, 2 "
           "exploding,\n"
           "                                              3 result board\n"
           "  "
           "{\"t\":..,\"event\":\"stage\",\"bomb\":..,\"stage\":..,\"stageCables\":..,\"timer\":..,"
           "\n"
           "   \"timeBonus\":..}                             a stage began: its number in the "
           "bomb,\n"
           "                                              its cables, the timer's seconds and the\n"
           "                                              time bonus credited so far\n"
           "  "
           "{\"t\":..,\"event\":\"cut\",\"bomb\":..,\"stage\":..,\"stageCables\":..,\"cable\":..,\n"
           "   \"cables\":..,\"z\":..,\"precision\":..,\"timeLeft\":..}\n"
           "                                              a hit: the cable of the stage, cables "
           "cut\n"
           "                                              so far counting it, the timer's seconds "
           "left\n"
           "  Every line is written out as soon as it happens.\n"
           "  "
           "{\"t\":..,\"event\":\"board\",\"cables\":..,\"precision\":..,\"time\":..,\"total\":..}"
           "\n"
           "  {\"event\":\"summary\",\"games\":..,\"highScore\":..}  last line\n"
           "\n"
           "Exit codes: 0 done, 2 bad options or a data folder that cannot be written.\n";
}

}  // namespace defusal
