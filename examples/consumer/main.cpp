// A small game of someone else's that embeds the Quorvel client, written
// from docs/integrating.md alone: it starts the client against the
// configured service, logs in as a guest, reports a score and reads its own
// rank, logs in to the backend and saves and loads a slot, reports an
// achievement and sends a chat line, headless, then quits. Every wait has a
// deadline; any failure is printed and ends the program with status 1.
//   quorvel-consumer [--name NAME] [--score N] [--seconds N] [--data-dir DIR]
//                    [--game-id ID --public-key KEY --leaderboard ID] [--channel ID]
//                    [--stay-until FILE]
// The service's addresses come from the usual settings (QUORVEL_PAGE_URL, ...).
// Without --data-dir the client keeps its files in a folder named after this
// program ($XDG_DATA_HOME/quorvel-consumer).
#include <quorvel/Quorvel.h>
#include <quorvel/client/http/Utils.h>
#include <quorvel/engine/core/Clock.h>
#include <quorvel/engine/core/Loop.h>
#include <quorvel/engine/core/Settings.h>
#include <quorvel/engine/core/Time.h>
#include <quorvel/engine/web/ChromiumWebView.h>

#include <chrono>
#include <filesystem>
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
    double seconds = 90;
    std::string dataDir;
    std::string gameId = "314ee562-5aa2-44ae-941c-04bd2c2e3c15";
    std::string publicKey = "Swpq0zPrxcwgUIp3v7gw";
    std::string leaderboard = "a156e1ac-3f20-44a6-830e-6a3d08f5df8f";
    std::string channel = "consumer-room";
    std::string stayUntil;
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
            else if (key == "--channel")
                o.channel = value;
            else if (key == "--stay-until")
                o.stayUntil = value;
            else
                return false;
        } catch (const std::exception&) {
            return false;
        }
    }
    return true;
}

std::chrono::steady_clock::time_point g_Deadline;

// Frames on the wall clock, about 60 a second, until `done` or the deadline.
// Every callback of the client runs inside one of these frames.
bool RunUntil(const std::function<bool()>& done) {
    double last = quorvel::engine::Time::GetClock().Seconds();
    while (!done()) {
        if (std::chrono::steady_clock::now() >= g_Deadline)
            return false;
        double now = quorvel::engine::Time::GetClock().Seconds();
        quorvel::engine::Loop::Frame(static_cast<float>(now - last));
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return true;
}

// Waits for the first answer of one call. A callback can run again for the
// same call (a held command that is sent again); the first answer is kept.
template <typename Reply>
struct Answer {
    std::optional<Reply> reply;
    std::function<void(const Reply&)> Callback() {
        return [this](const Reply& r) {
            if (!reply)
                reply = r;
        };
    }
    bool Wait() {
        return RunUntil([this] { return reply.has_value(); });
    }
};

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

// A step that ended: its failure, or nothing when it succeeded.
template <typename Reply>
std::optional<std::string> Check(Answer<Reply>& answer, const std::string& what) {
    if (!answer.Wait())
        return what + " was not answered in time";
    if (!answer.reply->Success())
        return what + " failed: " + Why(*answer.reply);
    return std::nullopt;
}

void Say(const std::string& line) { std::cout << "quorvel-consumer: " << line << "\n"; }

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!Parse(std::vector<std::string>(argv + 1, argv + argc), o)) {
        std::cerr
            << "usage: quorvel-consumer [--name NAME] [--score N] [--seconds N] [--data-dir DIR]\n"
               "                        [--game-id ID] [--public-key KEY] [--leaderboard ID]\n"
               "                        [--channel ID] [--stay-until FILE]\n";
        return 2;
    }
    g_Deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                     std::chrono::duration<double>(o.seconds));

    // 1. Settings and the platform: the wall clock and the real browser.
    if (!o.dataDir.empty())
        quorvel::engine::Settings::Set("data_dir", o.dataDir);
    quorvel::engine::Time::SetClock(std::make_shared<quorvel::engine::SystemClock>());
    quorvel::engine::ChromiumWebView::InstallAsFactory();

    // 2. Start-up: the game's identity at the service, told once when ready.
    Answer<quorvel::InitializedResponseData> ready;
    auto config = std::make_shared<quorvel::Config>();
    config->GameId = o.gameId;
    config->PublicKey = o.publicKey;
    config->OnReadyCallback = ready.Callback();
    quorvel::MainController::Init(config);
    if (auto failed = Check(ready, "the start-up"))
        return Fail(*failed);
    Say("client ready");

    // 3. A guest login. Its callback says only that the page took the
    // command; the login itself is the "authorised" event.
    bool authorised = false;
    quorvel::Events::OnPlayerAuthorized += [&](const quorvel::AuthorizedEvent&) { authorised = true; };
    quorvel::Auth::AuthorizeAsGuest(o.name);
    if (!RunUntil([&] { return authorised; }))
        return Fail("the guest login was not confirmed in time");
    Say("logged in as " + o.name);

    // 4. A score report, answered once the page has stored it.
    Answer<quorvel::ResponseData> reported;
    quorvel::Social::ReportLeaderboardScore(o.leaderboard, static_cast<float>(o.score), std::nullopt,
                                            reported.Callback());
    if (auto failed = Check(reported, "the score report"))
        return Fail(*failed);

    // 5. The leaderboard with the player's own score and rank.
    Answer<quorvel::GetLeaderboardResponseData> board;
    quorvel::Social::GetLeaderboardScores(o.leaderboard, board.Callback());
    if (auto failed = Check(board, "reading the leaderboard"))
        return Fail(*failed);
    const quorvel::LeaderboardData& data = board.reply->data;
    if (data.Score() != o.score || data.Rank() < 1)
        return Fail("the leaderboard gives score " + std::to_string(data.Score()) + " and rank " +
                    std::to_string(data.Rank()) + " for " + o.name);
    Say("leaderboard " + o.leaderboard + " holds " + o.name + " with " + std::to_string(data.Score()) +
        " at rank " + std::to_string(data.Rank()));

    // 6. The backend login that cloud saves need (the page login is another one).
    auto* api = quorvel::QuorvelApi::Instance();
    auto device = quorvel::Utils::GetUniqId();
    if (!api || !device)
        return Fail("no backend client or no device id");
    Answer<quorvel::ResponseData> backend;
    api->Auth(*device, backend.Callback());
    if (auto failed = Check(backend, "the backend login"))
        return Fail(*failed);
    Say("logged in to the backend");

    // 7. A cloud save and its load: JSON goes in, its text comes back.
    const quorvel::OrderedJson progress = {{"level", 3}, {"name", o.name}};
    Answer<quorvel::ResponseData> saved;
    quorvel::Storage::Save("consumer", "progress", progress, saved.Callback());
    if (auto failed = Check(saved, "the save"))
        return Fail(*failed);
    Answer<quorvel::LoadResponseData> loaded;
    quorvel::Storage::Load("consumer", "progress", loaded.Callback());
    if (auto failed = Check(loaded, "the load"))
        return Fail(*failed);
    if (loaded.reply->data.size() != 1 ||
        quorvel::OrderedJson::parse(loaded.reply->data.front().Value(), nullptr, false) != progress)
        return Fail("the load did not give back what was saved");
    Say("saved and loaded " + progress.dump());

    // 8. An achievement, by the number the achievements list gives it.
    Answer<quorvel::GetAchievementsResponseData> list;
    quorvel::Social::GetAchievementsInfo(list.Callback());
    if (auto failed = Check(list, "reading the achievements"))
        return Fail(*failed);
    if (list.reply->data.Achievements().empty())
        return Fail("the game has no achievements");
    const int achievement = list.reply->data.Achievements().front().AchId();
    Answer<quorvel::ResponseData> achieved;
    quorvel::Social::ReportAchievementProgress(achievement, 1, achieved.Callback());
    if (auto failed = Check(achieved, "the achievement report"))
        return Fail(*failed);
    Answer<quorvel::GetAchievementsResponseData> after;
    quorvel::Social::GetAchievementsInfo(after.Callback());
    if (auto failed = Check(after, "reading the achievements again"))
        return Fail(*failed);
    bool progressed = false;
    for (const auto& a : after.reply->data.Achievements())
        progressed = progressed || (a.AchId() == achievement && (a.IsCompleted() || a.Scores() >= 1));
    if (!progressed)
        return Fail("achievement " + std::to_string(achievement) + " shows no progress");
    Say("achievement " + std::to_string(achievement) + " reported");

    // 9. A chat line. The callback says the page took it; the page then
    // posts it to the service on its own.
    Answer<quorvel::ResponseData> sent;
    quorvel::Chat::SendMessageToChannel(o.channel, "Hello from " + o.name, sent.Callback());
    if (auto failed = Check(sent, "the chat line"))
        return Fail(*failed);
    Say("sent a chat line to " + o.channel);
    // A game keeps running; this one, when asked, until FILE exists, so that
    // whoever watches the channel sees the page's post of the line arrive.
    if (!o.stayUntil.empty() && !RunUntil([&] { return std::filesystem::exists(o.stayUntil); }))
        return Fail("nobody saw the chat line in time");
    return 0;
}
