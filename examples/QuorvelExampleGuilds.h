// The guilds example screen: starts the client, shows the player's guild
// with one row per member, and offers forms to create or join a guild and
// buttons to leave or delete it and to approve, reject or kick members.
#pragma once

#include <string>
#include <vector>

#include "quorvel/client/core/EventRecords.h"
#include "quorvel/client/core/ResponseRecords.h"
#include "quorvel/engine/core/Button.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/ControlGroup.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/InputField.h"
#include "quorvel/engine/core/TextLabel.h"

namespace examples {

class QuorvelGuildMemberRow;

enum class GuildState { Loading = 0, InGuild = 1, NoGuild = 2 };

class QuorvelExampleGuilds : public quorvel::engine::Component {
public:
    quorvel::engine::Button* _openQuorvelBtn = nullptr;
    quorvel::engine::Button* _refreshBtn = nullptr;
    quorvel::engine::ControlGroup* _createGroup = nullptr;
    quorvel::engine::InputField* _guildName = nullptr;
    quorvel::engine::InputField* _guildDescription = nullptr;
    quorvel::engine::Button* _createGuild = nullptr;
    quorvel::engine::TextLabel* _createGuildStatus = nullptr;
    quorvel::engine::ControlGroup* _joinGroup = nullptr;
    quorvel::engine::InputField* _guildId = nullptr;
    quorvel::engine::Button* _joinGuild = nullptr;
    quorvel::engine::TextLabel* _joinGuildStatus = nullptr;
    quorvel::engine::ControlGroup* _myGuildGroup = nullptr;
    quorvel::engine::Button* _leaveGuild = nullptr;
    quorvel::engine::Button* _deleteGuild = nullptr;
    quorvel::engine::Button* _getGuildInfo = nullptr;
    quorvel::engine::TextLabel* _myGuildStatus = nullptr;
    /// The guild's name, players and level once loaded; empty without a guild.
    quorvel::engine::TextLabel* _myGuildName = nullptr;
    quorvel::engine::GameObject* _membersTable = nullptr;
    quorvel::engine::GameObject* _memberRowTemplate = nullptr;

    void Start() override;

    /// The guild operations, also started from the member rows.
    void GetGuildInfo();
    void CreateGuild();
    void JoinGuild();
    void LeaveGuild();
    void DeleteGuild();
    void ApproveMember(const quorvel::GuildMemberInfo& member);
    void RejectMember(const quorvel::GuildMemberInfo& member);
    void KickMember(const quorvel::GuildMemberInfo& member);
    void SearchGuilds(const std::string& searchText);

    GuildState guildState() const { return _guildState; }
    const std::string& myPlayerId() const { return _myPlayerId; }
    const std::vector<QuorvelGuildMemberRow*>& allMembers() const { return _allMembers; }

    /// The text of a member's standing ("SuperAdmin").
    static std::string StateName(quorvel::GroupPlayerState state);

private:
    void ApplyGuildState(GuildState state);
    void SetStatus(quorvel::engine::TextLabel* label, const quorvel::ResponseData& response);
    void BuildMembersTable(const quorvel::GuildData& guild);
    void RemoveAllMembers();
    void OnGuildEvent(const char* heading, const quorvel::NewGuildEvent& e);

    std::vector<QuorvelGuildMemberRow*> _allMembers;
    GuildState _guildState = GuildState::Loading;
    /// Counts reloads: only the latest one's reply fills the table, so two
    /// reloads in flight never show their rows twice.
    unsigned _reloads = 0;
    std::string _myPlayerId;
};

}  // namespace examples
