// The interface of an advert network client, and the process-wide client
// that the app installs (the house-advert client on the desktop).
#pragma once

#include <memory>
#include <string>

namespace quorvel::engine {

enum class ShowResult { Failed = 0, Skipped = 1, Finished = 2 };

/// Receives the advert client's calls.
class AdvertListener {
public:
    virtual ~AdvertListener() = default;
    virtual void OnAdvertReady(const std::string& placementId) = 0;
    virtual void OnAdvertError(const std::string& message) = 0;
    virtual void OnAdvertStarted(const std::string& placementId) = 0;
    virtual void OnAdvertFinished(const std::string& placementId, ShowResult result) = 0;
};

class AdvertClient {
public:
    virtual ~AdvertClient() = default;
    /// Registers the listener (it must outlive its registration or be removed).
    virtual void AddListener(AdvertListener* listener) = 0;
    virtual void RemoveListener(AdvertListener* listener) = 0;
    virtual void Initialize(const std::string& gameId, bool testMode) = 0;
    /// Shows an advert on the default placement.
    virtual void Show() = 0;

    /// The installed client; null until the app installs one.
    static AdvertClient* Get();
    static void Install(std::unique_ptr<AdvertClient> client);
};

}  // namespace quorvel::engine
