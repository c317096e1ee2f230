// The guilds example screen: start-up, the guild state, the reload and its
// member table, and the form, guild and member operations.
#include "examples/QuorvelExampleGuilds.h"

#include "examples/ExampleSettings.h"
#include "examples/ExampleUi.h"
#include "examples/QuorvelGuildMemberRow.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/MainController.h"
#include "quorvel/client/core/Social.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Transform.h"

namespace examples {

using quorvel::GroupPlayerState;
using quorvel::ResponseData;
using quorvel::Social;

namespace {
const char* Flag(bool b) {
    return b ? "True" : "False";
}
}  // namespace

// Covers the five named standings. The switch has no default, so any other value falls through to
// the last line and comes out as its number in text, which keeps a log line readable for a
// standing this screen has no name for.
std::string QuorvelExampleGuilds::StateName(GroupPlayerState state) {
    switch (state) {
        case GroupPlayerState::None:
            return "None";
        case GroupPlayerState::SuperAdmin:
            return "SuperAdmin";
        case GroupPlayerState::Admin:
            return "Admin";
        case GroupPlayerState::Member:
            return "Member";
        case GroupPlayerState::JoinRequest:
            return "JoinRequest";
    }
    return std::to_string(static_cast<int>(state));
}

// Init runs before anything else touches the client, and the hooks are in place before the first
// requests go out. Each button pointer is checked, so a layout that leaves one unset loses just
// that action.
void QuorvelExampleGuilds::Start() {
    // 1.
    quorvel::MainController::Init(ExampleSettings::MakeConfig("0"));
    // 2.
    if (_openQuorvelBtn)
        _openQuorvelBtn->onClick = [] { quorvel::MainController::Open(); };
    if (_refreshBtn)
        _refreshBtn->onClick = [this] { GetGuildInfo(); };
    if (_getGuildInfo)
        _getGuildInfo->onClick = [this] { GetGuildInfo(); };
    if (_createGuild)
        _createGuild->onClick = [this] { CreateGuild(); };
    if (_joinGuild)
        _joinGuild->onClick = [this] { JoinGuild(); };
    if (_leaveGuild)
        _leaveGuild->onClick = [this] { LeaveGuild(); };
    if (_deleteGuild)
        _deleteGuild->onClick = [this] { DeleteGuild(); };
    // 3. The hooks outlive the screen; a handler of a screen that is gone does nothing.
    quorvel::Events::OnNewGuild += quorvel::engine::Guarded(*this, [this](const quorvel::NewGuildEvent& e) {
        OnGuildEvent("On New Guild created", e);
    });
    quorvel::Events::OnJoinedGuild += quorvel::engine::Guarded(
        *this, [this](const quorvel::NewGuildEvent& e) { OnGuildEvent("On New Guild joined", e); });
    // The one place the player's id is stored. BuildMembersTable compares member ids with it to
    // find the player's own row and standing, so a new id takes effect at the next table build.
    quorvel::Events::OnPlayerAuthorized += quorvel::engine::Guarded(
        *this, [this](const quorvel::AuthorizedEvent& e) { _myPlayerId = e.QuorvelId(); });
    // 4.
    ApplyGuildState(GuildState::Loading);
    // The first reload runs while _guildState is still Loading, which its reply handler uses to
    // tell start-up from a later refresh.
    GetGuildInfo();
    SearchGuilds("GuildName");
}

// Shared by the created and joined hooks, and does nothing but log. The screen itself changes
// through the replies in CreateGuild and JoinGuild, not through these events.
void QuorvelExampleGuilds::OnGuildEvent(const char* heading, const quorvel::NewGuildEvent& e) {
    quorvel::engine::Log::Warning(heading);
    quorvel::engine::Log::Info("Guild ID " + e.GuildId());
    quorvel::engine::Log::Info("Guild Name " + e.DisplayName());
    quorvel::engine::Log::Info("Guild Description " + e.Description());
    quorvel::engine::Log::Info("My State " + StateName(e.State()));
}

// Switches the three control groups to match the given state but does not store it: callers that
// change the state assign _guildState first and then pass it in. Create and join are open only
// without a guild, the guild's own controls only inside one, and nothing while loading.
void QuorvelExampleGuilds::ApplyGuildState(GuildState state) {
    auto interactive = [](quorvel::engine::ControlGroup* g, bool on) {
        if (g)
            g->interactable = on;
    };
    switch (state) {
        case GuildState::Loading:
            interactive(_createGroup, false);
            interactive(_joinGroup, false);
            interactive(_myGuildGroup, false);
            break;
        case GuildState::InGuild:
            interactive(_createGroup, false);
            interactive(_joinGroup, false);
            interactive(_myGuildGroup, true);
            break;
        case GuildState::NoGuild:
            // LeaveGuild and DeleteGuild do not reload, so this is where their rows go. After a
            // failed reload the list was already emptied by GetGuildInfo, and the call does
            // nothing.
            RemoveAllMembers();
            if (_myGuildName)
                _myGuildName->text = "Not in a guild";
            interactive(_createGroup, true);
            interactive(_joinGroup, true);
            interactive(_myGuildGroup, false);
            break;
        // A value outside the enum, such as 3, is logged as "guild state 3" and leaves the groups
        // as they were.
        default:
            // Reached only from a reply callback, where nothing may be thrown.
            quorvel::engine::Log::Error("Argument out of range: guild state " +
                               std::to_string(static_cast<int>(state)));
            break;
    }
}

void QuorvelExampleGuilds::SetStatus(quorvel::engine::TextLabel* label, const ResponseData& response) {
    if (response.Success()) {
        ExampleUi::ShowSuccess(label, "Success");
        return;
    }
    // A failed response may come without an error record. A default Error then stands in, so the
    // label still gets its "[code] message" text in place of an access to an empty optional.
    quorvel::Error error = response.Error().value_or(quorvel::Error());
    ExampleUi::ShowFailure(label, "[" + quorvel::ToString(error.Code()) + "] " + error.Message());
}

// Empties the table, asks for the guild and lets the reply settle the state: success fills the
// table and means InGuild, any failure means NoGuild whatever its error. Also the last step of a
// successful create, join, approve, reject or kick.
void QuorvelExampleGuilds::GetGuildInfo() {
    if (_myGuildStatus)
        _myGuildStatus->text.clear();
    // Cleared when the request starts, not when the reply comes, so the table stays empty while
    // waiting and the accepted reply adds its rows to an empty list.
    RemoveAllMembers();
    // Each request keeps its own number. With two quick refreshes the callbacks hold 1 and 2 while
    // _reloads is 2, so reply 1 is dropped and reply 2 is used, in whichever order they arrive.
    const unsigned reload = ++_reloads;
    Social::GetGuildInfo(
        true, quorvel::engine::Guarded(*this, [this, reload](const quorvel::GetGuildInfoResponseData& r) {
            if (reload != _reloads)
                return;
            // Nothing sets the state back to Loading once it has changed, so this skips the status
            // text for the start-up load: a player without a guild sees "Not in a guild" and no
            // error. Later refreshes do report their outcome.
            if (_guildState != GuildState::Loading)
                SetStatus(_myGuildStatus, r);
            if (r.Success()) {
                BuildMembersTable(r.Data());
                _guildState = GuildState::InGuild;
            } else {
                quorvel::engine::Log::Error("Failed to load guild info: " +
                                   (r.Error() ? r.Error()->Message() : std::string()));
                _guildState = GuildState::NoGuild;
            }
            ApplyGuildState(_guildState);
        }));
}

// Form fields that are not set are sent as empty text. On failure only the status label and the
// log change; the state and the form stay as they were, so the player can try again.
void QuorvelExampleGuilds::CreateGuild() {
    if (_createGuildStatus)
        _createGuildStatus->text.clear();
    Social::CreateNewGuild(
        _guildName ? _guildName->text : "", _guildDescription ? _guildDescription->text : "", true,
        quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
            SetStatus(_createGuildStatus, r);
            quorvel::engine::Log::Warning(std::string("Guild create response: ") + Flag(r.Success()));
            if (r.Success()) {
                // Applied ahead of the reload so that the create and join forms lock at once. The
                // reload's reply then has the last word on the state.
                _guildState = GuildState::InGuild;
                ApplyGuildState(_guildState);
                // The reply says only that the guild exists now; its name
                // and members come with the guild's own record.
                GetGuildInfo();
            }
        }));
}

// Follows the same path as CreateGuild, with the guild id as input and its own status label.
void QuorvelExampleGuilds::JoinGuild() {
    if (_joinGuildStatus)
        _joinGuildStatus->text.clear();
    Social::JoinGuild(
        _guildId ? _guildId->text : "", quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
            SetStatus(_joinGuildStatus, r);
            quorvel::engine::Log::Warning(std::string("Guild join response: ") + Flag(r.Success()));
            if (r.Success()) {
                _guildState = GuildState::InGuild;
                ApplyGuildState(_guildState);
                GetGuildInfo();
            }
        }));
}

// Needs no reload: on success the NoGuild state itself removes the rows and reopens the create and
// join forms. On failure the table and state stay untouched.
void QuorvelExampleGuilds::LeaveGuild() {
    if (_myGuildStatus)
        _myGuildStatus->text.clear();
    Social::LeaveGuild(quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
        SetStatus(_myGuildStatus, r);
        quorvel::engine::Log::Warning(std::string("Guild Leave response: ") + Flag(r.Success()));
        if (r.Success()) {
            _guildState = GuildState::NoGuild;
            ApplyGuildState(_guildState);
        }
    }));
}

void QuorvelExampleGuilds::DeleteGuild() {
    if (_myGuildStatus)
        _myGuildStatus->text.clear();
    Social::DeleteGuild(quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
        SetStatus(_myGuildStatus, r);
        quorvel::engine::Log::Warning(std::string("Guild Delete response: ") + Flag(r.Success()));
        if (r.Success()) {
            _guildState = GuildState::NoGuild;
            ApplyGuildState(_guildState);
        }
    }));
}

// The member reference is read only before this method returns. The callback captures just the
// screen, because the reply may come after the record behind the reference is gone, and the reload
// it starts destroys the rows. A failure shows only in the log.
void QuorvelExampleGuilds::ApproveMember(const quorvel::GuildMemberInfo& member) {
    Social::ApproveGuildMember(
        member.MemberId(), quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
            quorvel::engine::Log::Warning(std::string("Guild Approve response: ") + Flag(r.Success()));
            if (r.Success())
                GetGuildInfo();
        }));
}

void QuorvelExampleGuilds::RejectMember(const quorvel::GuildMemberInfo& member) {
    Social::RejectGuildMember(
        member.MemberId(), quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
            quorvel::engine::Log::Warning(std::string("Guild Reject response: ") + Flag(r.Success()));
            if (r.Success())
                GetGuildInfo();
        }));
}

void QuorvelExampleGuilds::KickMember(const quorvel::GuildMemberInfo& member) {
    Social::KickGuildMember(
        member.MemberId(), quorvel::engine::Guarded(*this, [this](const ResponseData& r) {
            quorvel::engine::Log::Warning(std::string("Guild Kick response: ") + Flag(r.Success()));
            if (r.Success())
                GetGuildInfo();
        }));
}

// The callback captures nothing of the screen, so it goes without the Guarded wrapper the other
// requests use. Results go to the log only.
void QuorvelExampleGuilds::SearchGuilds(const std::string& searchText) {
    Social::SearchForGuilds(searchText, [](const quorvel::SearchForGuildsResponseData& r) {
        quorvel::engine::Log::Warning(std::string("Guild search response: ") + Flag(r.Success()));
        if (!r.Success())
            return;
        const auto& guilds = r.Data().Guilds();
        quorvel::engine::Log::Warning("found guilds: " + std::to_string(guilds.size()));
        for (const auto& g : guilds)
            quorvel::engine::Log::Info("+ " + g.DisplayName() + " > " + g.GuildId());
    });
}

// Logs the guild, writes the headline, finds the player's own standing and then adds one row per
// member. It only appends, so the caller must have emptied the table first, as GetGuildInfo does.
void QuorvelExampleGuilds::BuildMembersTable(const quorvel::GuildData& guild) {
    // 1.
    const auto& general = guild.GeneralData();
    quorvel::engine::Log::Info("Name = " + general.DisplayName());
    quorvel::engine::Log::Info("Description = " + general.Description());
    quorvel::engine::Log::Info("Players Count = " + std::to_string(general.PlayersCount()));
    quorvel::engine::Log::Info(std::string("Is Open = ") + Flag(general.Public()));
    quorvel::engine::Log::Info("Level = " + std::to_string(guild.Info().Level()) +
                      " ; exp = " + std::to_string(guild.Info().Experience()));
    // A guild "Foxes" at level 3 reads "Foxes - 1 player, level 3" with one player and "Foxes - 2
    // players, level 3" with two.
    if (_myGuildName)
        _myGuildName->text = general.DisplayName() + " - " + std::to_string(general.PlayersCount()) +
                             (general.PlayersCount() == 1 ? " player" : " players") + ", level " +
                             std::to_string(guild.Info().Level());
    // 2.
    GroupPlayerState own = GroupPlayerState::None;
    // Found in a pass of its own because every row needs it, including rows that come before the
    // player's in the list. Without a match it stays None.
    for (const auto& m : guild.Members())
        if (m.MemberId() == _myPlayerId)
            own = m.State();
    // 3.
    if (!_memberRowTemplate || !_membersTable)
        return;
    const auto& members = guild.Members();
    for (size_t i = 0; i < members.size(); ++i) {
        quorvel::engine::GameObject* clone = quorvel::engine::GameObject::Instantiate(_memberRowTemplate->name());
        if (!clone)
            return;
        auto* row = clone->GetComponent<QuorvelGuildMemberRow>();
        clone->SetActive(true);
        clone->transform().SetParent(&_membersTable->transform());
        clone->transform().localScale = {1, 1, 1};
        // Rows stack downwards 50 units apart: row 0 sits at 0, row 1 at -50, row 3 at -150.
        clone->transform().localPosition = {0, -50.0f * static_cast<float>(i), 0};
        if (!row)
            continue;
        row->offsetLeft = 0;
        row->offsetRight = 0;
        // RemoveAllMembers destroys only what is listed here, so a row has to be recorded to be
        // cleared by the next reload.
        _allMembers.push_back(row);
        row->Init(this);
        row->FillIn(members[i], own, members[i].MemberId() == _myPlayerId);
    }
}

// Destroys each row's whole game object, not just the component, then drops the pointers so that
// no later pass touches a destroyed row. Calling it on an empty list does nothing.
void QuorvelExampleGuilds::RemoveAllMembers() {
    for (QuorvelGuildMemberRow* row : _allMembers)
        quorvel::engine::GameObject::Destroy(&row->gameObject());
    _allMembers.clear();
}

}  // namespace examples
