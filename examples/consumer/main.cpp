// The smallest game that embeds the Quorvel client: it starts the client
// against the configured service, logs in as a guest, reports a score and
// reads it back from the leaderboard, headless, then quits. Every wait has a
// deadline; any failure is printed and ends the program with status 1.
//   quorvel-consumer [--name NAME] [--score N] [--seconds N] [--data-dir DIR]
//                    [--game-id ID --public-key KEY --leaderboard ID]
// The service's addresses come from the usual settings (QUORVEL_PAGE_URL, ...).
#include <quorvel/Quorvel.h>
#include <quorvel/engine/core/Clock.h>
#include <quorvel/engine/core/Loop.h>
#include <quorvel/engine/core/Settings.h>
#include <quorvel/engine/core/Time.h>
#include <quorvel/engine/web/ChromiumWebView.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Options {
    std::string name = "Consumer";
    int score = 1234;
    double seconds = 60;
    std::string dataDir;
    std::string gameId = "314ee562-5aa2-44ae-941c-04bd2c2e3c15";
    std::string publicKey = "Swpq0zPrxcwgUIp3v7gw";
    std::string leaderboard = "a156e1ac-3f20-44a6-830e-6a3d08f5df8f";
};

bool Parse(const std::vector<std::string>& args, Options& o) {
    for (size_t i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size())
            return false;
        const std::string& key = args[i];
        const std::string& value = args[i + 1];
        try {
            if (key == "--name")
                o.name = value;
            else if (key == "--score")
                o.score = std::stoi(value);
            else if (key == "--seconds")
                o.seconds = std::stod(value);
            else if (key == "--data-dir")
                o.dataDir = value;
            else if (key == "--game-id")
                o.gameId = value;
            else if (key == "--public-key")
                o.publicKey = value;
            else if (key == "--leaderboard")
                o.leaderboard = value;
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

// Frames on the wall clock, about 60 a second, until `done` or the deadline.
bool RunUntil(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline) {
    using Steady = std::chrono::steady_clock;
    double last = quorvel::engine::Time::GetClock().Seconds();
    while (!done()) {
        if (Steady::now() >= deadline)
            return false;
        double now = quorvel::engine::Time::GetClock().Seconds();
        quorvel::engine::Loop::Frame(static_cast<float>(now - last));
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return true;
}

int Fail(const std::string& why) {
    std::cerr << "quorvel-consumer: " << why << "\n";
    return 1;
}

std::string Why(const quorvel::ResponseData& reply) {
    if (!reply.Error())
        return "no error record";
    return "error " + std::to_string(static_cast<int>(reply.Error()->Code())) + " " +
           reply.Error()->Message();
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(std::vector<std::string>(argv + 1, argv + argc), o)) {
        std::cerr
            << "usage: quorvel-consumer [--name NAME] [--score N] [--seconds N] [--data-dir DIR]\n"
               "                        [--game-id ID] [--public-key KEY] [--leaderboard ID]\n";
        return 2;
    }
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(o.seconds));

    // 1. Settings and the platform: the wall clock and the real browser.
    if (!o.dataDir.empty())
        quorvel::engine::Settings::Set("data_dir", o.dataDir);
    quorvel::engine::Time::SetClock(std::make_shared<quorvel::engine::SystemClock>());
    quorvel::engine::ChromiumWebView::InstallAsFactory();

    // 2. Start-up: the game's identity at the service, told when ready.
    bool ready = false, readyOk = false;
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = o.gameId;
    config->PublicKey = o.publicKey;
    config->OnReadyCallback = [&](const quorvel::InitializedResponseData& reply) {
        ready = true;
        readyOk = reply.Success();
    };
    quorvel::MainController::Init(config);
    if (!RunUntil([&] { return ready; }, deadline))
        return Fail("the client did not become ready in time");
    if (!readyOk)
        return Fail("the client started without its service");
    std::cout << "quorvel-consumer: client ready\n";

    // 3. A guest login; the page says "authorised" when it is done.
    bool authorised = false;
    quorvel::Events::OnPlayerAuthorized +=
        [&](const quorvel::AuthorizedEvent&) { authorised = true; };
    quorvel::Auth::AuthorizeAsGuest(o.name);
    if (!RunUntil([&] { return authorised || quorvel::Auth::IsAuthorized(); }, deadline))
        return Fail("the guest login was not confirmed in time");
    std::cout << "quorvel-consumer: logged in as " << o.name << "\n";

    // 4. A score report, confirmed by the page.
    std::optional<bool> reported;
    std::string reportWhy;
    quorvel::Social::ReportLeaderboardScore(o.leaderboard, static_cast<float>(o.score),
                                            std::string(""),
                                            [&](const quorvel::ResponseData& reply) {
                                                reported = reply.Success();
                                                reportWhy = Why(reply);
                                            });
    if (!RunUntil([&] { return reported.has_value(); }, deadline))
        return Fail("the score report was not confirmed");
    if (!*reported)
        return Fail("the score report failed: " + reportWhy);

    // 5. The leaderboard, read back through the page.
    std::optional<int> boardScore;
    bool boardDone = false;
    std::string boardWhy;
    quorvel::Social::GetLeaderboardScores(o.leaderboard,
                                          [&](const quorvel::GetLeaderboardResponseData& reply) {
                                              boardDone = true;
                                              if (!reply.Success())
                                                  boardWhy = Why(reply);
                                              for (const auto& record : reply.data.records)
                                                  if (record.DisplayName() == o.name)
                                                      boardScore = record.score;
                                          });
    if (!RunUntil([&] { return boardDone; }, deadline))
        return Fail("the leaderboard did not arrive in time");
    if (!boardWhy.empty())
        return Fail("reading the leaderboard failed: " + boardWhy);
    if (!boardScore)
        return Fail("the leaderboard holds no record of " + o.name);
    std::cout << "quorvel-consumer: leaderboard " << o.leaderboard << " holds " << o.name
              << " with " << *boardScore << "\n";
    return *boardScore == o.score ? 0 : Fail("the leaderboard holds another score");
}
