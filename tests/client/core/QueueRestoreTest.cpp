// Restoring the saved queue at start-up into an empty and a busy queue,
// the length limit on restore, doubles by request id, saving whenever the
// saved kinds change, and the queue handed to the object that replaces a
// broken one.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "ClientFixture.h"
#include "quorvel/client/core/CommandsInfo.h"
#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/store/FilePrefs.h"

using namespace quorvel;
using clienttest::ClientTest;

namespace {
using clienttest::P;
quorvel::engine::FilePrefs& Prefs() {
    return quorvel::engine::FilePrefs::Instance();
}
// The store's file as written (plain in tests).
std::string FileText() {
    std::ifstream in(Prefs().FilePath());
    return std::string(std::istreambuf_iterator<char>(in), {});
}

OrderedJson SavedReport(int id) {
    return OrderedJson{
        {"m_OpenWindow", false},
        {"m_Code", P + "apiReportAchievementProgressAsync(" + std::to_string(id) + ", 'a', 1);"},
        {"m_Command", 41},
        {"m_ReqId", id}};
}
OrderedJson SavedChat(const std::string& text) {
    return OrderedJson{{"m_OpenWindow", false},
                       {"m_Code", P + "apiSendMessage('ch', '" + text + "');"},
                       {"m_Command", 20},
                       {"m_ReqId", -1}};
}
std::string SavedText(const std::vector<OrderedJson>& commands) {
    OrderedJson list = OrderedJson::array();
    for (const auto& c : commands)
        list.push_back(c);
    return OrderedJson{{"m_Commands", list}}.dump();
}

// Request ids of the queue; every id at most once.
std::multiset<int32_t> Ids(const QuorvelSystem::Queue& queue) {
    std::multiset<int32_t> ids;
    for (const auto& c : queue) {
        if (c->ReqId() >= 0)
            ids.insert(c->ReqId());
    }
    return ids;
}
size_t CountDoubles(const std::multiset<int32_t>& ids) {
    size_t doubles = 0;
    for (auto it = ids.begin(); it != ids.end(); it = ids.upper_bound(*it))
        doubles += ids.count(*it) - 1;
    return doubles;
}
}  // namespace

struct RestoreCase {
    int reports;
    int chats;
    bool busy;  // the game queues a report before the restored ones are appended
    size_t expectedSize;
};

class QueueRestoreTest : public ClientTest, public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(QueueRestoreTest, RestoresEachSavedCommandOnceWithinTheLimit) {
    const RestoreCase c = GetParam();
    std::vector<OrderedJson> saved;
    for (int i = 0; i < c.reports; ++i)
        saved.push_back(SavedReport(100 + i));
    for (int i = 0; i < c.chats; ++i)
        saved.push_back(SavedChat("m" + std::to_string(i)));
    if (!saved.empty())
        Prefs().SetString(QuorvelSystem::PREFS_KEY, SavedText(saved));

    quorvel::engine::LogCapture log;
    Start();
    if (c.busy)
        QuorvelBaseObject::EvalCodeDelayed(Command::ReportAchievementProgressAsync, nullptr,
                                           {9, 1});
    RunFor(1);

    EXPECT_EQ(QueueSize(), c.expectedSize);
    EXPECT_LT(QueueSize(), QuorvelSystem::MAX_QUEUE_LENGTH);
    EXPECT_EQ(CountDoubles(Ids(System().GetQueue())), 0u);
    // Every restored report that stayed is the one the reply table points at.
    for (const auto& cmd : System().GetQueue()) {
        if (cmd->ReqId() >= 0) {
            EXPECT_EQ(RequestsManager::Find(cmd->ReqId()), cmd);
        }
    }
    // The store mirrors what is queued.
    auto stored = CommandsInfo::FromJsonText(Prefs().GetString(QuorvelSystem::PREFS_KEY, ""));
    size_t saveable = 0;
    for (const auto& cmd : System().GetQueue())
        saveable += cmd->NeedToSave() ? 1 : 0;
    EXPECT_EQ(stored ? stored->Commands().size() : 0u, saveable);
    // A report made the limit give way, and said so.
    EXPECT_EQ(log.Contains("Removed old request "), c.reports + c.chats + (c.busy ? 1 : 0) >= 100);
}

INSTANTIATE_TEST_SUITE_P(Counts, QueueRestoreTest,
                         ::testing::Values(RestoreCase{0, 0, false, 0}, RestoreCase{0, 0, true, 1},
                                           RestoreCase{1, 0, false, 1}, RestoreCase{0, 1, true, 2},
                                           RestoreCase{1, 1, false, 2}, RestoreCase{2, 0, true, 3},
                                           RestoreCase{100, 0, false, 99},
                                           RestoreCase{99, 1, true, 99},
                                           RestoreCase{60, 40, true, 99}),
                         [](const ::testing::TestParamInfo<RestoreCase>& i) {
                             return std::to_string(i.param.reports) + "reports_" +
                                    std::to_string(i.param.chats) + "chats_" +
                                    (i.param.busy ? "busy" : "empty");
                         });

TEST_F(ClientTest, ASavedRequestIdIsRestoredOnce) {
    // A store written with the same report twice (an older build's reload on
    // resume did that) gives one queued copy, and its confirmation removes it.
    Prefs().SetString(QuorvelSystem::PREFS_KEY, SavedText({SavedReport(7), SavedChat("gg"),
                                                           SavedReport(7), SavedChat("gg")}));
    auto& page = Start();
    RunFor(1);
    ASSERT_EQ(QueueSize(), 3u);  // two chat lines that read alike are two messages
    page.DispatchMessage("quorvel://qv_ready");
    RunFor(3);
    page.DispatchMessage(R"(quorvel://request_reply?{"id":7,"success":true})");
    RunFrames(1);
    for (const auto& c : System().GetQueue())
        EXPECT_NE(c->ReqId(), 7);
    EXPECT_EQ(Prefs().GetString(QuorvelSystem::PREFS_KEY, "").find("(7,"), std::string::npos);
}

TEST_F(ClientTest, SavedKindsAreSavedWithinTheFrameOfTheirChange) {
    Start();  // the page never confirms
    RunFrames(1);
    Prefs().DeleteKey(QuorvelSystem::PREFS_KEY);
    Prefs().Flush();
    QuorvelBaseObject::EvalCodeDelayed(Command::ReportLeaderboardScoresAsync, nullptr,
                                       {"lb", 1, ""});
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"ch", "hi"});
    QuorvelBaseObject::EvalCode(Command::AddGuildExperience, nullptr, {3});
    QuorvelBaseObject::EvalCode(Command::OpenFriends, nullptr, {});
    // Coalesced: queueing writes nothing, the frame writes all three at once.
    EXPECT_FALSE(Prefs().HasKey(QuorvelSystem::PREFS_KEY));
    RunFrames(1);
    auto stored = CommandsInfo::FromJsonText(Prefs().GetString(QuorvelSystem::PREFS_KEY, ""));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->Commands().size(), 3u);

    // Committed to the file, not only to the store in memory.
    EXPECT_NE(FileText().find("apiAddGuildExperience('3', "), std::string::npos);
}

TEST_F(ClientTest, QuitSavesWhatWasQueuedInTheLastFrame) {
    Start();
    RunFrames(1);
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"ch", "bye"});
    EXPECT_EQ(FileText().find("apiSendMessage('ch', 'bye', "), std::string::npos);
    quorvel::engine::App::Quit();
    EXPECT_NE(FileText().find("apiSendMessage('ch', 'bye', "), std::string::npos);
}

TEST_F(ClientTest, AClosedWebViewHandsItsQueueToTheNextObject) {
    auto& page = Start();
    RunFrames(1);
    int told = 0;
    QuorvelBaseObject::EvalCodeDelayed(Command::ReportLeaderboardScoresAsync, nullptr,
                                       {"lb", 5, ""});
    QuorvelBaseObject::EvalCode(Command::SendMessage, [&](const ResponseData&) { ++told; },
                                {"ch", "one"});
    QuorvelBaseObject::EvalCode(Command::SetConfig, nullptr, {"{}"});  // not a saved kind
    const auto before = System().GetQueue();
    ASSERT_EQ(before.size(), 3u);
    QuorvelSystem* old = &System();

    page.RequestClose();  // the web view's own close button: the object is broken
    RunFrames(1);
    MainController::Open();
    ASSERT_NE(QuorvelSystem::Instance(), old);
    RunFor(1);

    // Every command once, the same objects (callbacks and reply table with them).
    std::vector<std::string> codes;
    for (const auto& c : System().GetQueue())
        codes.push_back(c->Command() == Command::QuorvelWasOpened ? "" : c->Code());
    std::erase(codes, "");
    std::vector<std::string> expected;
    for (const auto& c : before)
        expected.push_back(c->Code());
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(RequestsManager::Find(before[0]->ReqId()), before[0]);

    auto& next = *quorvel::engine::ScriptedWebView::Last();
    next.DispatchMessage("quorvel://qv_ready");
    RunFor(3);
    EXPECT_EQ(told, 1);
    auto stored = CommandsInfo::FromJsonText(Prefs().GetString(QuorvelSystem::PREFS_KEY, ""));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Commands().size(),
              1u);  // the chat line went out; the report waits for its confirmation
    EXPECT_EQ(stored->Commands()[0]->ReqId(), before[0]->ReqId());
}

// Guild experience is a sum and a chat line a message that the service keeps
// once per name: one that a crash leaves in the store, after the page took
// it, is sent again at the next start, and must then read as the same one,
// not a new one. Two equal ones said twice are two, each with its own id.
struct NamedSend {
    const char* what;
    Command command;
    QuorvelBaseObject::Args args;
    std::string call;  // the page function and the arguments before the id
};

// Named in test listings by what it sends, not by its bytes.
void PrintTo(const NamedSend& c, std::ostream* os) {
    *os << c.what;
}

class NamedSendTest : public ClientTest, public ::testing::WithParamInterface<NamedSend> {};

TEST_P(NamedSendTest, OneHandedToThePageIsStoredUnderTheNameThePageSaw) {
    const NamedSend& c = GetParam();
    auto& page = StartReady();
    page.holdResults = true;  // taken by the page; the crash comes before its answer
    QuorvelBaseObject::EvalCode(c.command, nullptr, c.args);
    QuorvelBaseObject::EvalCode(c.command, nullptr, c.args);
    RunFor(2);
    const std::string function = c.call.substr(0, c.call.find('(') + 1);
    std::vector<std::string> handed;
    for (const auto& script : page.Evaluated())
        if (script.find(function) != std::string::npos)
            handed.push_back(script);
    // The head is the one in flight; the periodic check hands it over again
    // until its answer comes, under the same name each time.
    ASSERT_FALSE(handed.empty());
    for (const auto& script : handed)
        EXPECT_EQ(script, handed[0]);

    auto stored = CommandsInfo::FromJsonText(Prefs().GetString(QuorvelSystem::PREFS_KEY, ""));
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->Commands().size(), 2u);
    const auto& first = *stored->Commands()[0];
    const auto& second = *stored->Commands()[1];
    // What a restart sends again is exactly what the page already had.
    EXPECT_EQ(first.Code(), handed[0]);
    EXPECT_GE(first.ReqId(), 0);
    EXPECT_NE(first.ReqId(), second.ReqId());
    EXPECT_EQ(first.Code(), P + c.call + std::to_string(first.ReqId()) + ");");
    EXPECT_EQ(second.Code(), P + c.call + std::to_string(second.ReqId()) + ");");
    // No reply comes for either: it holds no place in the reply table.
    EXPECT_EQ(RequestsManager::Find(first.ReqId()), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Sends, NamedSendTest,
    ::testing::Values(
        NamedSend{
            "GuildExperience", Command::AddGuildExperience, {1}, "apiAddGuildExperience('1', "},
        NamedSend{"ChatLine", Command::SendMessage, {"ch", "gg"}, "apiSendMessage('ch', 'gg', "}),
    [](const ::testing::TestParamInfo<NamedSend>& info) { return std::string(info.param.what); });

TEST_F(ClientTest, ARestoredAdditionIsSentUnderItsOwnNameAndLaterOnesTakeNewOnes) {
    const std::string saved = P + "apiAddGuildExperience('2', 500);";
    Prefs().SetString(QuorvelSystem::PREFS_KEY, SavedText({OrderedJson{{"m_OpenWindow", false},
                                                                       {"m_Code", saved},
                                                                       {"m_Command", 60},
                                                                       {"m_ReqId", 500}},
                                                           SavedReport(7)}));
    auto& page = StartReady();
    RunFor(1);
    EXPECT_EQ(RequestsManager::NextId(), 501);
    EXPECT_EQ(RequestsManager::Find(500), nullptr);
    EXPECT_NE(RequestsManager::Find(7), nullptr);  // the report still hears its reply
    QuorvelBaseObject::EvalCode(Command::AddGuildExperience, nullptr, {2});
    RunFor(3);
    std::vector<std::string> handed;
    for (const auto& script : page.Evaluated())
        if (script.find("apiAddGuildExperience(") != std::string::npos)
            handed.push_back(script);
    EXPECT_EQ(handed, (std::vector<std::string>{saved, P + "apiAddGuildExperience('2', 501);"}));
}

namespace {
// The chat lines the page was handed, in order.
std::vector<std::string> HandedChats(const std::vector<std::string>& evaluated) {
    std::vector<std::string> handed;
    for (const auto& script : evaluated)
        if (script.find("apiSendMessage(") != std::string::npos)
            handed.push_back(script);
    return handed;
}
}  // namespace

TEST_F(ClientTest, ARestoredChatMessageIsSentUnderItsOwnNameAndAnOlderOneAsItWas) {
    const std::string saved = P + "apiSendMessage('ch', 'named', 500);";
    Prefs().SetString(
        QuorvelSystem::PREFS_KEY,
        SavedText(
            {OrderedJson{
                 {"m_OpenWindow", false}, {"m_Code", saved}, {"m_Command", 20}, {"m_ReqId", 500}},
             SavedChat("older"),  // saved by a build that named no message
             SavedReport(7)}));
    auto& page = StartReady();
    RunFor(1);
    EXPECT_EQ(RequestsManager::NextId(), 501);
    EXPECT_EQ(RequestsManager::Find(500), nullptr);
    EXPECT_NE(RequestsManager::Find(7), nullptr);  // the report still hears its reply
    QuorvelBaseObject::EvalCode(Command::SendMessage, nullptr, {"ch", "new"});
    RunFor(3);
    EXPECT_EQ(HandedChats(page.Evaluated()),
              (std::vector<std::string>{saved, P + "apiSendMessage('ch', 'older');",
                                        P + "apiSendMessage('ch', 'new', 501);"}));
    // Sent and answered: none of them is kept for the next start.
    auto stored = CommandsInfo::FromJsonText(Prefs().GetString(QuorvelSystem::PREFS_KEY, ""));
    ASSERT_TRUE(stored);
    for (const auto& c : stored->Commands())
        EXPECT_EQ(c->Command(), Command::ReportAchievementProgressAsync) << c->Code();
}
