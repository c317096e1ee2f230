// The one serial queue of backend requests: one request in flight, important
// requests in front, every completion run on the main thread, every request
// finished whatever its completion does. Saveable requests are kept in the
// engine's preferences under a per-game key, so that saves queued when the
// app is killed go out at the next start.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/http/ApiTypes.h"
#include "quorvel/engine/core/GameObject.h"
#include "quorvel/engine/core/Task.h"

namespace quorvel::engine {
struct HttpResponse;
}

namespace quorvel {

class QuorvelApiRequestsManager {
public:
    /// The queued form of a request; identified by object identity.
    struct RequestData {
        std::string Url;
        /// Shared with the request that made it.
        std::shared_ptr<ApiHeaders> Headers;
        /// Shared with the request that made it; null means GET.
        ApiBody Body;
        bool NeedToSave = false;
        ApiCallback DoneCallback;
    };

    static constexpr size_t MAX_REQUESTS_TO_SAVE = 100;
    /// Seconds that a change must age before the periodic save writes it.
    static constexpr double SAVE_DELAY = 5.0;

    /// Registers the new queue as the process-wide one; send tasks run on
    /// `taskHost`. Loads the saved form, if any, and starts sending it.
    QuorvelApiRequestsManager(const Config& config, engine::GameObject* taskHost);
    ~QuorvelApiRequestsManager();
    QuorvelApiRequestsManager(const QuorvelApiRequestsManager&) = delete;
    QuorvelApiRequestsManager& operator=(const QuorvelApiRequestsManager&) = delete;

    /// Start-up's form: the queue lives for the process (send tasks of an
    /// earlier queue may still finish on it).
    static QuorvelApiRequestsManager& Create(const Config& config, engine::GameObject* taskHost);
    /// The process-wide queue; null before start-up.
    static QuorvelApiRequestsManager* Instance() { return instance; }
    /// The service object goes while the process lives on: the queue made
    /// next takes the waiting requests over (completions included) instead
    /// of reading the saved form, so none of them is lost.
    static void HandOverToNext();

    /// Enqueues on the process-wide queue (dropped with an error log before
    /// start-up).
    static void EnqueueRequest(std::shared_ptr<RequestData> requestData, bool important);
    /// Rewrites the bearer token of every queued request that carries one.
    static void UpdateTokenForRequests(const std::string& newToken);

    /// Readies each request read back from the saved form (a completion for
    /// the requests whose outcome still matters); false leaves it out.
    using RestoreFilter = std::function<bool(RequestData&)>;
    static void SetRestoreFilter(RestoreFilter filter);

    const std::string& LocalSaveKey() const { return localSaveKey; }
    /// The periodic save: writes the saved form when something changed more
    /// than SAVE_DELAY seconds ago. True when it wrote.
    bool SaveIfDue();
    /// Writes the saved form now (pause, quit).
    void SaveNow();

private:
    void EnqueueRequestPrivate(std::shared_ptr<RequestData> requestData, bool important);
    void SendNextRequest();
    void SendRequest(const std::shared_ptr<RequestData>& requestData);
    /// The answer of the request in flight: its completion, then the next.
    void Complete(const std::shared_ptr<RequestData>& requestData, const engine::HttpResponse& response);
    void RemoveFirstRequest(const std::shared_ptr<RequestData>& requestData);
    void UpdateTime();
    void WriteSavedForm();
    void LoadSavedForm();
    void TakeOver(QuorvelApiRequestsManager& previous);
    engine::Task PeriodicSave();

    static QuorvelApiRequestsManager* instance;
    static bool handOver;

    std::string localSaveKey;
    std::deque<std::shared_ptr<RequestData>> requestsQueue;
    std::chrono::system_clock::time_point lastUpdateTime;
    bool requestsWereUpdated = false;
    engine::GameObject* taskHost = nullptr;
    std::weak_ptr<void> hostLife;
    /// Whether the service object that the queue's tasks run on is still there.
    bool HostAlive() const;
    quorvel::Environment environment = quorvel::Environment::Development;
    /// The request sent and not yet finished (its answer is on its way, or
    /// its completion runs now). A takeover hands it over too: the new queue
    /// does not send it again, and it leaves that queue once its completion
    /// has returned.
    std::shared_ptr<RequestData> inFlight;
    /// Whether the preferences hold a saved form written by this queue.
    bool savedFormStored = false;
    std::shared_ptr<int> m_Life = std::make_shared<int>(0);
};

}  // namespace quorvel
