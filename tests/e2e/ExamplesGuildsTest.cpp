// The guilds example screen: the member rows' buttons for each standing,
// and, against the reference service through the real web view, the first
// load, a created guild, its member table 50 units a row, and a kick.
#include <set>

#include "examples/ExampleUi.h"
#include "examples/QuorvelExampleGuilds.h"
#include "examples/QuorvelGuildMemberRow.h"
#include "quorvel/engine/core/Transform.h"
#include "tests/e2e/ExamplesFixture.h"

using examples::GuildState;
using examples::QuorvelExampleGuilds;
using examples::QuorvelGuildMemberRow;
using examplestest::ExamplesTest;
using quorvel::GroupPlayerState;
using S = GroupPlayerState;

namespace {

// Gathers the names of the row's buttons that are switched on, so a test can compare the whole set
// at once: a button too many fails just like one too few. A null button counts as switched off.
std::set<std::string> ActiveButtons(const QuorvelGuildMemberRow& row) {
    std::set<std::string> on;
    struct Named {
        quorvel::engine::Button* b;
        const char* name;
    } buttons[] = {{row._leaveGuild, "leave"},      {row._deleteGuild, "delete"},
                   {row._approveMember, "approve"}, {row._rejectMember, "reject"},
                   {row._kickMember, "kick"},       {row._cancelRequest, "cancel"}};
    for (const Named& n : buttons)
        if (n.b && n.b->gameObject().activeSelf())
            on.insert(n.name);
    return on;
}

// Gives null both when the scene has no such object and when the object lacks the component, so
// the caller asserts the result before using it.
QuorvelExampleGuilds* Screen() {
    auto* o = quorvel::engine::GameObject::Find("Guilds");
    return o ? o->GetComponent<QuorvelExampleGuilds>() : nullptr;
}

}  // namespace

// A plain TEST without the fixture: the row is built from its template and filled by hand, so
// neither the service nor a browser takes part.
TEST(ExamplesGuildRows, ButtonsFollowThePlayersAndTheMembersStanding) {
    examples::registerExampleScenes();
    quorvel::engine::GameObject* o = quorvel::engine::GameObject::Instantiate(examples::TEMPLATE_MEMBER_ROW);
    ASSERT_NE(o, nullptr);
    auto* row = o->GetComponent<QuorvelGuildMemberRow>();
    const S all[] = {S::None, S::SuperAdmin, S::Admin, S::Member, S::JoinRequest};
    using Set = std::set<std::string>;
    // Both values of isMe with five standings on each side make 50 combinations. They all go
    // through the same row, so a button left on by the previous FillIn shows up as a mismatch.
    for (bool isMe : {true, false}) {
        for (S own : all) {
            for (S member : all) {
                // On the player's own row only their own standing counts: Admin gives "leave"
                // whatever the member's state is. On someone else's row only a SuperAdmin gets
                // buttons, so own Admin with member JoinRequest expects the empty set.
                Set expected;
                if (isMe)
                    expected = own == S::JoinRequest  ? Set{"cancel"}
                               : own == S::SuperAdmin ? Set{"delete"}
                                                      : Set{"leave"};
                else if (own == S::SuperAdmin)
                    expected = member == S::JoinRequest ? Set{"approve", "reject"} : Set{"kick"};
                quorvel::GuildMemberInfo info;
                info.displayName = "Ann";
                info.id = "7";
                info.state = member;
                row->FillIn(info, own, isMe);
                EXPECT_EQ(ActiveButtons(*row), expected)
                    << "me " << isMe << " own " << static_cast<int>(own) << " member "
                    << static_cast<int>(member);
                EXPECT_EQ(row->_memberName->text, "Ann");
            }
        }
    }
}

// The stages build on each other and cannot be reordered: the kick needs a second member, who
// needs a guild to join, which needs a signed-in player to create it.
TEST_F(ExamplesTest, GuildScreenLoadsCreatesListsMembersFiftyApartAndKicks) {
    OpenScreen(examples::SCENE_GUILDS);
    QuorvelExampleGuilds* screen = Screen();
    ASSERT_NE(screen, nullptr);
    // Checked before SignIn, while nobody is logged in: the screen has to stay in Loading with all
    // three groups locked.
    EXPECT_EQ(screen->guildState(), GuildState::Loading);
    EXPECT_FALSE(screen->_createGroup->interactable);
    EXPECT_FALSE(screen->_joinGroup->interactable);
    EXPECT_FALSE(screen->_myGuildGroup->interactable);

    // The reload waits in the queue for a login; the first load then finds
    // no guild: only the log says so, the status stays empty.
    SignIn();
    ASSERT_TRUE(WaitUntil([&] { return screen->guildState() == GuildState::NoGuild; }));
    EXPECT_TRUE(log.Contains("Failed to load guild info: "));
    EXPECT_EQ(screen->_myGuildStatus->text, "");
    EXPECT_TRUE(screen->_createGroup->interactable);
    EXPECT_TRUE(screen->_joinGroup->interactable);
    EXPECT_FALSE(screen->_myGuildGroup->interactable);
    EXPECT_FALSE(screen->myPlayerId().empty()) << "the authorised event gives the player's id";
    EXPECT_TRUE(WaitForLog("Guild search response: True"));

    screen->_guildName->text = "Wire Cutters";
    screen->_guildDescription->text = "Steady hands only";
    ASSERT_TRUE(screen->_createGuild->Click());
    // WaitForLog returns as soon as the line is there and runs no further frame, so the status,
    // its colour and the state must already be set by the end of the frame that logged it.
    ASSERT_TRUE(WaitForLog("Guild create response: True"));
    EXPECT_EQ(screen->_createGuildStatus->text, "Success");
    EXPECT_EQ(screen->_createGuildStatus->color, examples::ExampleUi::SUCCESS_COLOR);
    EXPECT_EQ(screen->guildState(), GuildState::InGuild);
    EXPECT_TRUE(screen->_myGuildGroup->interactable);
    // The screen reads the new guild back at once: its name and its one member.
    ASSERT_TRUE(WaitUntil([&] { return screen->allMembers().size() == 1; }));
    // Searching backwards from position 0 can only match at the start, so this is a prefix test:
    // the result is 0 when the name begins this way and npos otherwise. The level number itself is
    // left open.
    EXPECT_EQ(screen->_myGuildName->text.rfind("Wire Cutters - 1 player, level ", 0), 0u)
        << screen->_myGuildName->text;

    // A second player joins the public guild; the reload shows both rows.
    examplestest::OtherPlayer other(port, "device-of-bea", "Bea");
    ASSERT_TRUE(other.signedIn());
    // The guild's id is known only to the service, so the second player looks it up by name. These
    // calls block and no frame runs between them and the refresh click.
    auto found = other.Get("/page/guilds/search?q=Wire");
    ASSERT_TRUE(found && !(*found)["guilds"].empty());
    ASSERT_TRUE(other.Post("/page/guilds/join", {{"guild_id", (*found)["guilds"][0]["guild_id"]}}));

    ASSERT_TRUE(screen->_refreshBtn->Click());
    ASSERT_TRUE(WaitUntil([&] { return screen->allMembers().size() == 2; }));
    EXPECT_EQ(screen->_myGuildStatus->text, "Success");
    EXPECT_TRUE(log.Has("Players Count = 2"));
    // Positions are read one frame after the list reached two rows, so that frame's layout work is
    // included.
    Frame();
    const auto& rows = screen->allMembers();
    // The order of the two members is not assumed: the row carrying the signed-in player's id
    // becomes mine and the other one bea. If both rows had the same id, one pointer would stay
    // null and the assertion after the loop would fail.
    QuorvelGuildMemberRow* mine = nullptr;
    QuorvelGuildMemberRow* bea = nullptr;
    for (size_t i = 0; i < rows.size(); ++i) {
        const quorvel::engine::Transform& t = rows[i]->transform();
        EXPECT_EQ(t.parent(), &screen->_membersTable->transform());
        // Local y falls down the table: row 0 sits at 0 and row 1 at -50. The layout offset
        // compared after the loop runs the other way and grows by 50.
        EXPECT_FLOAT_EQ(t.localPosition.y, -50.0f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(t.localPosition.x, 0);
        EXPECT_EQ(rows[i]->offsetLeft, 0);
        EXPECT_EQ(rows[i]->offsetRight, 0);
        EXPECT_TRUE(rows[i]->gameObject().activeSelf());
        (rows[i]->memberInfo().MemberId() == screen->myPlayerId() ? mine : bea) = rows[i];
    }
    ASSERT_TRUE(mine && bea);
    EXPECT_FLOAT_EQ(rows[1]->_memberName->layout.offset.y - rows[0]->_memberName->layout.offset.y,
                    50)
        << "the rows are drawn 50 units apart";
    // The creator gets the SuperAdmin buttons from the table in the first test: "delete" on their
    // own row, "kick" on a member's.
    EXPECT_EQ(ActiveButtons(*mine), std::set<std::string>{"delete"});
    EXPECT_EQ(ActiveButtons(*bea), std::set<std::string>{"kick"});
    EXPECT_EQ(bea->_memberName->text, "Bea");

    // From here on the list is read afresh through allMembers(), not through mine or bea, because
    // the kick changes which rows exist.
    ASSERT_TRUE(bea->_kickMember->Click());
    ASSERT_TRUE(WaitForLog("Guild Kick response: True"));
    ASSERT_TRUE(WaitUntil([&] { return screen->allMembers().size() == 1; }));
    EXPECT_EQ(screen->allMembers()[0]->memberInfo().MemberId(), screen->myPlayerId());

    ASSERT_TRUE(screen->_deleteGuild->Click());
    ASSERT_TRUE(WaitForLog("Guild Delete response: True"));
    EXPECT_EQ(screen->guildState(), GuildState::NoGuild);
    EXPECT_TRUE(screen->allMembers().empty());
}
