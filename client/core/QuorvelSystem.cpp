// Start-up of the service object and the process-wide state of the client:
// the stored configuration, the service object and the services it creates.
#include "quorvel/client/core/QuorvelSystem.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "quorvel/client/core/ClientResources.h"
#include "quorvel/client/core/Constants.h"
#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/GameStartData.h"
#include "quorvel/client/core/PageSupervisor.h"
#include "quorvel/client/core/QuorvelTimer.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/client/http/QuorvelTime.h"
#include "quorvel/client/http/Utils.h"
#include "quorvel/client/payments/DefaultSocial.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace quorvel {

namespace {

struct ProcessState {
    QuorvelSystem* m_Instance = nullptr;
    std::shared_ptr<Config> m_Config;
    engine::Rect m_DefaultFrame{0, 0, 0, 0};
    /// The queue of a discarded service object, for the next one.
    std::unique_ptr<CommandQueue> m_HandedQueue;
    /// The last login that the page confirmed: command and filled code.
    std::optional<std::pair<quorvel::Command, std::string>> m_LastLogin;
    /// What the game was told last of the connection.
    std::optional<ConnectionStateEvent> m_Connection;
    bool templateRegistered = false;
};

// A function-local static is built on first use, so it does not depend on the initialisation order
// of other globals.
ProcessState& S() {
    static ProcessState s;
    return s;
}

// The web view's own settings of the service template, from
// resources/quorvel/service_template.json; missing members keep defaults.
void ApplyTemplateSettings(engine::WebView& view) {
    auto text = ClientResources::Read("quorvel/service_template.json");
    if (!text) return;
    auto j = JsonUtility::Parse(*text);
    if (!j) {
        engine::Log::Warning("The Quorvel service template settings are not valid JSON");
        return;
    }
    bool closeButton = view.closeButtonVisible();
    JsonUtility::Read(*j, "showOnStart", view.showOnStart);
    JsonUtility::Read(*j, "closeButtonVisible", closeButton);
    view.SetShowCloseButton(closeButton);
}

}  // namespace

// --- process-wide -----------------------------------------------------------

void QuorvelSystem::RegisterTemplate() {
    if (S().templateRegistered) return;
    S().templateRegistered = true;
    engine::GameObject::RegisterTemplate(TEMPLATE_NAME, [](engine::GameObject& obj) {
        // The view is added and configured before QuorvelSystem, because Awake looks it up on the
        // same object.
        if (engine::WebView* view = engine::WebView::AddTo(obj)) ApplyTemplateSettings(*view);
        obj.AddComponent<QuorvelSystem>();
    });
}

void QuorvelSystem::InitializeQuorvel(std::shared_ptr<Config> config) {
    if (!config) {
        engine::Log::Error("You need to provide a proper Config for InitializeQuorvel");
        return;
    }
    if (QuorvelSystem* current = S().m_Instance) {
        if (current->HasWebView()) {
            engine::Log::Error("Quorvel was already Initialized");
            return;
        }
        DiscardInstance();
    }
    S().m_Config = config;
    ClientServices withConfig = ClientServices::Current();
    withConfig.config = config;
    ClientServices::Fill(std::move(withConfig));
    if (config->Platform == static_cast<quorvel::Platform>(0)) config->Platform = quorvel::Platform::AndroidGooglePlay;
    RegisterTemplate();
    engine::GameObject::Instantiate(TEMPLATE_NAME);
}

void QuorvelSystem::DiscardInstance() {
    QuorvelSystem* current = S().m_Instance;
    if (!current) return;
    S().m_Instance = nullptr;
    current->m_Discarded = true;
    // Nothing queued goes with the old object: the next one takes the queue
    // over as it stands (callbacks included), and the store keeps the saved
    // kinds meanwhile.
    current->SaveQueue();
    S().m_HandedQueue = std::exchange(current->m_Commands,
                                      std::make_unique<CommandQueue>(CommandQueue::Hooks{}, engine::FilePrefs::Instance()));
    QuorvelApiRequestsManager::HandOverToNext();
    engine::GameObject::Destroy(&current->gameObject());
}

bool QuorvelSystem::IsAuthorized() { return S().m_Instance && S().m_Instance->m_IsAuthorizedInNakama; }
std::shared_ptr<IQuorvelApi> QuorvelSystem::GetAPI() { return ClientServices::Current().api; }
std::shared_ptr<DefaultSocial> QuorvelSystem::GetSocialPlatform() { return ClientServices::Current().platform; }
std::shared_ptr<Config> QuorvelSystem::GetConfig() { return S().m_Config; }
QuorvelSystem* QuorvelSystem::Instance() { return S().m_Instance; }
engine::GameObject* QuorvelSystem::GetTaskHost() {
    return S().m_Instance ? &S().m_Instance->gameObject() : nullptr;
}
engine::Rect& QuorvelSystem::DefaultFrame() { return S().m_DefaultFrame; }

ConnectionStateEvent QuorvelSystem::GetConnectionState() { return S().m_Connection.value_or(ConnectionStateEvent{}); }

void QuorvelSystem::TellConnectionState(const ConnectionStateEvent& event) {
    // A service object that replaced another starts with "connecting" again,
    // which is news only when the game heard something else meanwhile.
    if (S().m_Connection && *S().m_Connection == event) return;
    S().m_Connection = event;
    Events::OnConnectionStateChanged.Raise(event);
}

namespace {
bool IsLogin(quorvel::Command c) {
    return c == quorvel::Command::AuthorizeWithCredentials || c == quorvel::Command::AuthorizeAsGuest ||
           c == quorvel::Command::AuthorizeWithCustomId;
}
}  // namespace

void QuorvelSystem::RememberLogin(const CommandInfo& cmd) {
    if (IsLogin(cmd.Command())) S().m_LastLogin = std::make_pair(cmd.Command(), cmd.Code());
    if (cmd.Command() == quorvel::Command::ForceLogout) ForgetLogin();
}

void QuorvelSystem::ForgetLogin() { S().m_LastLogin.reset(); }

void QuorvelSystem::LogInAgain() {
    if (!S().m_LastLogin) return;
    for (const auto& c : m_Commands->Commands())
        if (IsLogin(c->Command())) return;
    QueueCommand(CommandInfo::Create(S().m_LastLogin->first, S().m_LastLogin->second, false), true);
}

QuorvelSystem::QuorvelSystem()
    : m_Commands(std::make_unique<CommandQueue>(CommandQueue::Hooks{}, engine::FilePrefs::Instance())) {}
QuorvelSystem::~QuorvelSystem() = default;

// The raw pointer is trusted only while the view's life token lasts; once the token expires,
// callers get null instead of a dangling pointer.
engine::WebView* QuorvelSystem::GetWebView() const {
    if (!m_WebView || m_WebViewLife.expired()) return nullptr;
    return m_WebView;
}

// --- creation of the service object -----------------------------------------

void QuorvelSystem::Awake() {
    if (S().m_Instance) {
        engine::Log::Warning(
            "A second Quorvel service object destroys itself: the scene that holds the service template "
            "was loaded twice. This is harmless.");
        m_Discarded = true;
        engine::GameObject::Destroy(&gameObject());
        return;
    }
    if (!S().m_Config) {
        engine::Log::Error("The Quorvel service object was created before InitializeQuorvel: it destroys itself");
        m_Discarded = true;
        engine::GameObject::Destroy(&gameObject());
        return;
    }
    if (S().m_HandedQueue) {
        // What the store holds is in the handed queue already, read or queued.
        m_Commands = std::move(S().m_HandedQueue);
        m_Commands->HandOverTo(QueueHooks());
        m_Commands->AppendLoaded();
    } else {
        m_Commands = std::make_unique<CommandQueue>(QueueHooks(), engine::FilePrefs::Instance());
        StartLoadTask();
    }

    const Config& config = *S().m_Config;
    if (config.GameId.empty()) engine::Log::Error("Please provide Game Id in InitializeQuorvel");
    if (config.PublicKey.empty()) engine::Log::Error("Please provide Game Public Key in InitializeQuorvel");

    CreateTimer();
    CreateRestServices();
    CreateStorage();

    m_WebView = GetComponent<engine::WebView>();
    if (m_WebView) {
        m_WebView->Logger().level = engine::WebViewLogger::Off;
        m_WebViewLife = m_WebView->LifeToken();
    }

    m_ActivateOnShake =
        engine::FilePrefs::Instance().GetInt(ACTIVATE_ON_SHAKE_KEY, m_ActivateOnShake ? 1 : 0) == 1;

    S().m_Instance = this;
    engine::GameObject::DontDestroyOnLoad(&gameObject());

    if (!m_WebView) return;
    m_WebView->onMessageReceived =
        engine::Guarded(*this, [this](engine::WebView&, const std::string& url) { OnMessageReceived(url); });
    m_WebView->onPageErrorReceived = engine::Guarded(
        *this, [this](engine::WebView&, int code, const std::string& message) { OnPageError(code, message); });

    // A device without an id ("n/a") sends an empty id, as a missing string is written.
    GameStartData start(config.GameId, config.PublicKey, -1, Utils::GetUniqId().value_or(""),
                        GeneralConstants::VERSION, config.GameLogin ? 1 : 0);
    m_WebView->startUrl = GeneralConstants::REMOTE_URL() + start.AdditionalPath();

    if (m_AutoUpdateFrame) UpdateWebFrame();
    else SetFrame(S().m_DefaultFrame);
    m_WebViewVisible = false;
    m_WebView->SetBackgroundColor(engine::Color{54 / 255.0f, 57 / 255.0f, 63 / 255.0f, 1.0f});
    StartSupervisor();
}

void QuorvelSystem::StartSupervisor() {
    PageSupervisor::Hooks hooks;
    hooks.view = [this] { return GetWebView(); };
    // A page that failed or was replaced must say "qv_ready" again before
    // anything is sent to it: the error page has none of its functions.
    hooks.pageLost = [this] {
        m_QVReactReady = false;
        m_IsAuthorizedInNakama = false;
    };
    hooks.stateChanged = &QuorvelSystem::TellConnectionState;
    m_Supervisor = std::make_unique<PageSupervisor>(std::move(hooks), Backoff());
    m_Supervisor->Started(engine::Time::realtimeSinceStartup());
}

void QuorvelSystem::OnDestroy() {
    // The comparison keeps a duplicate or discarded object from clearing the pointer to the
    // current one.
    if (S().m_Instance == this) S().m_Instance = nullptr;
}

// Step 8: the services of the client, in this order. Each is created anew
// with every new service object.
void QuorvelSystem::CreateTimer() { gameObject().AddComponent<QuorvelTimer>(); }

void QuorvelSystem::CreateRestServices() {
    const Config& config = *S().m_Config;
    ClientServices services;
    services.config = S().m_Config;
    services.api = std::make_shared<QuorvelApi>(config);
    services.platform = DefaultSocial::CreateSocialPlatform(config.Platform);
    // Registers itself as the process-wide queue; its send tasks run here.
    services.requests = &QuorvelApiRequestsManager::Create(config, &gameObject());
    ClientServices::Fill(std::move(services));
}

// Step 9: the cloud storage; it raises OnClientReady when it is ready.
void QuorvelSystem::CreateStorage() {
    const Config& config = *S().m_Config;
    Storage::Start(gameObject(), config.GameId, config.PublicKey, config.UseOldAdminPanel,
                   &QuorvelSystem::OnClientReady);
}

void QuorvelSystem::OnClientReady(const InitializedResponseData& data) {
    // The cast drops fractions: 10.9 seconds becomes 10.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                       engine::Device::UtcNow().time_since_epoch())
                       .count();
    InitClientClock(seconds);
    // The local copy keeps the configuration alive during the callback, even if the game calls
    // InitializeQuorvel from it. The clock is set beforehand, so the callback can rely on it.
    auto config = S().m_Config;
    if (config && config->OnReadyCallback) config->OnReadyCallback(data);
}

void QuorvelSystem::InitClientClock(int64_t secondsSince1970) { QuorvelTime::Init(secondsSince1970); }

}  // namespace quorvel
