// The examples app: a screen chooser and the four example screens of the
// Quorvel client, in a window when this build has one, else headless.
//   quorvel-examples [--screen NAME] [--data-dir DIR]
//   quorvel-examples --headless [--screen NAME] [--seconds N]
//   quorvel-examples --headless --tour               (the feature tour's calls, printed)
//   quorvel-examples --screenshots DIR [--seconds N]   (offscreen pictures of each screen)
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "examples/ExampleScenes.h"
#include "examples/ExampleSettings.h"
#include "examples/HeadlessTour.h"
#include "examples/QuorvelExample.h"
#include "examples/QuorvelExampleGuilds.h"
#include "examples/ScreenshotFolder.h"
#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/SceneManager.h"
#include "quorvel/engine/core/Settings.h"
#include "quorvel/engine/core/Time.h"
#ifdef QV_HAVE_BROWSER
#include "quorvel/engine/web/ChromiumWebView.h"
#endif
#ifdef QV_HAVE_MEDIA
#include "quorvel/engine/media/MediaBackend.h"
#endif

namespace {

// The command line as Parse leaves it. Main looks at headless before anything else: without it,
// tour is not consulted, and with it, screenshots is not.
struct Options {
    bool headless = false;
    bool tour = false;
    bool help = false;
    std::string screen = examples::SCENE_CHOOSER;
    std::string dataDir;
    std::string screenshots;
    // Zero means different things by mode: a headless run goes on until stopped, while a
    // screenshot is taken without waiting.
    double seconds = 0;
};

const char* USAGE =
    "Usage: quorvel-examples [options]\n"
    "  --screen NAME        start at a screen: Examples (the chooser), QuorvelExample,\n"
    "                       QuorvelExampleGuilds, QuorvelExampleSizes, QuorvelPrivateChannel\n"
    "  --data-dir DIR       keep the client's files in DIR\n"
    "  --headless           no window; run the screen for --seconds (0: until stopped)\n"
    "  --seconds N          how long a headless run or each screenshot waits\n"
    "  --tour               with --headless: press the feature tour's buttons in turn (login,\n"
    "                       report, read, guild, chat), print each result as it comes, then end\n"
    "                       (exit 1 when a call was never answered)\n"
    "  --screenshots DIR    draw each screen offscreen after --seconds and write DIR/<screen>.png\n"
    "                       (DIR is created when missing)\n"
    "The service is the one the settings name (QUORVEL_PAGE_URL, ...); `make examples` starts a "
    "local one.\n";

// Reads the options from left to right and stops at the first bad one, with its reason in error.
// When an option is repeated, the last value wins. Help does not end the parsing, so a bad option
// after it is still refused.
bool Parse(const std::vector<std::string>& args, Options& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument as the option's value and moves i onto it, so the loop's own
        // step then passes it. Whatever comes next is taken, even if it looks like an option:
        // "--screen --tour" asks for a screen named "--tour". The name in a stays valid, as it
        // refers to the element and not to i.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--tour") {
            o.tour = true;
        } else if (a == "--screen") {
            if (!value(o.screen))
                return false;
            // Looks the name up among the registered scenes, so main must register them before it
            // parses.
            if (!quorvel::engine::SceneManager::Has(o.screen)) {
                error = "no screen named " + o.screen;
                return false;
            }
        } else if (a == "--data-dir") {
            if (!value(o.dataDir))
                return false;
        } else if (a == "--screenshots") {
            if (!value(o.screenshots))
                return false;
        } else if (a == "--seconds") {
            std::string v;
            if (!value(v))
                return false;
            try {
                // stod stops quietly at the first character it cannot use, so the count of
                // characters read is compared with the length. For "5s" it reads 1 of 2 and the
                // value is refused. The throw here shares the handler with stod's own exceptions,
                // so each bad number gives the same message.
                size_t used = 0;
                o.seconds = std::stod(v, &used);
                if (used != v.size() || o.seconds < 0)
                    throw std::invalid_argument(v);
            } catch (const std::exception&) {
                error = "--seconds takes a number of seconds, not " + v;
                return false;
            }
        } else {
            error = "unknown option " + a;
            return false;
        }
    }
    return true;
}

/// Frames on the wall clock at about 60 a second, while `more` says so.
template <typename More>
void RunFrames(More more) {
    using Steady = std::chrono::steady_clock;
    // One sixtieth of a second. A frame that took 5 ms is followed by a sleep of about 11.7 ms;
    // one that took 20 ms is followed by the next frame at once.
    const auto budget = std::chrono::microseconds(16667);
    double last = quorvel::engine::Time::GetClock().Seconds();
    // The condition is tested before each frame, so no frame runs if it is false from the start.
    // Pacing uses the steady clock, while the time passed to the frame comes from the engine's
    // clock.
    while (more()) {
        auto started = Steady::now();
        double now = quorvel::engine::Time::GetClock().Seconds();
        quorvel::engine::Loop::Frame(static_cast<float>(now - last));
        last = now;
        auto spent = Steady::now() - started;
        if (spent < budget)
            std::this_thread::sleep_for(budget - spent);
    }
}

/// For the pictures: the guild screen creates a guild through its own form
/// and reloads it, as a player would.
bool ShowAGuild() {
    auto* host = quorvel::engine::GameObject::Find("Guilds");
    auto* guilds = host ? host->GetComponent<examples::QuorvelExampleGuilds>() : nullptr;
    if (!guilds)
        return false;
    guilds->_guildName->text = "Wire Cutters";
    guilds->_guildDescription->text = "Steady hands only";
    // Clicking the real button runs the same handler as a player's press, so the picture shows
    // what the form itself produces.
    guilds->_createGuild->Click();
    double until = quorvel::engine::Time::GetClock().Seconds() + 20;
    // Frames must keep running here for the guild state to change. The wait ends when the player
    // is in the guild or after 20 seconds; running out of time is not reported, and the picture is
    // taken anyway.
    RunFrames([&] {
        return guilds->guildState() != examples::GuildState::InGuild &&
               quorvel::engine::Time::GetClock().Seconds() < until;
    });
    // The reload is only started here. The frames that the next picture waits through give it time
    // to finish.
    guilds->_refreshBtn->Click();
    return true;
}

}  // namespace

// Exit status 2 means the command line or this build cannot do what was asked, 1 means a run that
// failed, 0 success.
int main(int argc, char** argv) {
    examples::registerExampleScenes();
    Options o;
    std::string error;
    if (!Parse(std::vector<std::string>(argv + 1, argv + argc), o, error)) {
        std::cerr << "quorvel-examples: " << error << "\n\n" << USAGE;
        return 2;
    }
    if (o.help) {
        std::cout << USAGE;
        return 0;
    }
    // Set before any scene is loaded, because a screen starts the client as soon as it runs.
    if (!o.dataDir.empty())
        quorvel::engine::Settings::Set("data_dir", o.dataDir);
#ifdef QV_HAVE_BROWSER
    quorvel::engine::ChromiumWebView::InstallAsFactory();
#endif

#ifdef QV_HAVE_MEDIA
    if (!o.headless) {
        quorvel::engine::media::MediaOptions mo;
        mo.title = "Quorvel examples";
        mo.audio = false;
        // Screenshots still need the media backend, but its window stays hidden.
        mo.hidden = !o.screenshots.empty();
        auto* media = quorvel::engine::media::MediaBackend::Open(mo);
        if (!media) {
            std::cerr << "quorvel-examples: no window could be opened; run it with --headless\n";
            return 1;
        }
        if (!o.screenshots.empty()) {
            // An empty result means the folder is ready. Checking it before the first screen
            // avoids a long wait that ends in a picture that cannot be written.
            if (std::string failed = examples::PrepareScreenshotFolder(o.screenshots);
                !failed.empty()) {
                std::cerr << "quorvel-examples: " << failed << "\n";
                return 1;
            }
            // Runs frames for the chosen time, then saves what is drawn. If PumpEvents returns
            // false the wait ends early but the picture is still taken; only a failed write makes
            // this return false.
            auto shoot = [&](const std::string& name) {
                double until = quorvel::engine::Time::GetClock().Seconds() + o.seconds;
                RunFrames([&] {
                    return media->PumpEvents() && quorvel::engine::Time::GetClock().Seconds() < until;
                });
                std::string path = o.screenshots + "/" + name + ".png";
                if (!media->Screenshot().SavePng(path)) {
                    std::cerr << "quorvel-examples: cannot write " << path << "\n";
                    return false;
                }
                std::cout << "wrote " << path << "\n";
                return true;
            };
            // The loop tells screens apart by comparing these pointers with the same constants, so
            // the entries must be the constants themselves and not literals with equal text.
            const char* screens[] = {examples::SCENE_CHOOSER, examples::SCENE_FEATURES,
                                     examples::SCENE_GUILDS, examples::SCENE_SIZES,
                                     examples::SCENE_PRIVATE_CHANNEL};
            for (const char* screen : screens) {
                quorvel::engine::SceneManager::LoadSceneNow(screen);
                quorvel::engine::Loop::Frame(0);  // the screen starts the client
                // The pictures show the screens with the demo account signed in.
                // The guild screen learns the player's id from the login itself,
                // so it gets a login of its own.
                if (screen == examples::SCENE_FEATURES || screen == examples::SCENE_GUILDS)
                    examples::ExampleSettings::LoginWithCredentials();
                if (!shoot(screen))
                    return 1;
                // This screen is pictured twice, the second time with the client's window open.
                if (screen == examples::SCENE_FEATURES) {
                    quorvel::MainController::Open();
                    if (!shoot(std::string(screen) + "-window"))
                        return 1;
                    // The window is closed and the account logged out before the next screen
                    // loads, so that the guild screen's login is a new one.
                    quorvel::MainController::Close();
                    quorvel::Auth::ForceLogout();
                }
                if (screen == examples::SCENE_GUILDS && !ShowAGuild())
                    return 1;
                // The first guild picture shows the screen before the form is used, this one after
                // ShowAGuild has filled and sent it.
                if (screen == examples::SCENE_GUILDS && !shoot(std::string(screen) + "-guild"))
                    return 1;
            }
            return 0;
        }
        quorvel::engine::SceneManager::LoadSceneNow(o.screen);
        // In a window the run lasts until PumpEvents returns false; the seconds option plays no
        // part.
        RunFrames([&] { return media->PumpEvents(); });
        return 0;
    }
#else
    if (!o.headless) {
        std::cerr << "quorvel-examples: this build has no window support; run it with --headless\n";
        return 2;
    }
#endif
    if (o.tour) {
        // The tour prints every log line itself, in order with its steps.
        quorvel::engine::Log::SetConsole(false);
        // The tour needs the feature screen, so a screen chosen on the command line is not used
        // here.
        quorvel::engine::SceneManager::LoadSceneNow(examples::SCENE_FEATURES);
        auto* host = quorvel::engine::GameObject::Find("FeatureTour");
        auto* tour = host->AddComponent<examples::HeadlessTour>();
        // The screen and the output are set before RunFrames runs the first frame, so the tour has
        // both when it begins.
        tour->screen = host->GetComponent<examples::QuorvelExample>();
        tour->out = &std::cout;
        RunFrames([&] { return !tour->finished(); });
        // Only calls that were never answered count against the exit status; an answer that
        // reports a failure does not.
        return tour->timedOut() == 0 ? 0 : 1;
    }
    quorvel::engine::SceneManager::LoadSceneNow(o.screen);
    double until = quorvel::engine::Time::GetClock().Seconds() + o.seconds;
    // Zero seconds is tested first, so the deadline, which would already have passed, does not end
    // an unlimited run.
    RunFrames([&] { return o.seconds == 0 || quorvel::engine::Time::GetClock().Seconds() < until; });
    return 0;
}
