// Everything the social API keeps, built once by RegisterPageRoutes and
// shared by its handlers for the life of the service.
#pragma once

#include <chrono>

#include "server/social/Achievements.h"
#include "server/social/BoardCache.h"
#include "server/social/Chat.h"
#include "server/social/EventHub.h"
#include "server/social/Friends.h"
#include "server/social/Guilds.h"
#include "server/social/Leaderboards.h"
#include "server/social/Notices.h"
#include "server/social/Profiles.h"

namespace devserver::social {

struct SocialStores {
    SocialStores(Database& db, const ServiceLimits& limits)
        : profiles(db, &boards, &limits),
          leaderboards(db, boards, [] {
              using namespace std::chrono;
              return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
          }),
          achievements(db),
          notices(db, hub),
          friends(db, notices, boards),
          guilds(db, notices, boards),
          chat(db, hub, limits) {
        // Chat and notices written through another service wake the polls here.
        if (db.SharedWithOthers())
            hub.ConnectThrough(db.Broadcast(), "qv_page_news");
    }

    EventHub hub;
    BoardCache boards;
    Profiles profiles;
    Leaderboards leaderboards;
    Achievements achievements;
    Notices notices;
    Friends friends;
    Guilds guilds;
    Chat chat;
};

}  // namespace devserver::social
