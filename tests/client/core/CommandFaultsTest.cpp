// Replies and commands that used to reach the wrong place: replies without
// a usable id, the request id placeholder inside an argument, text in an
// unquoted slot, an "authorised" message whose record does not read, and the
// service template instantiated before start-up.
#include <gtest/gtest.h>

#include "ClientFixture.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/QuorvelBaseObject.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/client/core/ResponseRecords.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/engine/core/GameObject.h"

using namespace quorvel;
using clienttest::ClientTest;

// Request id 0 is the point of this test. A lenient reader would turn null, the text "0", 0.5 and
// 4294967296 (two to the power 32, cut to 32 bits) into 0 and answer the open request with a reply
// that was never meant for it.
TEST_F(ClientTest, RepliesWithoutAnIntegerIdAreLoggedAndDropped) {
    auto& page = StartReady();
    int answered = 0;
    QuorvelBaseObject::EvalCodeDelayed(Command::GetFriends,
                                       [&](const ResponseData&) { ++answered; }, {0});
    // The bad replies only prove something while the open request really holds id 0.
    ASSERT_EQ(System().GetQueue()[0]->ReqId(), 0);
    for (const char* reply :
         {R"({"success":true})", R"({"id":"0","success":true})", R"({"id":0.5,"success":true})",
          R"({"id":null,"success":true})", R"({"id":4294967296,"success":true})", R"([0])"}) {
        SCOPED_TRACE(reply);
        quorvel::engine::LogCapture log;
        page.DispatchMessage(std::string("quorvel://request_reply?") + reply);
        EXPECT_TRUE(log.Contains("A reply without an integer id was dropped"));
    }
    EXPECT_EQ(answered, 0);
    // None of the six replies may close the request either, otherwise the proper reply below would
    // find nobody to answer.
    EXPECT_TRUE(RequestsManager::Find(0));
    page.DispatchMessage(R"(quorvel://request_reply?{"id":0,"success":true})");
    EXPECT_EQ(answered, 1);
}

// The request id goes into its own slot and nowhere else. A second pass over the finished text
// would turn the player's name into "me 0". No frame runs between the call and the check, so the
// command can still be read from the queue.
TEST_F(ClientTest, TheIdPlaceholderInsideATextArgumentReachesThePage) {
    StartReady();
    QuorvelBaseObject::EvalCodeDelayed(Command::SetDisplayName, nullptr, {"me <*id*>"});
    EXPECT_EQ(Code(0), "window.globalReactFunctions.apiSetDisplayName(0, 'me <*id*>');");
}

// An unquoted slot goes into the script as it stands, so "0); alert(1" would end the call and
// start another one. All three ways of sending must refuse such text and tell the caller through
// the callback.
TEST_F(ClientTest, TextInAnUnquotedSlotIsRefusedToTheCaller) {
    StartReady();
    quorvel::engine::LogCapture log;
    // Taken before the calls, so that a refused command which leaves its request open shows up as
    // a higher count.
    const size_t idsBefore = RequestsManager::OpenCount();

    std::optional<ResponseData> immediate;
    QuorvelBaseObject::EvalCode(Command::SetSafeArea, [&](const ResponseData& r) { immediate = r; },
                                {"0); alert(1", 0, 0, 0});
    std::optional<ResponseData> delayed;
    QuorvelBaseObject::EvalCodeDelayed(
        Command::GetFriends, [&](const ResponseData& r) { delayed = r; }, {"0); alert(1"});
    std::optional<GetGuildInfoResponseData> typed;
    // The text "true" would do no harm as script, yet it is refused as well: what counts is that
    // the argument is text, not what it says.
    QuorvelBaseObject::EvalCodeAdvanced<GetGuildInfoResponseData>(
        Command::GetGuildInfo, [&](const GetGuildInfoResponseData& r) { typed = r; }, {"true"});

    // A callback that was never called leaves its optional empty and gives a null pointer here,
    // which the loop reports as a failure instead of reading an empty optional.
    const std::vector<const ResponseData*> told = {immediate ? &*immediate : nullptr,
                                                   delayed ? &*delayed : nullptr,
                                                   typed ? &*typed : nullptr};
    for (const ResponseData* r : told) {
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->success);
        ASSERT_TRUE(r->error);
        EXPECT_EQ(r->error->code, Errors::Unknown);
        EXPECT_NE(r->error->message.find("unquoted slot"), std::string::npos);
    }
    EXPECT_EQ(QueueSize(), 0u);  // nothing reached the page
    EXPECT_EQ(RequestsManager::OpenCount(), idsBefore);
    EXPECT_TRUE(log.Contains("refused"));
    // Quoted text and numbers in unquoted slots still go.
    QuorvelBaseObject::EvalCodeDelayed(Command::GetFriends, nullptr, {1});
    // The same kind of text is accepted here because the slot is quoted, where escaping keeps it
    // inside the string.
    QuorvelBaseObject::EvalCodeDelayed(Command::JoinGuild, nullptr, {"x'); alert(1"});
    EXPECT_EQ(QueueSize(), 2u);
}

// The login counts even when its record cannot be read. The event is left out, as there is no
// record to hand to it, but the channel is sent and the flag is set.
TEST_F(ClientTest, AnAuthorisedMessageThatDoesNotReadStillCompletesTheLogin) {
    auto config = MakeConfig();
    config->DefaultChannel = "lobby";
    auto& page = Start(config);
    // The page is loaded but has not reported "qv_ready", so the commands of the login stay in the
    // queue for the search below.
    RunFrames(1);
    int raised = 0;
    Events::OnPlayerAuthorized += [&](const AuthorizedEvent&) { ++raised; };
    quorvel::engine::LogCapture log;
    page.DispatchMessage("quorvel://authorised?{not json");
    EXPECT_EQ(raised, 0);
    EXPECT_TRUE(QuorvelSystem::IsAuthorized());
    bool channelSent = false;
    for (const auto& c : System().GetQueue())
        channelSent |= c->Code().find("apiSetDefaultChannel('lobby')") != std::string::npos;
    EXPECT_TRUE(channelSent);
    EXPECT_TRUE(log.Contains("\"authorised\""));
}

// Instantiating the template without a start must leave no service object behind, and must not
// spoil the start that follows.
TEST_F(ClientTest, TheServiceTemplateBeforeStartUpIsAnError) {
    QuorvelSystem::RegisterTemplate();
    quorvel::engine::LogCapture log;
    quorvel::engine::GameObject::Instantiate(QuorvelSystem::TEMPLATE_NAME);
    RunFrames(2);
    EXPECT_EQ(QuorvelSystem::Instance(), nullptr);
    EXPECT_TRUE(log.Contains("before InitializeQuorvel"));
    // A proper start afterwards works.
    Start();
    // Asserted rather than expected, because System() dereferences the instance.
    ASSERT_NE(QuorvelSystem::Instance(), nullptr);
    EXPECT_TRUE(System().HasWebView());
}
