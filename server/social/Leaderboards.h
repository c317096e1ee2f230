// Best score per player and leaderboard, ranks, and the leaderboard record
// the page shows: the top rows, the player's friends and guild mates. Ranks
// come from each board's RankIndex, built from one ordered scan of the
// stored rows and moved on every counted report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "server/GameRegistry.h"
#include "server/db/Database.h"
#include "server/social/BackgroundRebuilds.h"
#include "server/social/BoardCache.h"
#include "server/social/BoardNumbers.h"
#include "server/social/BoardSync.h"
#include "server/social/JoinedRuns.h"
#include "server/social/Profiles.h"
#include "server/social/ScoreWriter.h"

namespace devserver::social {

class Leaderboards {
public:
    // Rows read per statement while a board's index is built.
    static constexpr int64_t SCAN_CHUNK = 100000;

    // `nowMs` is the clock of the report throttle (milliseconds);
    // `scanChunk` the rows per statement of an index build.
    // `keyClock`: seconds since 1970, how old a report key is (default:
    // from `nowMs`).
    Leaderboards(Database& db, BoardCache& cache, std::function<int64_t()> nowMs,
                 int64_t scanChunk = SCAN_CHUNK, std::function<int64_t()> keyClock = nullptr)
        : m_db(db),
          m_cache(cache),
          m_nowMs(std::move(nowMs)),
          m_keyClock(std::move(keyClock)),
          m_scanChunk(std::max<int64_t>(1, scanChunk)),
          m_numbers(db),
          m_sync(db, cache, [this] { return m_keyClock ? m_keyClock() : m_nowMs() / 1000; }),
          m_writer(db, db.SharedWithOthers() ? &m_sync : nullptr) {}

    // Builds the index of every board of every game, so that the first
    // reads do not wait for it.
    void LoadAll(const GameRegistry& games);
    // Reads the board's stored rows again into its index (after changes
    // that did not come through ApplyScore, or to check an instance).
    void RebuildBoard(const std::string& gameId, const std::string& leaderboardId);

    // Counts a report: keeps the better of the stored and the new score.
    // Answers {"score": best, "rank": rank, "new_best": bool}. A repeat of
    // `reportKey` gets the first answer again and changes nothing. Throws
    // PageError: unknown board (7), reports too often (15).
    nlohmann::json Report(const Game& game, int64_t playerId, const std::string& leaderboardId,
                          double score, const std::string& customData,
                          const std::string& reportKey);

    // LeaderboardData for the player as JSON text. Throws PageError for an
    // unknown board. `versions`: those VersionsForRead names, read once the
    // request had come (with its session); empty to read them here.
    std::string Read(const Game& game, int64_t playerId, const std::string& leaderboardId,
                     const std::string& origin, const std::vector<int64_t>& versions = {});
    // The shared versions a read of the board needs: the names', the
    // circles' and the board's.
    static std::vector<VersionAlong> VersionsForRead(const std::string& leaderboardId);

    // Boards of this service being read again because it fell behind the
    // others: their ranks are not exact until it ends.
    size_t BoardsBehind() { return m_rebuilds.Behind(); }

    static const Leaderboard* FindBoard(const Game& game, const std::string& leaderboardId);

private:
    std::shared_ptr<RankIndex> IndexOf(const std::string& gameId, const std::string& leaderboardId);
    // Builds the index from the stored rows, noting the version it was read at.
    void Build(RankIndex& index, const std::string& gameId, const std::string& leaderboardId);
    // On a shared database: the changes of other services, before `index` is used.
    void CatchUp(const std::string& gameId, const std::string& leaderboardId,
                 const std::vector<int64_t>& versions);
    // Reads the board again in the background: this service fell behind
    // further than the change log reaches.
    void RebuildBehind(const std::string& gameId, const std::string& leaderboardId);
    JoinedRuns& CatchUpRuns(const std::string& gameId, const std::string& leaderboardId);
    std::vector<RankKey> ScanBoard(const std::string& gameId, const std::string& leaderboardId);
    std::vector<RowDetails> LoadDetails(const std::string& gameId,
                                        const std::string& leaderboardId,
                                        const std::vector<int64_t>& players);
    Circles LoadCircles(int64_t playerId);
    // Records of `rows` (rank within the list from 1) as a JSON array text.
    std::string RecordsText(const std::string& gameId, const std::string& leaderboardId,
                            const std::vector<std::pair<int64_t, RankKey>>& rows,
                            const std::string& origin);

    Database& m_db;
    BoardCache& m_cache;
    std::function<int64_t()> m_nowMs;
    std::function<int64_t()> m_keyClock;
    const int64_t m_scanChunk;
    BoardNumbers m_numbers;
    BoardSync m_sync;      // with other services on the same database (PostgreSQL)
    ScoreWriter m_writer;  // reports of concurrent players share a commit
    std::mutex m_runsMutex;
    std::map<std::pair<std::string, std::string>, std::unique_ptr<JoinedRuns>> m_catchUps;
    BackgroundRebuilds m_rebuilds;  // last: it ends before what its rebuilds use
};

}  // namespace devserver::social
