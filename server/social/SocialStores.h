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
#include "server/social/SocialPruner.h"

namespace devserver::social {

struct SocialStores {
    SocialStores(Database& db, const ServiceLimits& limits)
        : profiles(db, &boards, &limits),
          leaderboards(db, boards, [] {
              using namespace std::chrono;
              return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
          },
                       Leaderboards::SCAN_CHUNK, limits.clock),
          achievements(db, limits.clock),
          notices(db, hub),
          friends(db, notices, boards),
          guilds(db, notices, boards),
          chat(db, hub, limits),
          pruner(db, limits) {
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
    SocialPruner pruner;  // last: its thread ends first
};

}  // namespace devserver::social
