// The page message handler of the service object: every URL that the page
// sends is taken apart and dispatched on its action. Only the configured
// page (and the local error page) may send messages. Nothing read from a
// message may throw out of the handler: errors are logged and the message
// has no further effect.
#include <exception>
#include <set>

#include "quorvel/client/core/Base64Image.h"
#include "quorvel/client/core/ClientResources.h"
#include "quorvel/client/core/Constants.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/PageMessage.h"
#include "quorvel/client/core/PageSupervisor.h"
#include "quorvel/client/core/QuorvelRequestResponse.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/core/RequestsManager.h"
#include "quorvel/client/core/TextForms.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace quorvel {

namespace {

/// The base address the local error page is loaded with.
constexpr const char* ERROR_PAGE_BASE = "error";

template <typename T>
T Read(const PageMessage& m) {
    return JsonUtility::FromJsonTextOrThrow<T>(m.arguments.value_or(""), "the arguments of \"" + m.action + "\"");
}

/// Reads the record only when the hook has a handler, then raises it.
template <typename T, typename HookT>
void Raise(const PageMessage& m, HookT& hook) {
    if (hook.HasHandlers()) hook.Raise(Read<T>(m));
}

/// "scheme://host[:port]" of an address; "" when it has no "://".
std::string OriginOf(const std::string& url) {
    size_t sep = url.find("://");
    if (sep == std::string::npos) return "";
    size_t end = url.find_first_of("/?#", sep + 3);
    return url.substr(0, end);
}

void SendPageSetting(const std::string& json) {
    QuorvelSystem::EvaluateCodeInJavaScript(
        CommandInfo::Create(quorvel::Command::SetConfig,
                            QuorvelCommand::Format(quorvel::Command::SetConfig, {json}), false),
        false);
}

}  // namespace

bool QuorvelSystem::MessageSenderAllowed() const {
    engine::WebView* view = GetWebView();
    if (!view) return false;
    std::string current = view->CurrentUrl();
    if (current == ERROR_PAGE_BASE) return true;
    std::string page = OriginOf(GeneralConstants::REMOTE_URL());
    if (!page.empty() && OriginOf(current) == page) return true;
    static std::set<std::string> reported;
    std::string origin = OriginOf(current);
    if (reported.insert(origin).second) {
        engine::Log::Warning("Quorvel: ignored page messages from " + (origin.empty() ? current : origin) +
                             ", which is not the Quorvel page");
    }
    return false;
}

void QuorvelSystem::SendWebViewSetting(bool inWebView) {
    SendPageSetting(std::string("{\"webView\": ") + (inWebView ? "true" : "false") + "}");
}

void QuorvelSystem::SendAttachmentsPermissionStatus(int status) {
    SendPageSetting("{\"attachmentsPermissionStatus\": " + TextForms::Decimal(status) + "}");
}

void QuorvelSystem::OnMessageReceived(const std::string& url) {
    try {
        if (!MessageSenderAllowed()) return;
        PageMessage m = PageMessage::Parse(url);
        DispatchMessage(m);
    } catch (const std::exception& e) {
        engine::Log::Error(std::string("Quorvel: error while handling the page message ") + url + ": " + e.what());
    }
}

void QuorvelSystem::DispatchMessage(const PageMessage& m) {
    static const std::string none;
    const std::string& a = m.action;
    const std::string& args = m.arguments ? *m.arguments : none;
    if (a == "qv_ready") {
        m_QVReactReady = true;
        if (m_Supervisor) m_Supervisor->PageReady(engine::Time::realtimeSinceStartup());
        // A page in a new browser knows no session: the player the game
        // logged in is logged in again before anything else goes.
        LogInAgain();
        // Commands queued before the page was ready go now, not a second later.
        CheckQueue();
    } else if (a == "authorised") {
        SendWebViewSetting(true);
        SendAttachmentsPermissionStatus(
            engine::FilePrefs::Instance().GetInt(ExtStoragePermissionStatus, DEF_PERMISSION_STATUS));
        // The page has logged in whatever its arguments say: a record that
        // does not read costs the game its event, not the login's other steps.
        try {
            Raise<AuthorizedEvent>(m, Events::OnPlayerAuthorized);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Quorvel: the \"authorised\" event was not raised: ") + e.what());
        }
        auto config = GetConfig();
        std::string channel = config ? config->DefaultChannel : "";
        EvaluateCodeInJavaScript(
            CommandInfo::Create(quorvel::Command::SetDefaultChannel,
                                QuorvelCommand::Format(quorvel::Command::SetDefaultChannel, {channel}), false),
            false);
        m_IsAuthorizedInNakama = true;
    } else if (a == "logged_out") {
        Events::OnPlayerLoggedOut.Raise();
        m_IsAuthorizedInNakama = false;
        ForgetLogin();
    } else if (a == "renamed") {
        Raise<RenamedEvent>(m, Events::OnPlayerNameChanged);
    } else if (a == "avatar_changed") {
        Raise<AvatarChangedEvent>(m, Events::OnPlayerAvatarChanged);
    } else if (a == "rank_changed") {
        Raise<RankChangedEvent>(m, Events::OnRankChanged);
    } else if (a == "new_guild") {
        Raise<NewGuildEvent>(m, Events::OnNewGuild);
    } else if (a == "joined_guild") {
        Raise<NewGuildEvent>(m, Events::OnJoinedGuild);
    } else if (a == "ach_completed") {
        Raise<AchievementCompletedEvent>(m, Events::OnAchievementCompleted);
    } else if (a == "new_message") {
        Raise<NewMessageEvent>(m, Events::OnNewMessageReceived);
    } else if (a == "game_login_request") {
        Events::OnGameLoginRequest.Raise();
    } else if (a == "new_friend_request") {
        Events::OnNewFriendRequest.Raise(Read<FriendEvent>(m));
    } else if (a == "friend_accepted") {
        Events::OnFriendAccepted.Raise(Read<FriendEvent>(m));
    } else if (a == "request_reply") {
        RequestsManager::ReplyReceived(args);
    } else if (a == "ask_new_guild" || a == "popup_appeared") {
        QuorvelRequestResponse::Create(a, args, &QuorvelSystem::SendRequestReply);
    } else if (a == "popup_button_clicked") {
        QuorvelRequestResponse::Create(a, args);
    } else if (a == "open_url") {
        auto ev = Read<OpenUrlEvent>(m);
        // The device service opens only http and https, and never through a shell.
        if (!ev.Url().empty()) engine::Device::OpenUrl(TextForms::PercentDecode(ev.Url()));
    } else if (a == "close_button_icon") {
        auto ev = Read<CloseButtonImageEvent>(m);
        if (!Base64Image::LooksValid(ev.Image())) {
            engine::Log::Warning("Quorvel: the close button image is not a Base64 image; the old one stays");
        } else if (engine::WebView* view = GetWebView()) {
            view->SetCloseButtonImage(ev.Image());
        }
    } else if (a == "close_button_color") {
        auto ev = Read<CloseButtonImageEvent>(m);
        if (engine::WebView* view = GetWebView()) view->SetCloseButtonColor(ev.Image());
    } else if (a == "action") {
        auto ev = Read<ActionEvent>(m);
        if (ev.Exit()) HideWebView();
        if (ev.Askpermission()) OnAttachmentPermissionAskedAndroid(ev.Force());
        if (ev.Retry() && m_Supervisor) m_Supervisor->LoadNow(engine::Time::realtimeSinceStartup());
    }
}

void QuorvelSystem::OnPageError(int code, const std::string& message) {
    engine::WebView* view = GetWebView();
    if (!view) return;
    // The supervisor loads the page again by itself while nobody looks at
    // the error page below.
    if (m_Supervisor) m_Supervisor->PageFailed(code, message, engine::Time::realtimeSinceStartup());
    auto html = ClientResources::Read("quorvel/error_page.html");
    if (!html || html->empty()) {
        view->Logger().Write(engine::WebViewLogger::Error, "No error page");
        return;
    }
    view->LoadHTMLString(*html, ERROR_PAGE_BASE);
}

}  // namespace quorvel
