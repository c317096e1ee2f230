// What a game gives MainController::Init: its identity, backend environment,
// store platform, window options, default chat channel and ready callback.
// The game keeps its own record; start-up stores the same record and may
// fill in the platform.
#pragma once

#include <functional>
#include <string>

#include "quorvel/client/core/Environment.h"
#include "quorvel/client/core/Platform.h"
#include "quorvel/client/core/ResponseData.h"
#include "quorvel/engine/web/WebView.h"

namespace quorvel {

/// The edge the window slides in from when a game chooses none.
inline constexpr engine::WebViewEdge DEFAULT_ANIMATION = engine::WebViewEdge::Left;

struct Config {
    /// Sent to the page as game_login 1 or 0.
    bool GameLogin = false;
    /// The window fades in when shown.
    bool OpenWithFade = false;
    /// The edge the window slides in from (None 0, Top 1, Left 2, Bottom 3, Right 4).
    engine::WebViewEdge OpenAnimation = DEFAULT_ANIMATION;
    quorvel::Environment Environment = quorvel::Environment::Development;
    /// Called once the client is ready; may be empty.
    std::function<void(const InitializedResponseData&)> OnReadyCallback;
    std::string GameId;
    std::string PublicKey;
    /// Selects the old layout of the content server.
    bool UseOldAdminPanel = false;
    /// The chat channel that the page is told to use after every login.
    std::string DefaultChannel;
    /// Kept for games that set it; nothing reads it.
    bool LiteVersion = false;
    /// 0 until start-up sets AndroidGooglePlay.
    quorvel::Platform Platform = static_cast<quorvel::Platform>(0);
};

}  // namespace quorvel
