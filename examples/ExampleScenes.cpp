// The examples app's scenes: the chooser, and the guild, feature tour,
// frame and private channel screens laid out on the 1280x720 canvas.
#include "examples/ExampleScenes.h"

#include "examples/ExampleSettings.h"
#include "examples/ExampleUi.h"
#include "examples/QuorvelExample.h"
#include "examples/QuorvelExampleGuilds.h"
#include "examples/QuorvelExampleSizes.h"
#include "examples/QuorvelGuildMemberRow.h"
#include "examples/QuorvelPrivateChannel.h"
#include "examples/ResultLog.h"
#include "examples/UiArea.h"
#include "quorvel/client/core/Constants.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/engine/core/Camera.h"
#include "quorvel/engine/core/SceneManager.h"

namespace examples {

using quorvel::engine::GameObject;
using U = ExampleUi;

namespace {

/// The page's "Sign in" button asks the game to log in. The feature tour
/// answers it itself; on the other screens the app answers it with the
/// examples' credentials, so that they have a player to work for.
void answerSignInRequests() {
    // Clearing first keeps handlers from piling up as screens are opened again, and it also
    // removes a handler that an earlier screen left behind.
    quorvel::Events::OnGameLoginRequest.Clear();
    quorvel::Events::OnGameLoginRequest += [] { ExampleSettings::LoginWithCredentials(); };
}

// Builds the contents of the member row template. The label and the buttons start with a dummy 10
// by 10 area, because PlaceLabel and Place are given the real positions and sizes right
// afterwards.
void fillMemberRow(GameObject& row) {
    auto* r = row.AddComponent<QuorvelGuildMemberRow>();
    r->offsetLeft = 12;  // the template's own edges; rows in the table span it
    r->offsetRight = 12;
    r->_memberName = U::Label("MemberName", &row, U::At(0, 0, 10, 10), "", 20);
    r->PlaceLabel(r->_memberName, 12, 0, 300, 44);
    auto button = [&](const char* name, const char* label, float fromRight) {
        auto* b = U::MakeButton(name, &row, U::At(0, 0, 10, 10), label);
        // A height of 36 placed 4 from the top leaves 4 below within the label's height of 44, so
        // the button sits centred on the name.
        r->Place(b, fromRight, 4, 110, 36, true);
        return b;
    };
    // This button and the next four share the offset 0 and cover the same spot, so a row can show
    // only one of them at a time without overlap. Approve, at 120, clears a 110 wide button by 10
    // and can stand beside Reject.
    r->_leaveGuild = button("LeaveGuild", "Leave", 0);
    r->_deleteGuild = button("DeleteGuild", "Delete", 0);
    r->_cancelRequest = button("CancelRequest", "Cancel", 0);
    r->_kickMember = button("KickMember", "Kick", 0);
    r->_rejectMember = button("RejectMember", "Reject", 0);
    r->_approveMember = button("ApproveMember", "Approve", 120);
}

void goTo(const char* scene) {
    quorvel::engine::SceneManager::LoadScene(scene);
}

}  // namespace

// Hands over names and builder functions only; a scene's objects are created when its builder
// runs. The row template must be registered before buildGuildsScene instantiates it.
void registerExampleScenes() {
    quorvel::engine::SceneManager::Register(SCENE_CHOOSER, buildChooserScene);
    quorvel::engine::SceneManager::Register(SCENE_GUILDS, buildGuildsScene);
    quorvel::engine::SceneManager::Register(SCENE_FEATURES, buildFeatureScene);
    quorvel::engine::SceneManager::Register(SCENE_SIZES, buildSizesScene);
    quorvel::engine::SceneManager::Register(SCENE_PRIVATE_CHANNEL, buildPrivateChannelScene);
    GameObject::RegisterTemplate(TEMPLATE_MEMBER_ROW, fillMemberRow);
}

// Builds the start screen from a table of entries, each giving a button that loads a scene and a
// description beside it. This builder sets up its own camera and title, where the other screens
// call ScreenFrame.
void buildChooserScene() {
    auto* cam = GameObject::Create("Main Camera")->AddComponent<quorvel::engine::Camera>();
    cam->background = {0.08f, 0.09f, 0.13f, 1};
    // The label spans the full canvas width from x 0, so centring the text in it centres it on the
    // screen.
    auto* title = U::Label("Title", nullptr, U::At(0, 60, 1280, 60), "Quorvel client examples", 44,
                           quorvel::engine::TextAlign::Center);
    title->color = U::HEADING_COLOR;
    U::Label("Subtitle", nullptr, U::At(0, 125, 1280, 30),
             "Each screen calls the client's public operations and logs what comes back.", 20,
             quorvel::engine::TextAlign::Center);
    // The order here is the order on screen. A new entry also needs its scene name registered in
    // registerExampleScenes, or its button has nothing to load.
    struct Entry {
        const char* scene;
        const char* label;
        const char* about;
    } entries[] = {
        {SCENE_FEATURES, "Feature tour",
         "Logins, leaderboards, awards, guilds, windows, chat and events"},
        {SCENE_GUILDS, "Guilds", "Your guild and its members: create, join, leave, approve, kick"},
        {SCENE_SIZES, "Window frame", "Place the client's window at a frame typed in by hand"},
        {SCENE_PRIVATE_CHANNEL, "Private channel",
         "Join, leave and talk in a private chat channel"},
    };
    // The four rows start at 200, 300, 400 and 500, and the last ends at 564. A fifth would run
    // from 600 to 664 and overlap the service line at 640, so adding one means a smaller step.
    float y = 200;
    for (const Entry& e : entries) {
        // The click handler captures this pointer and not e, because e refers into a local array
        // that is gone by the time a button is clicked.
        const char* scene = e.scene;
        auto* b = U::MakeButton(std::string(e.label) + "Button", nullptr, U::At(140, y, 300, 64),
                                e.label);
        b->onClick = [scene] { goTo(scene); };
        // Starts 30 to the right of the button, which ends at 440, and has the button's height so
        // that the two line up.
        U::Label(std::string(e.label) + "About", nullptr, U::At(470, y, 780, 64), e.about, 20);
        y += 100;
    }
    U::Label("Service", nullptr, U::At(0, 640, 1280, 30),
             "Service: " + quorvel::GeneralConstants::REMOTE_URL(), 18, quorvel::engine::TextAlign::Center)
        ->color = {0.6f, 0.63f, 0.72f, 1};
}

// Puts creating and joining a guild on the left, from x 24 to 600, and the player's own guild on
// the right, from 660 to 1256. The controls of each part are children of that part's group object,
// so a whole part can be switched through its group.
void buildGuildsScene() {
    U::ScreenFrame("Guilds");
    answerSignInRequests();
    auto* screen = GameObject::Create("Guilds")->AddComponent<QuorvelExampleGuilds>();
    screen->_openQuorvelBtn =
        U::MakeButton("OpenQuorvel", nullptr, U::At(24, 70, 200, 44), "Open Quorvel");
    screen->_refreshBtn = U::MakeButton("Refresh", nullptr, U::At(240, 70, 160, 44), "Refresh");

    screen->_createGroup = U::Group("CreateGroup");
    GameObject* create = &screen->_createGroup->gameObject();
    U::Heading("Create a guild", create, 24, 140);
    screen->_guildName = U::LabelledInput("GuildName", create, 24, 176, 560, "Guild name");
    screen->_guildDescription = U::LabelledInput("GuildDescription", create, 24, 230, 560, "Description");
    screen->_createGuild = U::MakeButton("CreateGuild", create, U::At(174, 284, 160, 44), "Create");
    // Sits 16 to the right of the Create button, which ends at 334, and ends at 600, short of the
    // right-hand part at 660.
    screen->_createGuildStatus =
        U::Label("CreateGuildStatus", create, U::At(350, 284, 250, 44), "", 18);

    screen->_joinGroup = U::Group("JoinGroup");
    GameObject* join = &screen->_joinGroup->gameObject();
    // Repeats the spacing of the create part: the field comes 36 below the heading and the button
    // row 54 below the field.
    U::Heading("Join a guild", join, 24, 370);
    screen->_guildId = U::LabelledInput("GuildId", join, 24, 406, 560, "Guild id");
    screen->_joinGuild = U::MakeButton("JoinGuild", join, U::At(174, 460, 160, 44), "Join");
    screen->_joinGuildStatus = U::Label("JoinGuildStatus", join, U::At(350, 460, 250, 44), "", 18);

    screen->_myGuildGroup = U::Group("MyGuildGroup");
    GameObject* mine = &screen->_myGuildGroup->gameObject();
    U::Heading("My guild", mine, 660, 140);
    screen->_myGuildName = U::Label("MyGuildName", mine, U::At(800, 140, 456, 30), "", 18);
    // The three buttons are 140 wide with gaps of 12, which gives the x positions 660, 812 and
    // 964.
    screen->_leaveGuild = U::MakeButton("LeaveGuild", mine, U::At(660, 176, 140, 44), "Leave");
    screen->_deleteGuild = U::MakeButton("DeleteGuild", mine, U::At(812, 176, 140, 44), "Delete");
    screen->_getGuildInfo = U::MakeButton("GetGuildInfo", mine, U::At(964, 176, 140, 44), "Reload");
    screen->_myGuildStatus = U::Label("MyGuildStatus", mine, U::At(660, 230, 596, 30), "", 18);
    U::Label("MembersHeading", mine, U::At(660, 266, 596, 26), "Members", 18)->color =
        U::HEADING_COLOR;
    GameObject* table = GameObject::Create("MembersTable", mine);
    // With its top at 296, a height of 400 ends the table at 696 and leaves a margin of 24 on the
    // 720 high canvas.
    table->AddComponent<UiArea>()->size = {596, 400};
    // The y is negative because a transform's y grows upward, while U::At measures down from the
    // top. The Members heading ends at 266 + 26 = 292, so the table begins 4 below it.
    table->transform().localPosition = {660, -296, 0};
    screen->_membersTable = table;

    // The instance is a live object of its own, so it is switched off to keep the empty row off
    // the screen. The guild screen receives it as the pattern for its member rows.
    GameObject* rowTemplate = GameObject::Instantiate(TEMPLATE_MEMBER_ROW);
    rowTemplate->SetActive(false);
    screen->_memberRowTemplate = rowTemplate;
}

// Lays out the tour in three columns, with sections starting at y 70 and 330 in each and the
// result rows across the bottom. The controls have no parent object; the component reaches them
// only through the members assigned here, so each new control needs its assignment too.
void buildFeatureScene() {
    U::ScreenFrame("Feature tour");
    auto* s = GameObject::Create("FeatureTour")->AddComponent<QuorvelExample>();
    // The columns are 390 wide with gaps of 32: 24 + 390 + 32 = 446, and 446 + 390 + 32 = 868. The
    // last one ends at 1258, inside the 1280 wide canvas.
    const float c1 = 24, c2 = 446, c3 = 868, w = 390;
    // The client's connection, as the client tells it (Events::OnConnectionStateChanged).
    s->m_ConnectionStatus = U::Label("ConnectionStatus", nullptr, U::At(300, 24, 820, 24), "", 16);

    U::Heading("Logins", nullptr, c1, 70);
    s->m_GameLogin = U::MakeButton("GameLogin", nullptr, U::At(c1, 104, 190, 44), "Demo login");
    // Two buttons of 190 with a gap of 10 fill the column's 390, hence the offset of 200 for the
    // second one here and in the pairs below.
    s->m_GuestLogin =
        U::MakeButton("GuestLogin", nullptr, U::At(c1 + 200, 104, 190, 44), "Guest login");
    s->m_CustomLogin =
        U::MakeButton("CustomLogin", nullptr, U::At(c1, 156, 190, 44), "Custom id login");
    s->m_LogOut = U::MakeButton("LogOut", nullptr, U::At(c1 + 200, 156, 190, 44), "Log out");
    U::Heading("Windows", nullptr, c1, 226);
    s->m_OpenQuorvelBtn =
        U::MakeButton("OpenQuorvel", nullptr, U::At(c1, 260, 190, 44), "Open Quorvel");
    s->m_GetGuildInfo =
        U::MakeButton("GetGuildInfo", nullptr, U::At(c1 + 200, 260, 190, 44), "Log guild info");
    U::Heading("Friends", nullptr, c1, 330);
    s->m_FriendsOpen =
        U::MakeButton("FriendsOpen", nullptr, U::At(c1, 364, 190, 44), "Open friends");
    s->m_FriendsStatus = U::Label("FriendsStatus", nullptr, U::At(c1, 414, w, 30), "", 18);

    U::Heading("Chat", nullptr, c2, 70);
    s->m_ChannelId = U::LabelledInput("ChannelId", nullptr, c2, 104, w, "Channel id", "general");
    s->m_ChannelMessage = U::LabelledInput("ChannelMessage", nullptr, c2, 156, w, "Message");
    s->m_ChannelOpen =
        U::MakeButton("ChannelOpen", nullptr, U::At(c2, 208, 190, 44), "Open channel");
    s->m_ChannelSend = U::MakeButton("ChannelSend", nullptr, U::At(c2 + 200, 208, 190, 44), "Send");
    s->m_ChannelStatus = U::Label("ChannelStatus", nullptr, U::At(c2, 258, w, 30), "", 18);
    U::Heading("Leaderboards", nullptr, c2, 330);
    s->m_LeadersName = U::LabelledInput("LeadersName", nullptr, c2, 364, w, "Leaderboard id",
                                        ExampleSettings::DEFAULT_LEADERBOARD_ID);
    s->m_LeadersScores = U::LabelledInput("LeadersScores", nullptr, c2, 416, w, "Score", "100");
    // Three buttons of 124 with gaps of 9 fill the same 390, hence the offsets 133 and 266. The
    // guild buttons in the third column use the same split.
    s->m_LeadersOpen = U::MakeButton("LeadersOpen", nullptr, U::At(c2, 468, 124, 44), "Open");
    s->m_LeadersGet = U::MakeButton("LeadersGet", nullptr, U::At(c2 + 133, 468, 124, 44), "Get");
    s->m_LeadersReport =
        U::MakeButton("LeadersReport", nullptr, U::At(c2 + 266, 468, 124, 44), "Report");
    s->m_LeadersStatus = U::Label("LeadersStatus", nullptr, U::At(c2, 518, w, 30), "", 18);

    U::Heading("Achievements", nullptr, c3, 70);
    s->m_AchID = U::LabelledInput("AchID", nullptr, c3, 104, w, "Achievement id", "1");
    s->m_AchProgress = U::LabelledInput("AchProgress", nullptr, c3, 156, w, "Progress", "1");
    s->m_AchOpen = U::MakeButton("AchOpen", nullptr, U::At(c3, 208, 190, 44), "Open");
    s->m_AchReport = U::MakeButton("AchReport", nullptr, U::At(c3 + 200, 208, 190, 44), "Report");
    s->m_AchStatus = U::Label("AchStatus", nullptr, U::At(c3, 258, w, 30), "", 18);
    U::Heading("Guilds", nullptr, c3, 330);
    s->m_GuildExperience =
        U::LabelledInput("GuildExperience", nullptr, c3, 364, w, "Experience", "10");
    s->m_ExpDonate = U::MakeButton("ExpDonate", nullptr, U::At(c3, 416, 124, 44), "Donate");
    s->m_GuildsWindow =
        U::MakeButton("GuildsWindow", nullptr, U::At(c3 + 133, 416, 124, 44), "Guilds");
    s->m_MyGuildWindow =
        U::MakeButton("MyGuildWindow", nullptr, U::At(c3 + 266, 416, 124, 44), "My guild");
    s->m_GuildStatus = U::Label("GuildStatus", nullptr, U::At(c3, 468, w, 30), "", 18);

    // Every call's result, newest at the bottom.
    U::Heading("Results", nullptr, c1, 560);
    auto* results = GameObject::Create("ResultLog")->AddComponent<ResultLog>();
    // Rows are added from the top down, so rows[0] is the highest. They start at 592, 616, 640,
    // 664 and 688, and the last ends at 712; a sixth would run past the canvas height of 720.
    for (int i = 0; i < 5; ++i)
        results->rows.push_back(U::Label("ResultRow" + std::to_string(i), nullptr,
                                         U::At(c1, 592 + 24.0f * static_cast<float>(i), 1232, 24),
                                         "", 16));
    s->m_ResultLog = results;
}

// Places two blocks of four number fields side by side on the same row heights, the window frame
// on the left and the safe area on the right, each with its own button underneath.
void buildSizesScene() {
    U::ScreenFrame("Window frame");
    answerSignInRequests();
    auto* s = GameObject::Create("Sizes")->AddComponent<QuorvelExampleSizes>();
    s->m_OpenButton = U::MakeButton("OpenButton", nullptr, U::At(24, 70, 200, 44), "Open Quorvel");
    // Makes a caption 120 wide and, after a gap of 10, an input 180 wide, and returns only the
    // input. The caption's object takes the field's name plus "Caption", such as "FrameXCaption",
    // so that the two objects have different names.
    auto field = [](const char* name, const char* caption, float x, float y) {
        U::Label(std::string(name) + "Caption", nullptr, U::At(x, y, 120, 44), caption, 20);
        return U::Input(name, nullptr, U::At(x + 130, y, 180, 44), caption, "0");
    };
    U::Heading("Frame (pixels)", nullptr, 24, 140);
    // The rows are 52 apart, a height of 44 plus a gap of 8. The fourth ends at 376, which leaves
    // 16 above the button at 392.
    s->m_FrameX = field("FrameX", "X", 24, 176);
    s->m_FrameY = field("FrameY", "Y", 24, 228);
    s->m_FrameWidth = field("FrameWidth", "Width", 24, 280);
    s->m_FrameHeight = field("FrameHeight", "Height", 24, 332);
    // The x of 154 is 24 + 130, the left edge of the inputs above, and the width of 180 matches
    // theirs. The Check button at 690 follows from 560 + 130 in the same way.
    s->m_SetFrame = U::MakeButton("SetFrame", nullptr, U::At(154, 392, 180, 44), "Set frame");
    U::Heading("Safe area", nullptr, 560, 140);
    s->m_SafeAreaLeft = field("SafeAreaLeft", "Left", 560, 176);
    s->m_SafeAreaRight = field("SafeAreaRight", "Right", 560, 228);
    s->m_SafeAreaTop = field("SafeAreaTop", "Top", 560, 280);
    s->m_SafeAreaBottom = field("SafeAreaBottom", "Bottom", 560, 332);
    s->m_SetSafearea = U::MakeButton("SetSafearea", nullptr, U::At(690, 392, 180, 44), "Check");
    U::Label("Hint", nullptr, U::At(24, 470, 1200, 30),
             "Numbers that are not whole numbers are reported in the log.", 18);
}

// Puts the channel fields, the message field and the status line on the left and the last received
// message on the right. As on the guild and frame screens, the sign-in handler is replaced before
// the screen's component is created.
void buildPrivateChannelScene() {
    U::ScreenFrame("Private channel");
    answerSignInRequests();
    auto* s = GameObject::Create("PrivateChannel")->AddComponent<QuorvelPrivateChannel>();
    s->m_OpenButton = U::MakeButton("OpenButton", nullptr, U::At(24, 70, 200, 44), "Open Quorvel");
    U::Heading("Channel", nullptr, 24, 140);
    s->m_ChannelId = U::LabelledInput("ChannelId", nullptr, 24, 176, 550, "Channel id", "squad-7");
    s->m_ChannelDisplayName =
        U::LabelledInput("ChannelDisplayName", nullptr, 24, 228, 550, "Channel name", "Squad 7");
    s->m_JoinButton = U::MakeButton("JoinButton", nullptr, U::At(174, 280, 190, 44), "Join");
    // Starts 20 after the Join button, which ends at 364, and ends at 574, the right edge of the
    // 550 wide fields that start at 24.
    s->m_LeaveButton = U::MakeButton("LeaveButton", nullptr, U::At(384, 280, 190, 44), "Leave all");
    U::Heading("Message", nullptr, 24, 350);
    s->m_MessageInput = U::LabelledInput("MessageInput", nullptr, 24, 386, 550, "Message");
    s->m_SendButton = U::MakeButton("SendButton", nullptr, U::At(174, 438, 190, 44), "Send");
    // Ends at 624, so that a long status stays clear of the right-hand part at 660.
    s->m_Status = U::Label("Status", nullptr, U::At(24, 498, 600, 30), "", 18);
    U::Heading("Last message received", nullptr, 660, 140, 600);
    s->m_LastRecievedMessage = U::Label("LastRecievedMessage", nullptr, U::At(660, 176, 596, 44),
                                        "Nothing yet: join, then wait for others", 22);
}

}  // namespace examples
