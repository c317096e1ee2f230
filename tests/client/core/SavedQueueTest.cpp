// The saved queue: its exact text, the deleted key, restoring after a restart
// and the doubles that a reload on resume must not make.
#include <gtest/gtest.h>

#include <limits>

#include "ClientFixture.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/store/FilePrefs.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {
using clienttest::P;
quorvel::engine::FilePrefs& SavedPrefs() { return quorvel::engine::FilePrefs::Instance(); }

std::string SavedScoreReport(int id) {
    return R"({"m_Commands":[{"m_OpenWindow":false,"m_Code":")" + P + "apiReportLeaderboardScoresAsync(" +
           std::to_string(id) + R"(, 'lb', '10', '');","m_Command":40,"m_ReqId":)" + std::to_string(id) + "}]}";
}
}  // namespace

TEST_F(ClientTest, SaveWritesTheSavedKindsExactlyOrDeletesTheKey) {
    Start();  // not ready: nothing leaves
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"x"});
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"ch", "say \"hi\""});
    QuorvelBaseObject::EvalCodeDelayed(Command::ReportLeaderboardScoresAsync, nullptr, {"lb", 1.5f, ""});
    System().SaveQueue();
    EXPECT_EQ(SavedPrefs().GetString(QuorvelSystem::PREFS_KEY),
              R"({"m_Commands":[{"m_OpenWindow":false,"m_Code":"window.globalReactFunctions.apiSendMessage('ch', 'say \\\"hi\\\"', 0);","m_Command":20,"m_ReqId":0},)"
              R"({"m_OpenWindow":false,"m_Code":"window.globalReactFunctions.apiReportLeaderboardScoresAsync(1, 'lb', '1.5', '');","m_Command":40,"m_ReqId":1}]})");
    EXPECT_EQ(QueueSize(), 3u);  // saving keeps them queued

    // The file holds it after the flush.
    std::string file = SavedPrefs().FilePath();
    EXPECT_TRUE(std::filesystem::exists(file));

    auto& page = *quorvel::engine::ScriptedWebView::Last();
    RunFrames(1);  // the page loads before it can speak
    page.DispatchMessage("quorvel://qv_ready");
    RunFor(2);
    page.DispatchMessage(R"(quorvel://request_reply?{"id":1,"success":true})");
    RunFor(2);
    EXPECT_EQ(QueueSize(), 0u);
    System().SaveQueue();
    EXPECT_FALSE(SavedPrefs().HasKey(QuorvelSystem::PREFS_KEY));
}

TEST_F(ClientTest, SavedOnPauseAndEveryMinute) {
    Start();
    QuorvelBaseObject::EvalCode(Command::AddGuildExperience, nullptr, {5});
    quorvel::engine::App::Pause();
    EXPECT_NE(SavedPrefs().GetString(QuorvelSystem::PREFS_KEY).find("apiAddGuildExperience('5', "),
              std::string::npos);
    SavedPrefs().DeleteKey(QuorvelSystem::PREFS_KEY);
    RunFor(61);
    EXPECT_TRUE(SavedPrefs().HasKey(QuorvelSystem::PREFS_KEY));
}

TEST_F(ClientTest, RestoredReportMovesTheCounterAndIsSentAndConfirmed) {
    SavedPrefs().SetString(QuorvelSystem::PREFS_KEY, SavedScoreReport(41));
    auto& page = Start();
    EXPECT_EQ(RequestsManager::NextId(), 42);
    QuorvelBaseObject::EvalCodeDelayed(Command::GetFriends, nullptr, {0});
    EXPECT_NE(Code(0).find("apiGetFriends(42, 0)"), std::string::npos);

    RunFrames(1);  // the page loads before it can speak
    page.DispatchMessage("quorvel://qv_ready");
    RunFor(3);
    // The friends request was delivered and left; the report waits for its confirmation.
    ASSERT_EQ(QueueSize(), 1u);
    EXPECT_EQ(Code(0), P + "apiReportLeaderboardScoresAsync(41, 'lb', '10', '');");
    EXPECT_TRUE(System().GetQueue()[0]->DelayedRequestWaiting());
    // It stays in the store until it is confirmed, so a crash does not lose it.
    EXPECT_TRUE(SavedPrefs().HasKey(QuorvelSystem::PREFS_KEY));
    page.DispatchMessage(R"(quorvel://request_reply?{"id":41,"success":true})");
    EXPECT_EQ(QueueSize(), 0u);
}

TEST_F(ClientTest, AnEarlierRunsReservedIdsAreSkippedAndTheCounterWraps) {
    // An earlier run reserved up to two ids short of the largest.
    constexpr int nearTheEnd = std::numeric_limits<int32_t>::max() - 1;
    SavedPrefs().SetInt("QV_next_request_id", nearTheEnd);
    Start();
    for (int expected : {nearTheEnd, nearTheEnd + 1, 0}) {
        QuorvelBaseObject::EvalCodeDelayed(Command::GetFriends, nullptr, {0});
        EXPECT_NE(Code(QueueSize() - 1).find("apiGetFriends(" + std::to_string(expected) + ", 0)"),
                  std::string::npos)
            << Code(QueueSize() - 1);
    }
    // The store already holds a next start past every id handed out.
    const int stored = SavedPrefs().GetInt("QV_next_request_id", -1);
    EXPECT_GT(stored, 0);
    EXPECT_LT(stored, nearTheEnd);
}

TEST_F(ClientTest, ReloadsOnResumeLeaveOneCopy) {
    // Overlapping runs: the start-up run waits for the service object while
    // a resume starts a second run that reads the same text.
    SavedPrefs().SetString(QuorvelSystem::PREFS_KEY, SavedScoreReport(7));
    auto& page = Start();
    quorvel::engine::App::Pause();
    quorvel::engine::App::Resume();
    RunFor(1);
    ASSERT_EQ(QueueSize(), 1u);

    // A run after a save: what it reads is still queued.
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"ch", "gg"});
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"ch", "gg"});
    quorvel::engine::App::Pause();
    quorvel::engine::App::Resume();
    RunFor(1);
    ASSERT_EQ(QueueSize(), 3u);

    // The one copy is the one the table points at: its confirmation removes it.
    RunFrames(1);  // the page loads before it can speak
    page.DispatchMessage("quorvel://qv_ready");
    RunFor(3);
    page.DispatchMessage(R"(quorvel://request_reply?{"id":7,"success":true})");
    for (const auto& c : System().GetQueue()) EXPECT_NE(c->ReqId(), 7);
}
