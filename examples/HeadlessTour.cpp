// A step is answered when its section's status text is set or a log line
// that only its call writes arrives; a call that fails is still an answer
// (its failure is printed), only silence until the deadline is not.
#include "examples/HeadlessTour.h"

#include "examples/QuorvelExample.h"
#include "examples/ResultLog.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Time.h"

namespace examples {

namespace {
double Now() {
    return quorvel::engine::Time::GetClock().Seconds();
}
bool HasText(const quorvel::engine::TextLabel* l) {
    return l && !l->text.empty();
}
}  // namespace

void HeadlessTour::Print(const std::string& line) {
    if (!out)
        return;
    *out << line << '\n';
    // Flushed line by line so that progress shows at once, even when the output goes to a file or
    // pipe.
    out->flush();
}

void HeadlessTour::Start() {
    m_Ready = true;
    QuorvelExample* s = screen;
    if (!s || !s->m_ResultLog) {
        Print("tour: no feature tour screen to run");
        m_Step = m_Steps.size();
        return;
    }
    ResultLog* log = s->m_ResultLog;
    auto logged = [log](const std::string& part, size_t from) {
        const auto& all = log->Entries();
        for (size_t i = from; i < all.size(); ++i)
            if (all[i].text.find(part) != std::string::npos)
                return true;
        return false;
    };
    auto click = [](quorvel::engine::Button* b) {
        if (b)
            b->Click();
    };
    auto cleared = [](quorvel::engine::TextLabel* l) {
        if (l)
            l->text.clear();
    };
    m_Steps = {
        {"login with the demo account", [s, click] { click(s->m_GameLogin); },
         [] { return quorvel::QuorvelSystem::IsAuthorized(); }},
        {"report a score of " + s->m_LeadersScores->text + " to " + s->m_LeadersName->text,
         [s, click, cleared] {
             cleared(s->m_LeadersStatus);
             click(s->m_LeadersReport);
         },
         [s] { return HasText(s->m_LeadersStatus); }},
        {"read the leaderboard " + s->m_LeadersName->text, [s, click] { click(s->m_LeadersGet); },
         [logged, this] {
             return logged("responseData.Data.GuildMates", m_SeenEntries) ||
                    logged("Error occured", m_SeenEntries);
         }},
        {"add " + s->m_GuildExperience->text + " guild experience",
         [s, click, cleared] {
             cleared(s->m_GuildStatus);
             click(s->m_ExpDonate);
         },
         [s] { return HasText(s->m_GuildStatus); }},
        {"send a chat message to " + s->m_ChannelId->text,
         [s, click, cleared] {
             cleared(s->m_ChannelStatus);
             if (s->m_ChannelMessage)
                 s->m_ChannelMessage->text = "Hello from the headless tour";
             click(s->m_ChannelSend);
         },
         [s] { return HasText(s->m_ChannelStatus); }},
    };
    log->onEntry = quorvel::engine::Guarded(*this, [this](const ResultLog::Entry& e) {
        Print(std::string(e.ok ? "  " : "  FAILED ") + e.text);
    });
    Print("tour: " + std::to_string(m_Steps.size()) +
          " steps against the service, each result as it comes");
}

void HeadlessTour::Begin() {
    const Step& step = m_Steps[m_Step];
    Print("tour " + std::to_string(m_Step + 1) + "/" + std::to_string(m_Steps.size()) + ": " +
          step.name);
    // The entry count, deadline and waiting flag are set before the press, because a call may log
    // its result before press returns.
    m_SeenEntries = screen->m_ResultLog->Entries().size();
    m_Deadline = Now() + stepSeconds;
    m_Waiting = true;
    step.press();
}

// Runs one step at a time: one update presses, and later ones look for the answer.
void HeadlessTour::Update() {
    if (!m_Ready || finished())
        return;
    if (!m_Waiting) {
        Begin();
        return;
    }
    const Step& step = m_Steps[m_Step];
    // The answer is checked before the deadline, so one that is there in a late update still
    // counts.
    if (step.answered()) {
        Print("tour " + std::to_string(m_Step + 1) + " answered");
    } else if (Now() > m_Deadline) {
        // A timeout is counted and the tour moves on to the next step.
        ++m_TimedOut;
        Print("tour " + std::to_string(m_Step + 1) + ": no answer within " +
              std::to_string(static_cast<int>(stepSeconds)) + " s");
    } else {
        return;
    }
    m_Waiting = false;
    // With five steps, the index goes from 4 to 5 here and the summary is printed once.
    if (++m_Step == m_Steps.size())
        Print(m_TimedOut == 0
                  ? "tour: done, every call answered"
                  : "tour: done, " + std::to_string(m_TimedOut) + " calls never answered");
}

}  // namespace examples
