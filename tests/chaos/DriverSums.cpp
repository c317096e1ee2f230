// The summing part of the chaos driver: signs in as a guest, makes sure it
// is in a guild, then sends one unit of incremental achievement progress,
// one unit of guild experience and one chat line ("unit <item>" in "general")
// per item. Each attempt is announced before
// ("intent") and, once the client has had two frames to keep it, after
// ("sent"); the item counter in the data folder says where a restart goes on.
#include "quorvel/client/core/Auth.h"
#include "quorvel/client/core/Chat.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/payments/Payments.h"
#include "quorvel/engine/device/Device.h"
#include "tests/chaos/DriverCommon.h"

namespace chaosdriver {

namespace {
constexpr const char* COUNTER = "chaos-items-sent";

// Asks for the guild, creates one when there is none; true when in one.
bool JoinAGuild(const Options& options) {
    enum class State { Asking, Creating, In, Failed } state = State::Asking;
    quorvel::Social::GetGuildInfo(false, [&](const quorvel::GetGuildInfoResponseData& info) {
        if (info.success && !info.data.general_data.guild_id.empty()) {
            state = State::In;
            return;
        }
        state = State::Creating;
        quorvel::Social::CreateNewGuild("Chaos " + options.nickname, "kills and restarts", true,
                                        [&](const quorvel::ResponseData& made) {
                                            state = made.success ? State::In : State::Failed;
                                        });
    });
    if (!FramesUntil([&] { return state == State::In || state == State::Failed; }, 60))
        return false;
    return state == State::In;
}
nlohmann::json Outcome(const char* what, int item, const quorvel::ResponseData& reply) {
    nlohmann::json line = {
        {"event", "reply"}, {"what", what}, {"item", item}, {"success", reply.success}};
    if (reply.error)
        line["code"] = static_cast<int>(reply.error->code);
    return line;
}

bool SignInToTheBackend() {
    auto* api = quorvel::QuorvelApi::Instance();
    if (!api)
        return false;
    bool done = false, ok = false;
    api->Auth(quorvel::engine::Device::UniqueId(), [&](const quorvel::ResponseData& r) {
        done = true;
        ok = r.success;
    });
    return FramesUntil([&] { return done; }, 60) && ok;
}

// A page command and a backend request whose callbacks must hear back,
// whatever the service does.
void Probe(int item) {
    quorvel::Social::GetLeaderboardScores(
        "highscores",
        [item](const quorvel::GetLeaderboardResponseData& r) { Emit(Outcome("page", item, r)); });
    quorvel::Payments::GetProducts(
        [item](const quorvel::ProductsResponseData& r) { Emit(Outcome("backend", item, r)); });
}
}  // namespace

int RunSums(const Options& options) {
    StartClient(options);
    quorvel::Auth::AuthorizeAsGuest(options.nickname);
    Emit({{"event", "device"}, {"id", quorvel::engine::Device::UniqueId()}});
    // Long enough for a service that starts late and a page that waits
    // out a pause of the client's back-off.
    if (!FramesUntil([] { return quorvel::QuorvelSystem::IsAuthorized(); }, 150)) {
        Emit({{"event", "error"}, {"what", "not authorised within 150 s"}});
        return 3;
    }
    Emit({{"event", "authorized"}});
    if (!JoinAGuild(options)) {
        Emit({{"event", "error"}, {"what", "no guild"}});
        return 3;
    }
    Emit({{"event", "guild"}});
    if (options.probe && !SignInToTheBackend()) {
        Emit({{"event", "error"}, {"what", "backend login failed"}});
        return 3;
    }
    for (int item = ReadCounter(COUNTER, 0); item < options.items; ++item) {
        Emit({{"event", "intent"}, {"item", item}});
        quorvel::Social::ReportAchievementProgress(options.achievement, 1);
        quorvel::Social::AddGuildExperience(1);
        quorvel::Chat::SendMessageToChannel("general", "unit " + std::to_string(item));
        FramesUntil([] { return false; }, 2.0 / 60);
        WriteCounter(COUNTER, item + 1);
        Emit({{"event", "sent"}, {"item", item}});
        if (options.probe)
            Probe(item);
        FramesFor(options.pace);
    }
    Emit({{"event", "all-sent"}});
    FramesFor(options.linger);
    return 0;
}

}  // namespace chaosdriver
