// Chat routes: send, history, private channels, and the long poll through
// which the page receives new messages and notices.
#include <sstream>

#include "server/http/HeldAnswer.h"
#include "server/http/Http.h"
#include "server/social/ChatImage.h"
#include "server/social/PageHttp.h"
#include "server/social/PageRoutes.h"
#include "server/social/PageSettings.h"
#include "server/social/PollSeats.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// A poll waits this long for news at most. A held poll is parked in the
// HTTP core's event loop, not on a thread: it costs its connection, its
// request and its cursors, a few KiB. The service's ceiling is what a fixed
// budget of memory holds; a player holds a few at once. A poll beyond either
// is told when to come back.
constexpr std::chrono::milliseconds POLL_WAIT{20000};
constexpr size_t HELD_POLL_BUDGET_BYTES = 128 * 1024 * 1024;
constexpr size_t HELD_POLL_BYTES = 4 * 1024;
constexpr size_t MAX_HELD_POLLS = HELD_POLL_BUDGET_BYTES / HELD_POLL_BYTES;
constexpr int SERVICE_RETRY_SECONDS = 5;

// 429 when the player holds enough polls, 503 when the service does; the
// page waits `retry_after` seconds before it asks again.
void RefusePoll(httplib::Response& res, PollSeats::Refusal why) {
    const bool player = why == PollSeats::Refusal::PlayerFull;
    const int seconds = player ? PLAYER_RETRY_SECONDS : SERVICE_RETRY_SECONDS;
    res.status = player ? 429 : 503;
    res.set_header("Retry-After", std::to_string(seconds));
    res.set_content(json{{"code", CODE_UNKNOWN},
                         {"message", player ? "TooManyPolls" : "ServiceBusy"},
                         {"retry_after", seconds}}
                        .dump(),
                    "application/json");
}

// Gives the seat back however the poll ends.
struct HeldSeat {
    HeldSeat(std::shared_ptr<PollSeats> s, int64_t p) : seats(std::move(s)), player(p) {}
    HeldSeat(const HeldSeat&) = delete;
    HeldSeat& operator=(const HeldSeat&) = delete;
    ~HeldSeat() { seats->Release(player); }
    std::shared_ptr<PollSeats> seats;
    int64_t player;
};

// What one poll asks for and has found so far.
struct PollRead {
    std::string game;
    int64_t player = 0;
    Chat::Audience audience;
    int64_t messageCursor = 0;
    int64_t noticeCursor = 0;
    int64_t scanned = 0;
    json messages = json::array(), notices = json::array();

    // True when there is news for the player.
    bool Read(SocialStores& s) {
        messages = s.chat.After(game, audience, messageCursor, scanned);
        notices = s.notices.After(player, noticeCursor);
        return !messages.empty() || !notices.empty();
    }
    // After news for the player's topics: the messages of one piece of news
    // come from what this service holds, one read of the database for all
    // the polls it wakes.
    bool ReadWoken(SocialStores& s, const Woken& woken) {
        if (woken.everything) return Read(s);
        if (woken.notices) notices = s.notices.After(player, noticeCursor);
        if (woken.messageId > 0) {
            if (auto held = s.chat.AfterFromTail(game, audience, messageCursor, woken.messageId, scanned))
                messages = std::move(*held);
            else
                messages = s.chat.After(game, audience, messageCursor, scanned);
        }
        return !messages.empty() || !notices.empty();
    }
    void Answer(httplib::Response& res) const {
        // Messages the player may not read move the cursor on as well.
        int64_t nextNotice = noticeCursor;
        for (const json& n : notices) nextNotice = std::max(nextNotice, n.value("id", int64_t{0}));
        http::SendJson(res, {{"messages", messages},
                             {"notices", notices},
                             {"cursor", {{"after", scanned}, {"notices_after", nextNotice}}}});
    }
};

std::vector<std::string> SplitChannels(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',') && out.size() < 20)
        if (!item.empty()) out.push_back(item);
    return out;
}

}  // namespace

void RegisterPageChatRoutes(http::Router& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores) {
    SocialStores& s = *stores;
    auto seats = std::make_shared<PollSeats>(MAX_HELD_POLLS_PER_PLAYER, MAX_HELD_POLLS);
    // A stopping service answers its held polls now, not when they time out.
    ctx.OnStop([stores] { stores->hub.WakeAll(); });

    server.Post("/page/chat/send", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                            const PageCaller& who, const json& body) {
                    http::SendJson(res, s.chat.Send(who.player.gameId, who.player.playerId, Text(body, "channel_id"),
                                                    Text(body, "message"), Text(body, "message_key")));
                }));

    // A picture for a channel: {channel_id, content_type, data (base64)}.
    server.Post("/page/chat/attach", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                              const PageCaller& who, const json& body) {
                    const ChatImage image = ChatImage::FromUpload(Text(body, "content_type"), Text(body, "data"));
                    http::SendJson(res, s.chat.SendImage(who.player.gameId, who.player.playerId,
                                                         Text(body, "channel_id"), image));
                }));

    // The pictures themselves, for <img>: the token in the address is the
    // permission (only readers of the message learn it). Never sniffed as
    // anything but the stored, checked type.
    server.Get(R"(/page/chat/pictures/([0-9a-f]{64}))", [&s](const httplib::Request& req, httplib::Response& res) {
        auto image = s.chat.Attachment(req.matches[1]);
        if (!image) {
            res.status = 404;
            return;
        }
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Cache-Control", "private, max-age=86400, immutable");
        res.set_content(image->bytes, image->contentType);
    });

    server.Get("/page/chat/history", Authed(ctx, stores, [&s](const httplib::Request& req, httplib::Response& res,
                                                              const PageCaller& who, const json&) {
                   http::SendJson(res, s.chat.History(who.player.gameId, who.player.playerId,
                                                      req.get_param_value("channel")));
               }));

    server.Get("/page/chat/private", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                              const PageCaller& who, const json&) {
                   http::SendJson(res, s.chat.PrivateChannels(who.player.gameId, who.player.playerId));
               }));

    server.Post("/page/chat/private/join", Authed(ctx, stores, [&s](const httplib::Request&, httplib::Response& res,
                                                                    const PageCaller& who, const json& body) {
                    s.chat.JoinPrivate(who.player.gameId, who.player.playerId, Text(body, "channel_id"),
                                       Text(body, "display_name"), PageSettings::Of(who.game).channels);
                    http::SendJson(res, json::object());
                }));

    server.Post("/page/chat/private/leave-all", Authed(ctx, stores, [&s](const httplib::Request&,
                                                                         httplib::Response& res,
                                                                         const PageCaller& who, const json&) {
                    s.chat.LeaveAllPrivate(who.player.gameId, who.player.playerId);
                    http::SendJson(res, json::object());
                }));

    // ?after=<message id>&notices_after=<notice id>&channels=a,b&wait=0|1.
    // Without a cursor the poll starts from now. Answers at once when there
    // is news, otherwise after news arrives or the wait ends.
    server.Get("/page/chat/poll", Authed(ctx, stores, [stores, &ctx, seats](const httplib::Request& req,
                                                                         httplib::Response& res,
                                                                         const PageCaller& who, const json&) {
                   SocialStores& s = *stores;
                   auto poll = std::make_shared<PollRead>();
                   poll->game = who.player.gameId;
                   poll->player = who.player.playerId;
                   auto after = http::ParseInt(req.get_param_value("after"));
                   auto noticesAfter = http::ParseInt(req.get_param_value("notices_after"));
                   poll->messageCursor = after && *after >= 0 ? *after : s.chat.Latest(poll->game);
                   poll->noticeCursor = noticesAfter && *noticesAfter >= 0 ? *noticesAfter
                                                                           : s.notices.Latest(poll->player);
                   poll->scanned = poll->messageCursor;
                   const bool wait = req.get_param_value("wait") != "0";
                   s.profiles.Seen(poll->player);

                   poll->audience = s.chat.AudienceOf(poll->game, poll->player,
                                                      SplitChannels(req.get_param_value("channels")));
                   // Listening before the first read: news committed after it wakes this poll.
                   // The stores outlive it: it leaves the hub when the poll ends.
                   std::shared_ptr<EventHub::Listener> listener(
                       s.hub.Listen(poll->audience.Topics(poll->game)).release(),
                       [stores](EventHub::Listener* l) { delete l; });
                   if (poll->Read(s) || !wait || ctx.stopping) return poll->Answer(res);
                   const auto refusal = seats->TryTake(poll->player);
                   if (refusal != PollSeats::Refusal::None) return RefusePoll(res, refusal);
                   auto seat = std::make_shared<HeldSeat>(seats, poll->player);
                   auto held = http::HoldAnswer(
                       std::chrono::steady_clock::now() + POLL_WAIT,
                       [poll, seat, listener, stores, &ctx](httplib::Response& res, bool last) {
                           if (!last && !ctx.stopping &&
                               !poll->ReadWoken(*stores, stores->hub.Take(*listener)))
                               return false;
                           poll->Answer(res);
                           return true;
                       });
                   // Not served by the event loop (a request handled in memory):
                   // there is nothing to wait in, so the answer is that of now.
                   if (!held) return poll->Answer(res);
                   s.hub.WakeWith(*listener, [held] { held->Wake(); });
               }));
}

}  // namespace devserver::social
