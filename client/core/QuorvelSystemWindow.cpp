// The window of the service object: showing and hiding the web view,
// framing it to the screen or to a fixed frame, and the safe area it tells
// the page.
#include <sstream>
#include <vector>

#include "quorvel/client/core/Events.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Screen.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/device/Permissions.h"
#include "quorvel/engine/store/FilePrefs.h"

namespace quorvel {

// Leaves a working object alone, replaces one that lost its web view, and creates one when there
// is none. Instance is read again before showing, since the earlier pointer may be outdated and
// initialization may not have produced an object.
void QuorvelSystem::OpenQuorvel() {
    QuorvelSystem* inst = Instance();
    if (inst && !inst->HasWebView()) {
        DiscardInstance();
        InitializeQuorvel(GetConfig());
    } else if (!inst) {
        engine::Log::Error("Quorvel Error: you should call Quorvel.QuorvelBase.Init();");
        InitializeQuorvel(GetConfig());
    }
    if (QuorvelSystem* now = Instance()) now->ShowWebView();
}

// Unlike opening, closing never creates or repairs the service; without a web view it does
// nothing.
void QuorvelSystem::CloseQuorvel() {
    QuorvelSystem* inst = Instance();
    if (inst && inst->HasWebView()) inst->HideWebView();
}

void QuorvelSystem::ShowWebView() {
    // Set even when there is no view, because the shake toggle in UpdateWindow relies on this flag
    // alone.
    m_WebViewVisible = true;
    if (engine::WebView* view = GetWebView()) {
        auto config = GetConfig();
        view->Show(config && config->OpenWithFade, config ? config->OpenAnimation : DEFAULT_ANIMATION, 0.4f,
                   nullptr);
    }
    // openWindow must be false here: with true, QueueCommand would call OpenQuorvel, which calls
    // this method again without end.
    EvaluateCommand(quorvel::Command::QuorvelWasOpened, false, nullptr);
}

void QuorvelSystem::HideWebView() {
    // Raised before the flag is cleared and the view hidden, so listeners run while the window
    // still counts as visible.
    Events::OnQuorvelClosed.Raise();
    m_WebViewVisible = false;
    if (engine::WebView* view = GetWebView()) view->Hide(false, engine::WebViewEdge::None, 0.4f, nullptr);
}

void QuorvelSystem::SetFrame(const engine::Rect& rect) {
    QuorvelSystem* inst = Instance();
    if (!inst) {
        // With no object yet, the frame is kept as the default instead of being applied.
        DefaultFrame() = rect;
        return;
    }
    // Without this, the next change of screen size would make UpdateWindow put the full-screen
    // frame over the given one.
    inst->m_AutoUpdateFrame = false;
    if (engine::WebView* view = inst->GetWebView()) {
        view->frame = rect;
        view->UpdateFrame();
    }
}

void QuorvelSystem::SetCloseButtonVisible(bool visible) {
    QuorvelSystem* inst = Instance();
    if (inst && inst->HasWebView()) inst->GetWebView()->SetShowCloseButton(visible);
    else engine::Log::Error("You need to initialize Quorvel first");
}

void QuorvelSystem::UpdateWebFrame() {
    // The size is stored even without a view; UpdateWindow compares against it and would otherwise
    // reframe on every frame.
    m_LastWinWidth = engine::Screen::width();
    m_LastWinHeight = engine::Screen::height();
    if (engine::WebView* view = GetWebView()) {
        view->frame = engine::Rect{0, 0, static_cast<float>(m_LastWinWidth), static_cast<float>(m_LastWinHeight)};
        view->UpdateFrame();
    }
    UpdateSafeArea();
}

// Expects top, right, bottom, left as whole numbers. "44,0,34,0" is passed on as 44, 0, 34, 0;
// "44,0,34" is too short and is dropped. Numbers after the fourth are ignored.
void QuorvelSystem::UpdateSafeArea() {
    engine::WebView* view = GetWebView();
    if (!view) return;
    std::string text = view->SafeArea();
    if (text.empty()) return;
    std::vector<int> numbers;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        size_t used = 0;
        int n = 0;
        try {
            n = std::stoi(part, &used);
        } catch (const std::exception&) {
            // std::stoi throws on an empty part, on text and on overflow. The whole update is then
            // given up, so the page never gets a partly read area.
            return;
        }
        // std::stoi stops at the first foreign character: "34px" yields 34 with 2 of 4 characters
        // used, and is refused here.
        if (used != part.size()) return;
        numbers.push_back(n);
    }
    if (numbers.size() < 4) return;
    SetSafeArea(numbers[0], numbers[1], numbers[2], numbers[3]);
}

void QuorvelSystem::SetSafeArea(int top, int right, int bottom, int left) {
    // Without this guard, CheckService would initialize the service merely because a safe area was
    // set.
    if (!Instance()) return;
    std::string code = QuorvelCommand::Format(quorvel::Command::SetSafeArea, {top, right, bottom, left});
    EvaluateCodeInJavaScript(CommandInfo::Create(quorvel::Command::SetSafeArea, std::move(code), ResponseCallback{}),
                             false);
}

void QuorvelSystem::OnAttachmentPermissionAskedAndroid(bool force) {
    int status = engine::FilePrefs::Instance().GetInt(ExtStoragePermissionStatus, DEF_PERMISSION_STATUS);
    // The system is asked after a plain denial, or after "never again" when force is set. Granted,
    // or "never again" without force, is answered from the stored status with no prompt.
    bool request = status == PERMISSION_DENIED || (status == PERMISSION_DENIED_AND_NEVER_AGAIN && force);
    if (status == PERMISSION_GRANTED || (status == PERMISSION_DENIED_AND_NEVER_AGAIN && !force)) {
        SendAttachmentsPermissionStatus(status);
        return;
    }
    if (!request) return;
    engine::Permissions::Request("android.permission.WRITE_EXTERNAL_STORAGE",
                                 [](const std::string& /*permission*/, int result) {
                                     // Stored first, so the next call decides from this answer.
                                     engine::FilePrefs::Instance().SetInt(ExtStoragePermissionStatus, result);
                                     SendAttachmentsPermissionStatus(result);
                                 });
}

void QuorvelSystem::UpdateWindow() {
    double now = engine::Time::realtimeSinceStartup();
    // The delay keeps one shake, which spans several frames, from toggling the window repeatedly.
    if (m_ActivateOnShake && now - m_LastShakeActivation > SHAKE_ACTIVATION_DELAY) {
        if (auto a = engine::Device::Acceleration()) {
            // Compares the squared length, which saves a square root: (3, 3, 2) gives 22 and
            // toggles, (3, 3, 1) gives 19 and does not.
            if (a->x * a->x + a->y * a->y + a->z * a->z >= 20.0f) {
                if (m_WebViewVisible) HideWebView();
                else ShowWebView();
                m_LastShakeActivation = now;
            }
        }
    }
    if (m_AutoUpdateFrame &&
        (engine::Screen::width() != m_LastWinWidth || engine::Screen::height() != m_LastWinHeight)) {
        UpdateWebFrame();
        if (engine::WebView* view = GetWebView()) view->UpdateFrame();
    }
}

}  // namespace quorvel
