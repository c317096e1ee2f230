// The command queue on its own, with a plain send function and the store:
// a hand-over in the middle of a send, and the saved form read back by
// another queue.
#include <gtest/gtest.h>

#include <vector>

#include "quorvel/client/core/CommandQueue.h"
#include "quorvel/client/core/CommandsInfo.h"
#include "quorvel/engine/store/FilePrefs.h"
#include "tests/support/EngineTest.h"

using namespace quorvel;

namespace {

class CommandQueueAloneTest : public testsupport::EngineTest {
protected:
    /// An owner that sends into a list and answers what it is told to.
    struct Owner {
        std::vector<std::string> sent;
        std::vector<CommandQueue::ResultCallback> pending;
        bool ready = true;
        std::function<bool()> beforeSend;  // false: nothing was sent
        CommandQueue::Hooks Hooks() {
            CommandQueue::Hooks h;
            h.pageReady = [this] { return ready; };
            h.send = [this](const std::string& code, CommandQueue::ResultCallback done) {
                if (beforeSend && !beforeSend())
                    return false;
                sent.push_back(code);
                pending.push_back(std::move(done));
                return true;
            };
            return h;
        }
        void Answer(const char* data) {
            auto done = std::move(pending.front());
            pending.erase(pending.begin());
            engine::WebViewResult r;
            r.resultCode = "0";
            r.data = data;
            done(r);
        }
    };
    engine::FilePrefs& Store() { return engine::FilePrefs::Instance(); }
};

std::string SavedReport(int id) {
    return R"({"m_Commands":[{"m_OpenWindow":false,"m_Code":"window.globalReactFunctions.apiReportLeaderboardScoresAsync()" +
           std::to_string(id) + R"(, 'lb', '10', '');","m_Command":40,"m_ReqId":)" +
           std::to_string(id) + "}]}";
}

}  // namespace

TEST_F(CommandQueueAloneTest,
       ASendThatHandsTheQueueOverLeavesTheCommandForTheNewOwnerWhoSendsItOnce) {
    Owner first, second;
    CommandQueue queue(first.Hooks(), Store());
    // The first owner finds its page gone while it sends: it hands the
    // queue to the next owner and sends nothing.
    first.beforeSend = [&] {
        queue.HandOverTo(second.Hooks());
        return false;
    };
    std::vector<bool> heard;
    queue.Add(CommandInfo::Create(Command::SetConfig, "apiSetConfig('a');", false,
                                  [&heard](const ResponseData& r) { heard.push_back(r.success); }),
              false);
    EXPECT_TRUE(first.sent.empty());
    EXPECT_TRUE(heard.empty()) << "a command that is still queued hears no answer";
    ASSERT_EQ(queue.Commands().size(), 1u);

    queue.Check();
    ASSERT_EQ(second.sent.size(), 1u);
    second.Answer("0");
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_TRUE(queue.Commands().empty());
    queue.Check();
    EXPECT_EQ(second.sent.size(), 1u) << "a confirmed command is not sent again";
}

TEST_F(CommandQueueAloneTest, AResultOfThePageBeforeAHandOverIsIgnoredAndTheCommandGoesAgain) {
    Owner first, second;
    CommandQueue queue(first.Hooks(), Store());
    std::vector<bool> heard;
    queue.Add(CommandInfo::Create(Command::SetConfig, "apiSetConfig('a');", false,
                                  [&heard](const ResponseData& r) { heard.push_back(r.success); }),
              false);
    ASSERT_EQ(first.sent.size(), 1u);
    queue.HandOverTo(second.Hooks());
    first.Answer("0");  // the old page's late word
    EXPECT_TRUE(heard.empty());
    queue.Check();
    ASSERT_EQ(second.sent.size(), 1u);
    second.Answer("0");
    EXPECT_EQ(heard, std::vector<bool>{true});
}

TEST_F(CommandQueueAloneTest, TheSavedFormIsReadBackByAnotherQueueOnceWithItsRequestIds) {
    Owner owner;
    owner.ready = false;
    {
        CommandQueue before(owner.Hooks(), Store());
        auto saved = CommandsInfo::FromJsonText(SavedReport(41));
        ASSERT_TRUE(saved);
        auto more = CommandsInfo::FromJsonText(SavedReport(42));
        ASSERT_TRUE(more);
        before.Add(saved->Commands().at(0), false);
        before.Add(more->Commands().at(0), false);
        before.Save(0);
    }
    CommandQueue after(owner.Hooks(), Store());
    after.ReadSaved();
    after.ReadSaved();  // read twice: the second copy is left out
    EXPECT_TRUE(after.Commands().empty()) << "appended only when the page can be reached";
    after.AppendLoaded();
    ASSERT_EQ(after.Commands().size(), 2u);
    EXPECT_EQ(after.Commands()[0]->ReqId(), 41);
    EXPECT_EQ(after.Commands()[1]->ReqId(), 42);
    owner.ready = true;
    after.Check();
    ASSERT_EQ(owner.sent.size(), 1u);
    EXPECT_NE(owner.sent[0].find("apiReportLeaderboardScoresAsync(41"), std::string::npos);
}
