// The one service object of the process: it owns the embedded web view with
// the Quorvel page, the page command queue (CommandQueue) and the client's
// per-frame work. Start-up and process-wide state are in QuorvelSystem.cpp,
// the queue's senders and hooks in QuorvelSystemQueue.cpp, page messages in QuorvelSystemMessages.cpp and the
// window in QuorvelSystemWindow.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/client/core/ClientServices.h"
#include "quorvel/client/core/CommandInfo.h"
#include "quorvel/client/core/CommandQueue.h"
#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/ConnectionState.h"
#include "quorvel/engine/core/Component.h"
#include "quorvel/engine/core/Math.h"
#include "quorvel/engine/web/WebView.h"

namespace quorvel {

class IQuorvelApi;
class PageSupervisor;
struct PageMessage;
class DefaultSocial;

class QuorvelSystem : public engine::Component {
public:
    static constexpr const char* ERROR_NOT_INITIALIZED = ClientServices::ERROR_NOT_INITIALIZED;
    static constexpr int QUORVEL_PLUGIN_VERSION = 3;
    static constexpr float SHAKE_ACTIVATION_DELAY = 3.0f;
    static constexpr int MAX_DELAYED_CONFIRMATIONS = CommandQueue::MAX_DELAYED_CONFIRMATIONS;
    static constexpr size_t MAX_QUEUE_LENGTH = CommandQueue::MAX_QUEUE_LENGTH;
    static constexpr float REQUESTS_SAVE_TIME = CommandQueue::REQUESTS_SAVE_TIME;
    static constexpr float CHECK_QUEUE_PERIOD = CommandQueue::CHECK_QUEUE_PERIOD;
    static constexpr const char* PREFS_KEY = CommandQueue::PREFS_KEY;
    static constexpr const char* ExtStoragePermissionStatus = "ExtStoragePermissionStatus";
    static constexpr int PERMISSION_GRANTED = 0;
    static constexpr int PERMISSION_DENIED = -2;
    static constexpr int PERMISSION_DENIED_AND_NEVER_AGAIN = -4;
    static constexpr int DEF_PERMISSION_STATUS = -2;
    /// The preferences key that switches the shake toggle on.
    static constexpr const char* ACTIVATE_ON_SHAKE_KEY = "Quorvel_ActivateOnShake";
    /// The registered object template of the service object.
    static constexpr const char* TEMPLATE_NAME = "Quorvel";

    using Queue = CommandQueue::Queue;

    // --- process-wide (Part of MainController's reach)

    /// Starts the client: stores `config` and creates the service object.
    static void InitializeQuorvel(std::shared_ptr<Config> config);
    /// The service object exists and the page has reported a login.
    static bool IsAuthorized();
    /// The REST client and the platform adapter of the services record
    /// (ClientServices), where the client's own services read them.
    static std::shared_ptr<IQuorvelApi> GetAPI();
    static std::shared_ptr<DefaultSocial> GetSocialPlatform();
    static std::shared_ptr<Config> GetConfig();
    /// The object on which other services run their tasks; null before start-up.
    static engine::GameObject* GetTaskHost();
    /// The service object's logic; null when there is none.
    static QuorvelSystem* Instance();
    /// The client's connection to its page as last told to the game
    /// (Events::OnConnectionStateChanged); connecting before start-up.
    static ConnectionStateEvent GetConnectionState();
    /// Registers the service template "Quorvel" (idempotent; InitializeQuorvel
    /// does it too).
    static void RegisterTemplate();

    /// Queues a command without arguments, normal priority.
    static void EvaluateCommand(quorvel::Command command, bool openWindow, ResponseCallback doneCallback);
    /// Queues a ready command. Every sender of the client ends here.
    static void EvaluateCodeInJavaScript(std::shared_ptr<CommandInfo> info, bool highPriority);
    /// Removes this very command from the queue (a confirmed report).
    static void DelayedCommandWasConfirmed(const std::shared_ptr<CommandInfo>& command);
    /// Answers a page request: requestReply(sys_id, reply) queued normally.
    static void SendRequestReply(const std::string& sysId, const std::string& reply);

    // --- window (process-wide)
    static void OpenQuorvel();
    static void CloseQuorvel();
    static void SetFrame(const engine::Rect& rect);
    static void SetCloseButtonVisible(bool visible);

    // --- the service object
    QuorvelSystem();
    ~QuorvelSystem() override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationQuit() override;

    /// The page message handler: every URL the page sends arrives here.
    void OnMessageReceived(const std::string& url);
    /// Sends the page setting {"webView": true|false}.
    static void SendWebViewSetting(bool inWebView);
    /// Sends the page setting {"attachmentsPermissionStatus": N}.
    static void SendAttachmentsPermissionStatus(int status);
    /// The page asks for the attachment permission (Android's storage permission).
    void OnAttachmentPermissionAskedAndroid(bool force);
    void OnAttachmentPermissionAsked(bool force) { OnAttachmentPermissionAskedAndroid(force); }
    /// The page failed to load: the local error page is shown instead.
    void OnPageError(int code, const std::string& message);

    void CheckQueue();
    void SaveQueue();
    const Queue& GetQueue() const;
    /// The web view; null once it is gone (closed through its own button).
    engine::WebView* GetWebView() const;
    bool HasWebView() const { return GetWebView() != nullptr; }
    bool QVReactReady() const { return m_QVReactReady; }
    bool WebViewVisible() const { return m_WebViewVisible; }
    bool ActivateOnShake() const { return m_ActivateOnShake; }

    void ShowWebView();
    void HideWebView();
    void UpdateWebFrame();
    void UpdateSafeArea();
    void SetSafeArea(int top, int right, int bottom, int left);

private:
    // start-up steps 8 and 9; each service creation lives behind its own function
    void CreateTimer();
    void CreateRestServices();
    void CreateStorage();
    /// The ready callback given to the storage: sets the client clock, then
    /// tells the game.
    static void OnClientReady(const InitializedResponseData& data);
    static void InitClientClock(int64_t secondsSince1970);
    /// Destroys the service object (broken: its web view is gone) and forgets it.
    static void DiscardInstance();
    static engine::Rect& DefaultFrame();

    void QueueCommand(std::shared_ptr<CommandInfo> info, bool highPriority);
    /// The service check; `cmd` is told the failure when given.
    static bool CheckService(CommandInfo* cmd);
    /// What the command queue sends through: this object's page.
    CommandQueue::Hooks QueueHooks();
    void StartLoadTask();
    friend engine::Task LoadQueueTask(QuorvelSystem* owner);
    /// Whether the web view's page may send messages: the configured page's
    /// origin or the local error page. Others are logged once per origin.
    bool MessageSenderAllowed() const;
    void DispatchMessage(const PageMessage& message);
    /// The per-frame window work: shake toggle and refit to the screen.
    void UpdateWindow();
    /// Makes the supervisor of the web view (reload, back-off, replacement).
    void StartSupervisor();
    /// A login the page confirmed is kept (in memory only), so that a page
    /// that came back in a new browser, which knows no session, logs the
    /// same player in again; a logout forgets it.
    static void RememberLogin(const CommandInfo& cmd);
    static void ForgetLogin();
    /// Queues the remembered login in front, unless a login waits already.
    void LogInAgain();
    /// Tells the game a change of the connection state, once per change.
    static void TellConnectionState(const ConnectionStateEvent& event);

    bool m_ActivateOnShake = false;
    bool m_AutoUpdateFrame = true;
    bool m_QVReactReady = false;
    engine::WebView* m_WebView = nullptr;
    int32_t m_LastWinWidth = 0;
    int32_t m_LastWinHeight = 0;
    bool m_WebViewVisible = false;
    double m_LastShakeActivation = 0;
    /// Owned here, and handed whole to the service object that replaces this one.
    std::unique_ptr<CommandQueue> m_Commands;
    bool m_IsAuthorizedInNakama = false;

    std::weak_ptr<void> m_WebViewLife;
    std::unique_ptr<PageSupervisor> m_Supervisor;
    bool m_Discarded = false;
};

}  // namespace quorvel
