// The catalogue of page commands: one JavaScript template per command, with
// slots {0}..{3} for arguments and "<*id*>" for the request id; how templates
// are filled; and the builders of replies made on the device.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/client/core/Error.h"
#include "quorvel/client/core/Errors.h"
#include "quorvel/client/core/ResponseData.h"

namespace quorvel {

/// A value outside a range that the call accepts (an unknown command value).
class ArgumentOutOfRangeError : public std::out_of_range {
public:
    ArgumentOutOfRangeError(std::string paramName, int64_t actualValue);
    const std::string& ParamName() const { return m_ParamName; }
    int64_t ActualValue() const { return m_ActualValue; }

private:
    std::string m_ParamName;
    int64_t m_ActualValue;
};

/// One argument of a template slot, kept in its text form. Text arguments
/// are escaped for a JavaScript string when their slot stands in quotes.
class CommandArg {
public:
    CommandArg(int v);
    CommandArg(long v);
    CommandArg(long long v);
    CommandArg(unsigned v);
    /// Booleans travel as 1 and 0.
    CommandArg(bool v);
    /// The general format of a 32-bit float.
    CommandArg(float v);
    CommandArg(double v);
    CommandArg(const char* v);
    CommandArg(std::string v);
    CommandArg(std::string_view v);

    const std::string& text() const { return m_Text; }
    bool isText() const { return m_IsText; }

private:
    std::string m_Text;
    bool m_IsText = false;
};

class QuorvelCommand {
public:
    enum class Command : int32_t {
        OpenLeaderBoards = 1,
        OpenAchievements = 2,
        OpenFriends = 3,
        OpenChannel = 4,
        OpenGuilds = 5,
        OpenMyGuild = 6,
        SetSafeArea = 7,
        SendMessage = 20,
        QuorvelWasOpened = 30,
        ReportLeaderboardScoresAsync = 40,
        ReportAchievementProgressAsync = 41,
        AddGuildExperience = 60,
        RequestFailed = 70,
        RequestSucceeded = 71,
        RequestReply = 72,
        SetKeyboardOffset = 80,
        SetConfig = 81,
        SetDefaultChannel = 82,
        AuthorizeWithCredentials = 100,
        AuthorizeAsGuest = 101,
        AuthorizeWithCustomId = 102,
        ForceLogout = 110,
        GetGuildInfo = 120,
        CreateNewGuild = 121,
        JoinGuild = 122,
        LeaveGuild = 123,
        DeleteGuild = 124,
        ApproveGuildMember = 125,
        RejectGuildMember = 126,
        SearchForGuild = 127,
        GetAchievementsInfo = 130,
        GetPlayerPublicInfo = 140,
        GetLeaderboardScores = 150,
        JoinPrivateChannel = 160,
        LeaveAllPrivateChannels = 161,
        GetDefaultAvatars = 170,
        GetGameAvatars = 171,
        SetDisplayName = 180,
        SetAvatar = 181,
        GetFriends = 190,
        AddFriend = 191,
        RemoveFriend = 192,
    };

    /// Which newer commands take a queued command's place.
    enum class Replacement { Never, SameCommand, AnyWindowCommand };

    /// The placeholder of the request id in a template.
    static constexpr std::string_view ID_PLACEHOLDER = "<*id*>";

    /// The command's template. An unknown value throws ArgumentOutOfRangeError
    /// naming "cmd".
    static const std::string& GetCommand(Command cmd);
    /// Whether the value is in the catalogue.
    static bool Exists(Command cmd);
    /// Every command of the catalogue, by value.
    static std::vector<Command> All();
    /// The replacement rule of a known command (Never for unknown ones).
    static Replacement ReplacedBy(Command cmd);
    /// Whether the command is kept across restarts (20, 40, 41, 60).
    static bool Saved(Command cmd);

    /// Puts the arguments into slots {0}..{3} in one pass (argument text is
    /// never read as a slot). Slots without an argument stay as they are.
    /// Throws std::invalid_argument when a text argument would stand in an
    /// unquoted slot, where it would be read as JavaScript.
    static std::string Fill(std::string_view tmpl, const std::vector<CommandArg>& args);
    /// Why `args` cannot fill `tmpl`; nothing when they can.
    static std::optional<std::string> ArgumentProblem(std::string_view tmpl, const std::vector<CommandArg>& args);
    /// GetCommand(cmd) filled with `args`.
    static std::string Format(Command cmd, const std::vector<CommandArg>& args);

    /// The reply record of a request command read from a reply object: the
    /// typed record of its command, a plain ResponseData for the others.
    static std::unique_ptr<ResponseData> ParseResponse(Command cmd, const Json& reply);

    // --- replies made on the device

    /// A failed T with `code` and `message`, or the code's name when the
    /// message is empty ("NoAccessToken"; "42" for a code without a name).
    template <typename T>
    static T GetErrorResponse(int code, std::string_view message = {}) {
        T out{};
        out.success = false;
        const Errors e = static_cast<Errors>(code);
        out.error = Error(e, message.empty() ? ToString(e) : std::string(message));
        return out;
    }
    template <typename T>
    static T GetErrorResponse(Errors errorCode, std::string_view message = {}) {
        return GetErrorResponse<T>(static_cast<int>(errorCode), message);
    }
    /// A failed T carrying the error of `data`; an empty message becomes the
    /// error record's own text form ("Quorvel.Error").
    template <typename T>
    static T GetErrorResponse(const ResponseData& data) {
        Error e = data.error.value_or(Error());
        T out{};
        out.success = false;
        out.error = Error(e.code, e.message.empty() ? e.ToString() : e.message);
        return out;
    }
    /// A successful T with no error.
    template <typename T>
    static T GetSuccessResponse() {
        T out{};
        out.success = true;
        out.error.reset();
        return out;
    }
};

using Command = QuorvelCommand::Command;

}  // namespace quorvel
