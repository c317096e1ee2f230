// Chat routes: send, history, private channels, and the long poll through
// which the page receives new messages and notices.
#include <sstream>

#include "server/http/Http.h"
#include "server/social/ChatImage.h"
#include "server/social/PageHttp.h"
#include "server/social/PageRoutes.h"
#include "server/social/PageSettings.h"
#include "server/social/PollSeats.h"

namespace devserver::social {
namespace {

using nlohmann::json;

// A poll waits this long for news at most. Each held poll takes a worker
// thread, so a player holds a few at once, and the service at most half of
// its workers; a poll beyond that is told when to come back.
constexpr std::chrono::milliseconds POLL_WAIT{20000};
constexpr size_t MAX_HELD_POLLS = http::MAX_WORKER_THREADS / 2;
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
    PollSeats& seats;
    int64_t player;
    ~HeldSeat() { seats.Release(player); }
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

void RegisterPageChatRoutes(httplib::Server& server, ServiceContext& ctx, std::shared_ptr<SocialStores> stores) {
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
    server.Get("/page/chat/poll", Authed(ctx, stores, [&s, &ctx, seats](const httplib::Request& req,
                                                                    httplib::Response& res, const PageCaller& who,
                                                                    const json&) {
                   const std::string& game = who.player.gameId;
                   const int64_t player = who.player.playerId;
                   auto after = http::ParseInt(req.get_param_value("after"));
                   auto noticesAfter = http::ParseInt(req.get_param_value("notices_after"));
                   const int64_t messageCursor = after && *after >= 0 ? *after : s.chat.Latest(game);
                   const int64_t noticeCursor = noticesAfter && *noticesAfter >= 0 ? *noticesAfter
                                                                                    : s.notices.Latest(player);
                   const auto channels = SplitChannels(req.get_param_value("channels"));
                   const bool wait = req.get_param_value("wait") != "0";
                   s.profiles.Seen(player);

                   // Listening before the first read: news committed after it wakes this poll.
                   const Chat::Audience audience = s.chat.AudienceOf(game, player, channels);
                   const auto listener = s.hub.Listen(audience.Topics(game));
                   json messages = json::array(), notices = json::array();
                   int64_t scanned = messageCursor;
                   auto readMessages = [&] { messages = s.chat.After(game, audience, messageCursor, scanned); };
                   auto readNotices = [&] { notices = s.notices.After(player, noticeCursor); };
                   readMessages();
                   readNotices();
                   if (messages.empty() && notices.empty() && wait && !ctx.stopping) {
                       const auto refusal = seats->TryTake(player);
                       if (refusal != PollSeats::Refusal::None) return RefusePoll(res, refusal);
                       const HeldSeat seat{*seats, player};
                       const auto deadline = std::chrono::steady_clock::now() + POLL_WAIT;
                       for (;;) {
                           const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                               deadline - std::chrono::steady_clock::now());
                           if (left.count() <= 0) break;
                           const Woken woken =
                               s.hub.Wait(*listener, left, [&ctx] { return ctx.stopping.load(); });
                           if (!woken.any || ctx.stopping) break;
                           if (woken.notices || woken.everything) readNotices();
                           // The messages of one piece of news come from what this service
                           // holds: one read of the database for all the polls it wakes.
                           std::optional<json> held;
                           if (woken.messageId > 0 && !woken.everything)
                               held = s.chat.AfterFromTail(game, audience, messageCursor, woken.messageId, scanned);
                           if (held)
                               messages = std::move(*held);
                           else if (woken.messageId > 0 || woken.everything)
                               readMessages();
                           if (!messages.empty() || !notices.empty()) break;
                       }
                   }
                   // Messages the player may not read move the cursor on as well.
                   const int64_t nextMessage = scanned;
                   int64_t nextNotice = noticeCursor;
                   for (const json& n : notices) nextNotice = std::max(nextNotice, n.value("id", int64_t{0}));
                   http::SendJson(res, {{"messages", messages},
                                        {"notices", notices},
                                        {"cursor", {{"after", nextMessage}, {"notices_after", nextNotice}}}});
               }));
}

}  // namespace devserver::social
