// The command table, template filling and the choice of reply record.
#include "quorvel/client/core/QuorvelCommand.h"

#include <map>
#include <stdexcept>

#include "quorvel/client/core/ResponseRecords.h"
#include "quorvel/client/core/TextForms.h"

namespace quorvel {

namespace {

// Holds the page call of each command and turns a command with its arguments into JavaScript text.
// A table built once gives a command its template, its replacement rule and its saved mark. Fill
// and ArgumentProblem share one pass over the template, the second without output, so that a
// misfit can be found before anything is queued. The <*id*> mark passes through untouched, and
// ParseResponse serves the way back by choosing the record for a reply.
struct Entry {
    std::string code;
    QuorvelCommand::Replacement replacedBy;
    bool saved;
};

using R = QuorvelCommand::Replacement;

// Built on the first call and not changed afterwards, so references into it stay valid and callers
// do not depend on the order in which static objects are set up.
const std::map<Command, Entry>& Table() {
    static const std::map<Command, Entry> table = [] {
        const std::string p = "window.globalReactFunctions.";
        std::map<Command, Entry> t;
        auto add = [&](Command c, std::string code, R r, bool saved = false) {
            // emplace keeps the first entry, so adding a command a second time would have no
            // effect.
            t.emplace(c, Entry{p + code, r, saved});
        };
        add(Command::OpenLeaderBoards, "apiOpenLeaderboards();", R::AnyWindowCommand);
        add(Command::OpenAchievements, "apiOpenAchievements();", R::AnyWindowCommand);
        add(Command::OpenFriends, "apiOpenFriends();", R::AnyWindowCommand);
        add(Command::OpenChannel, "apiOpenChannel('{0}');", R::AnyWindowCommand);
        add(Command::OpenGuilds, "apiOpenGuilds();", R::AnyWindowCommand);
        add(Command::OpenMyGuild, "apiOpenMyGuild();", R::AnyWindowCommand);
        // Slots without quotes take only numbers: 0, 44, 0, 34 give apiSetSafeArea(0, 44, 0, 34);
        add(Command::SetSafeArea, "apiSetSafeArea({0}, {1}, {2}, {3});", R::SameCommand);
        add(Command::SendMessage, "apiSendMessage('{0}', '{1}');", R::Never, true);
        add(Command::QuorvelWasOpened, "apiQuorvelWasOpened();", R::SameCommand);
        add(Command::ReportLeaderboardScoresAsync,
            "apiReportLeaderboardScoresAsync(<*id*>, '{0}', '{1}', '{2}');", R::Never, true);
        add(Command::ReportAchievementProgressAsync, "apiReportAchievementProgressAsync(<*id*>, {0}, {1});",
            R::Never, true);
        // The id names the addition, so that one sent again after a crash
        // (from the saved queue) is counted once by the service.
        add(Command::AddGuildExperience, "apiAddGuildExperience('{0}', <*id*>);", R::Never, true);
        add(Command::RequestFailed, "requestFailed('{0}', \"{1}\");", R::Never);
        add(Command::RequestSucceeded, "requestSucceeded('{0}');", R::Never);
        add(Command::RequestReply, "requestReply('{0}', '{1}');", R::Never);
        add(Command::SetKeyboardOffset, "apiSetKeyboardOffset('{0}');", R::Never);
        add(Command::SetConfig, "apiSetConfig('{0}');", R::Never);
        add(Command::SetDefaultChannel, "apiSetDefaultChannel('{0}');", R::Never);
        add(Command::AuthorizeWithCredentials, "apiAuthWithCredentials('{0}', '{1}', '{2}');", R::SameCommand);
        add(Command::AuthorizeAsGuest, "apiAuthAsGuest('{0}');", R::SameCommand);
        add(Command::AuthorizeWithCustomId, "apiAuthWithCustomId('{0}', '{1}');", R::SameCommand);
        add(Command::ForceLogout, "apiForceLogout();", R::SameCommand);
        // {0} has no quotes here, so a guild id passed as text is refused, while JoinGuild's
        // quoted slot takes text or a number.
        add(Command::GetGuildInfo, "apiGetGuildInfo(<*id*>, {0});", R::SameCommand);
        add(Command::CreateNewGuild, "apiCreateGuild(<*id*>, '{0}', '{1}', {2});", R::SameCommand);
        add(Command::JoinGuild, "apiJoinGuild(<*id*>, '{0}');", R::SameCommand);
        add(Command::LeaveGuild, "apiLeaveGuild(<*id*>);", R::SameCommand);
        add(Command::DeleteGuild, "apiDeleteGuild(<*id*>);", R::SameCommand);
        add(Command::ApproveGuildMember, "apiApproveGuildMember(<*id*>, '{0}');", R::SameCommand);
        add(Command::RejectGuildMember, "apiRejectGuildMember(<*id*>, '{0}');", R::SameCommand);
        add(Command::SearchForGuild, "apiSearchForGuilds(<*id*>, '{0}');", R::SameCommand);
        add(Command::GetAchievementsInfo, "apiGetAchievementsInfo(<*id*>);", R::SameCommand);
        add(Command::GetPlayerPublicInfo, "apiGetPlayerPublicInfo(<*id*>);", R::SameCommand);
        add(Command::GetLeaderboardScores, "apiGetLeaderboardScores(<*id*>, '{0}');", R::SameCommand);
        add(Command::JoinPrivateChannel, "apiJoinPrivateChannel(<*id*>, '{0}', '{1}');", R::SameCommand);
        add(Command::LeaveAllPrivateChannels, "apiLeaveAllPrivateChannels(<*id*>);", R::SameCommand);
        add(Command::GetDefaultAvatars, "apiGetDefaultAvatars(<*id*>);", R::Never);
        add(Command::GetGameAvatars, "apiGetGameAvatars(<*id*>);", R::Never);
        add(Command::SetDisplayName, "apiSetDisplayName(<*id*>, '{0}');", R::Never);
        add(Command::SetAvatar, "apiSetAvatar(<*id*>, {0});", R::Never);
        add(Command::GetFriends, "apiGetFriends(<*id*>, {0});", R::SameCommand);
        add(Command::AddFriend, "apiAddFriend(<*id*>, '{0}');", R::Never);
        add(Command::RemoveFriend, "apiRemoveFriend(<*id*>, '{0}');", R::Never);
        return t;
    }();
    return table;
}

}  // namespace

// The base class is initialised before the members, so the message is built while paramName still
// holds its text; only then is it moved away.
ArgumentOutOfRangeError::ArgumentOutOfRangeError(std::string paramName, int64_t actualValue)
    : std::out_of_range("Specified argument was out of the range of valid values. (Parameter '" + paramName +
                        "') Actual value was " + std::to_string(actualValue) + "."),
      m_ParamName(std::move(paramName)),
      m_ActualValue(actualValue) {}

CommandArg::CommandArg(int v) : m_Text(TextForms::Decimal(v)) {}
CommandArg::CommandArg(long v) : m_Text(TextForms::Decimal(v)) {}
CommandArg::CommandArg(long long v) : m_Text(TextForms::Decimal(v)) {}
CommandArg::CommandArg(unsigned v) : m_Text(TextForms::Decimal(v)) {}
// A flag reaches the page as 1 or 0, not as true or false.
CommandArg::CommandArg(bool v) : m_Text(v ? "1" : "0") {}
CommandArg::CommandArg(float v) : m_Text(TextForms::Float(v)) {}
// Narrowing to float costs precision: 16777217.0 becomes 16777216 before it is written.
CommandArg::CommandArg(double v) : m_Text(TextForms::Float(static_cast<float>(v))) {}
// Without this overload a string literal would convert to bool and arrive as 1. Null becomes empty
// text. The text constructors set m_IsText, which makes FillInto demand a quoted slot and escape
// the value.
CommandArg::CommandArg(const char* v) : m_Text(v ? v : ""), m_IsText(true) {}
CommandArg::CommandArg(std::string v) : m_Text(std::move(v)), m_IsText(true) {}
CommandArg::CommandArg(std::string_view v) : m_Text(v), m_IsText(true) {}

// Throws for a command that is not in the table, whereas ReplacedBy and Saved answer Never and
// false.
const std::string& QuorvelCommand::GetCommand(Command cmd) {
    auto it = Table().find(cmd);
    if (it == Table().end()) throw ArgumentOutOfRangeError("cmd", static_cast<int64_t>(cmd));
    return it->second.code;
}

bool QuorvelCommand::Exists(Command cmd) { return Table().count(cmd) > 0; }

// The order is that of the Command values, because std::map sorts by key, not the order of the add
// calls.
std::vector<Command> QuorvelCommand::All() {
    std::vector<Command> out;
    for (auto& [c, e] : Table()) out.push_back(c);
    return out;
}

QuorvelCommand::Replacement QuorvelCommand::ReplacedBy(Command cmd) {
    auto it = Table().find(cmd);
    return it == Table().end() ? Replacement::Never : it->second.replacedBy;
}

bool QuorvelCommand::Saved(Command cmd) {
    auto it = Table().find(cmd);
    return it != Table().end() && it->second.saved;
}

namespace {
// One pass over the template; `out` gets the filled text unless null. The
// answer is the reason the arguments do not fit, if they do not.
std::optional<std::string> FillInto(std::string_view tmpl, const std::vector<CommandArg>& args, std::string* out) {
    if (out) out->reserve(tmpl.size() + 32);
    for (size_t i = 0; i < tmpl.size(); ++i) {
        // A slot is exactly three characters, a digit from 0 to 3 between braces; {4} or {10} is
        // copied as plain text. The length test comes before the reads ahead.
        bool slot = tmpl[i] == '{' && i + 2 < tmpl.size() && tmpl[i + 2] == '}' && tmpl[i + 1] >= '0' &&
                    tmpl[i + 1] <= '3';
        size_t n = slot ? static_cast<size_t>(tmpl[i + 1] - '0') : 0;
        // A slot without an argument is not an error: its characters are copied, so {1} stays in
        // the text when only one argument is given.
        if (!slot || n >= args.size()) {
            if (out) *out += tmpl[i];
            continue;
        }
        const CommandArg& arg = args[n];
        // At either end of the template '\0' stands in for the neighbour and matches no quote.
        char before = i > 0 ? tmpl[i - 1] : '\0';
        char after = i + 3 < tmpl.size() ? tmpl[i + 3] : '\0';
        bool quoted = (before == '\'' || before == '"') && after == before;
        // Outside quotes the page would run the text as code, so it is refused rather than
        // escaped.
        if (arg.isText() && !quoted) {
            return "a text argument cannot fill the unquoted slot {" + std::to_string(n) + "} of " + std::string(tmpl);
        }
        // Numbers go in unchanged even between quotes: 50 in AddGuildExperience gives
        // apiAddGuildExperience('50', <*id*>); Only the template is scanned, so an argument that
        // contains {1} is not filled again.
        if (out) *out += quoted && arg.isText() ? TextForms::EscapeJavaScript(arg.text()) : arg.text();
        // With the loop's own step this passes the whole slot: from a brace at 5 the scan goes on
        // at 8.
        i += 2;
    }
    return std::nullopt;
}
}  // namespace

std::string QuorvelCommand::Fill(std::string_view tmpl, const std::vector<CommandArg>& args) {
    std::string out;
    // On a misfit `out` may be half filled; the throw discards it.
    if (auto problem = FillInto(tmpl, args, &out)) throw std::invalid_argument(*problem);
    return out;
}

std::optional<std::string> QuorvelCommand::ArgumentProblem(std::string_view tmpl,
                                                           const std::vector<CommandArg>& args) {
    return FillInto(tmpl, args, nullptr);
}

// Can throw in two ways: ArgumentOutOfRangeError for an unknown command and std::invalid_argument
// for arguments that do not fit.
std::string QuorvelCommand::Format(Command cmd, const std::vector<CommandArg>& args) {
    return Fill(GetCommand(cmd), args);
}

std::unique_ptr<ResponseData> QuorvelCommand::ParseResponse(Command cmd, const Json& reply) {
    std::unique_ptr<ResponseData> out;
    switch (cmd) {
        case Command::GetGuildInfo: out = std::make_unique<GetGuildInfoResponseData>(); break;
        case Command::SearchForGuild: out = std::make_unique<SearchForGuildsResponseData>(); break;
        case Command::GetAchievementsInfo: out = std::make_unique<GetAchievementsResponseData>(); break;
        case Command::GetPlayerPublicInfo: out = std::make_unique<GetPlayerPublicInfoResponseData>(); break;
        case Command::GetLeaderboardScores: out = std::make_unique<GetLeaderboardResponseData>(); break;
        case Command::GetDefaultAvatars:
        case Command::GetGameAvatars: out = std::make_unique<GetAvatarsResponseData>(); break;
        case Command::GetFriends: out = std::make_unique<GetFriendsResponseData>(); break;
        // Commands without a record of their own, such as JoinGuild, get the plain ResponseData.
        default: out = std::make_unique<ResponseData>(); break;
    }
    // A reply that is null, a list or a bare value leaves the record at its defaults; the caller
    // still gets an object, not a null pointer.
    if (reply.is_object()) out->FromJson(reply);
    return out;
}

}  // namespace quorvel
