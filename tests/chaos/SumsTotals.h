// What the service holds of the sums driver's items, read as its player:
// the achievement's progress, the guild's experience and every chat line of
// the "general" channel with the times each shows.
#pragma once

#include <map>
#include <string>

#include "tests/chaos/ChaosFixture.h"

namespace chaos {

struct SumsTotals {
    long progress = -1, experience = -1;
    std::map<std::string, long> lines;  // chat line -> times shown in the channel
    long lineCount = 0;
};

inline SumsTotals ReadSums(PlayerReader& reader, int achievement = 1) {
    SumsTotals t;
    if (auto a = reader.Get("/page/achievements"))
        for (auto& e : a->value("achievements", nlohmann::json::array()))
            if (e.value("ach_id", 0) == achievement)
                t.progress = e.value("scores", 0L);
    if (auto g = reader.Get("/page/guilds/mine?full=0"))
        t.experience = (*g)["info"].value("exp", 0L);
    // The whole channel, a page of the poll at a time.
    for (long after = 0;;) {
        auto page = reader.Get("/page/chat/poll?channels=general&wait=0&notices_after=0&after=" +
                               std::to_string(after));
        if (!page)
            break;
        const auto& messages = (*page)["messages"];
        for (const auto& m : messages) {
            ++t.lines[m.value("message", "")];
            ++t.lineCount;
        }
        const long next = (*page)["cursor"].value("after", after);
        if (messages.empty() || next <= after)
            break;
        after = next;
    }
    return t;
}

}  // namespace chaos
