// The serial request queue: enqueue, the send task over the engine's HTTP
// client, the outcome classification, finish, token update and the saved form.
#include "quorvel/client/http/QuorvelApiRequestsManager.h"

#include <algorithm>

#include "quorvel/client/core/Constants.h"
#include "quorvel/client/core/Errors.h"
#include "quorvel/client/http/Settings.h"
#include "quorvel/engine/core/App.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Time.h"
#include "quorvel/engine/net/HttpClient.h"
#include "quorvel/engine/store/Prefs.h"

namespace quorvel {

// Sends requests one at a time from a queue owned by the current instance. Enqueueing starts a
// send only when the queue was empty; each finished send reports to its completion, removes its
// request and starts the next, whether it succeeded or failed. Requests marked for saving are
// written to Prefs after a quiet period, on pause and on quit, and a new queue either reads them
// back or takes over its predecessor's. Tasks hold a weak pointer to m_Life and stop once it
// expires, so replacing or destroying it ends their use of the queue.
QuorvelApiRequestsManager* QuorvelApiRequestsManager::instance = nullptr;
// One-shot: set by HandOverToNext and cleared by the next constructor, so a later queue starts
// from the saved form again.
bool QuorvelApiRequestsManager::handOver = false;

namespace {

constexpr const char* AUTHORIZATION = "Authorization";

// Network errors and statuses of 400 or above carry the status and the
// response text (or the transfer's error text); another error text is a 500.
void Classify(const engine::HttpResponse& r, std::optional<ApiError>& error,
              std::optional<std::string>& text) {
    // A 404 with an empty body gives code 404 and the transfer's error text; a 200 with an error
    // text but no network error gives 500.
    if (r.networkError || r.httpError()) {
        error.emplace(static_cast<int32_t>(r.status), r.body.empty() ? r.error : r.body);
    } else if (r.error.empty()) {
        text = r.body;
    } else {
        error.emplace(500, r.error);
    }
}

// Never released, not even at exit: a queue lives for the process.
std::vector<QuorvelApiRequestsManager*>& AllQueues() {
    static auto* all = new std::vector<QuorvelApiRequestsManager*>();
    return *all;
}

QuorvelApiRequestsManager::RestoreFilter& Filter() {
    static auto* filter = new QuorvelApiRequestsManager::RestoreFilter();
    return *filter;
}

void SaveOnPauseAndQuit() {
    static bool registered = false;
    if (registered)
        return;
    // Registered once per process: the hooks look up the current instance when they fire, so later
    // queues are covered without a second pair.
    registered = true;
    engine::App::OnPause([](bool paused) {
        if (paused && QuorvelApiRequestsManager::Instance())
            QuorvelApiRequestsManager::Instance()->SaveNow();
    });
    engine::App::OnQuit([] {
        if (QuorvelApiRequestsManager::Instance())
            QuorvelApiRequestsManager::Instance()->SaveNow();
    });
}

}  // namespace

QuorvelApiRequestsManager::QuorvelApiRequestsManager(const Config& config, engine::GameObject* host)
    : taskHost(host), environment(config.Environment) {
    if (host)
        hostLife = host->LifeToken();
    QuorvelApiRequestsManager* previous = handOver ? instance : nullptr;
    handOver = false;
    instance = this;
    localSaveKey =
        "QV_API_SAVE_" + std::to_string(static_cast<int>(config.Environment)) + "_" + config.GameId;
    lastUpdateTime = engine::Time::UtcNow();
    requestsWereUpdated = false;
    SaveOnPauseAndQuit();
    if (taskHost)
        taskHost->StartTask(PeriodicSave());
    if (previous)
        TakeOver(*previous);
    else
        LoadSavedForm();
}

bool QuorvelApiRequestsManager::HostAlive() const {
    return taskHost && !hostLife.expired() && !taskHost->IsDestroyed();
}

void QuorvelApiRequestsManager::HandOverToNext() {
    handOver = instance != nullptr;
}

void QuorvelApiRequestsManager::TakeOver(QuorvelApiRequestsManager& previous) {
    // The previous queue's periodic save ends with its service object.
    previous.m_Life = std::make_shared<int>(0);
    requestsQueue = std::move(previous.requestsQueue);
    previous.requestsQueue.clear();
    savedFormStored = previous.savedFormStored;
    requestsWereUpdated = true;
    // A request on its way (or whose completion runs now) is not sent
    // again: its answer comes to this queue, its completion runs once and
    // it leaves the queue after that.
    inFlight = std::move(previous.inFlight);
    previous.inFlight.reset();
    if (!inFlight)
        SendNextRequest();
}

void QuorvelApiRequestsManager::SetRestoreFilter(RestoreFilter filter) {
    Filter() = std::move(filter);
}

QuorvelApiRequestsManager::~QuorvelApiRequestsManager() {
    if (instance == this)
        instance = nullptr;
}

QuorvelApiRequestsManager& QuorvelApiRequestsManager::Create(const Config& config,
                                                             engine::GameObject* host) {
    auto* q = new QuorvelApiRequestsManager(config, host);
    AllQueues().push_back(q);
    return *q;
}

void QuorvelApiRequestsManager::EnqueueRequest(std::shared_ptr<RequestData> requestData,
                                               bool important) {
    if (!instance) {
        engine::Log::Error(
            "[QuorvelApi] A backend request was made before Quorvel was initialized");
        if (requestData && requestData->DoneCallback) {
            requestData->DoneCallback(ApiError(static_cast<int32_t>(Errors::NotInitialized),
                                               "Quorvel wasn't initialized"),
                                      std::nullopt);
        }
        return;
    }
    instance->EnqueueRequestPrivate(std::move(requestData), important);
}

void QuorvelApiRequestsManager::EnqueueRequestPrivate(std::shared_ptr<RequestData> requestData,
                                                      bool important) {
    if (important) {
        requestsQueue.push_front(std::move(requestData));
    } else {
        requestsQueue.push_back(std::move(requestData));
    }
    requestsWereUpdated = true;
    // A size of 1 means the queue was empty and nothing is being sent. With more, the send under
    // way starts the next one when it finishes, which keeps requests serial.
    if (requestsQueue.size() == 1)
        SendNextRequest();
}

void QuorvelApiRequestsManager::SendNextRequest() {
    if (requestsQueue.empty() || inFlight)
        return;
    if (!HostAlive()) {
        engine::Log::Error("[QuorvelApi] No service object to send backend requests on");
        return;
    }
    SendRequest(requestsQueue.front());
}

void QuorvelApiRequestsManager::SendRequest(const std::shared_ptr<RequestData>& requestData) {
    inFlight = requestData;
    engine::HttpRequest request;
    request.url = requestData->Url;
    request.method = requestData->Body ? "POST" : "GET";
    if (requestData->Body) {
        // Serialised now, not at enqueue: later changes to the body go out.
        request.body =
            requestData->Body->dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
    }
    request.SetHeader("Content-Type", "application/json");
    if (requestData->Headers) {
        for (const auto& [key, value] : *requestData->Headers)
            request.SetHeader(key, value);
    }

    // The answer goes to whichever queue holds the request then: a takeover
    // while it is on its way moves it, unsent, to the next queue. A queue
    // whose service object went without one (the process ends) hears
    // nothing more: the request stays in its saved form.
    engine::HttpClient::Send(std::move(request), [requestData](const engine::HttpResponse& response) {
        QuorvelApiRequestsManager* holder = instance;
        if (holder && holder->inFlight == requestData && holder->HostAlive())
            holder->Complete(requestData, response);
    });
}

void QuorvelApiRequestsManager::Complete(const std::shared_ptr<RequestData>& requestData,
                                         const engine::HttpResponse& response) {
    if (requestData->DoneCallback) {
        std::optional<ApiError> error;
        std::optional<std::string> text;
        Classify(response, error, text);
        // The queue advances whatever the completion does.
        try {
            requestData->DoneCallback(error, text);
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("[QuorvelApi] Request completion failed: ") + e.what());
        } catch (...) {
            engine::Log::Error("[QuorvelApi] Request completion failed");
        }
    }
    // The completion may have replaced the service object: then the queue
    // that took this one over holds the request, and finishes it, once.
    QuorvelApiRequestsManager* holder = instance;
    if (!holder || holder->inFlight != requestData)
        return;
    holder->inFlight.reset();
    holder->RemoveFirstRequest(requestData);
}

void QuorvelApiRequestsManager::RemoveFirstRequest(
    const std::shared_ptr<RequestData>& requestData) {
    // Searched by pointer, since an important request may have been put in front meanwhile: with A
    // in flight and L added, the queue is L, A; A is erased and L goes next.
    auto it = std::find(requestsQueue.begin(), requestsQueue.end(), requestData);
    if (it != requestsQueue.end())
        requestsQueue.erase(it);
    // Restarts the delay that SaveIfDue measures, so a queue that keeps moving is not written each
    // second.
    UpdateTime();
    // A stored copy must not outlive the request it holds, or the next start
    // would send it a second time.
    if (requestData->NeedToSave && savedFormStored)
        WriteSavedForm();
    SendNextRequest();
}

void QuorvelApiRequestsManager::UpdateTime() {
    lastUpdateTime = engine::Time::UtcNow();
}

void QuorvelApiRequestsManager::UpdateTokenForRequests(const std::string& newToken) {
    if (!instance)
        return;
    for (auto& r : instance->requestsQueue) {
        if (!r->Headers)
            continue;
        auto it = r->Headers->find(AUTHORIZATION);
        if (it != r->Headers->end())
            it->second = "Bearer " + newToken;
    }
}

bool QuorvelApiRequestsManager::SaveIfDue() {
    if (!requestsWereUpdated)
        return false;
    auto now = engine::Time::UtcNow();
    // Counts from construction, the last finished request or the last periodic save, not from
    // enqueueing. A false leaves requestsWereUpdated set, so the next tick tries again.
    if (std::chrono::duration<double>(now - lastUpdateTime).count() <= SAVE_DELAY)
        return false;
    WriteSavedForm();
    requestsWereUpdated = false;
    lastUpdateTime = now;
    return true;
}

void QuorvelApiRequestsManager::SaveNow() {
    WriteSavedForm();
    requestsWereUpdated = false;
    // The store's own pause commit may already have run.
    engine::Prefs::Instance().Save();
}

void QuorvelApiRequestsManager::WriteSavedForm() {
    OrderedJson list = OrderedJson::array();
    // The whole queue is rewritten in order, including the request in flight, which might not have
    // reached the backend.
    for (const auto& r : requestsQueue) {
        if (!r->NeedToSave)
            continue;
        OrderedJson headers = OrderedJson::object();
        if (r->Headers) {
            for (const auto& [key, value] : *r->Headers) {
                // The token is a secret; a restored request takes the current one.
                if (key != AUTHORIZATION)
                    headers[key] = value;
            }
        }
        list.push_back(OrderedJson{{"Url", r->Url},
                                   {"Headers", std::move(headers)},
                                   {"Body", r->Body ? *r->Body : OrderedJson(nullptr)}});
    }
    auto& prefs = engine::Prefs::Instance();
    // An empty list removes the entry, so the next start has nothing to send again.
    if (list.empty()) {
        if (savedFormStored || prefs.HasKey(localSaveKey))
            prefs.DeleteKey(localSaveKey);
        savedFormStored = false;
        return;
    }
    // With the replace handler, invalid UTF-8 becomes a replacement character; the default handler
    // would throw and lose the whole save.
    prefs.SetString(localSaveKey,
                    list.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace));
    savedFormStored = true;
}

void QuorvelApiRequestsManager::LoadSavedForm() {
    auto& prefs = engine::Prefs::Instance();
    if (!prefs.HasKey(localSaveKey))
        return;
    std::string text = prefs.GetString(localSaveKey);
    // Removed before parsing, so text that cannot be read is not met again at the next start.
    prefs.DeleteKey(localSaveKey);
    OrderedJson list = OrderedJson::parse(text, nullptr, false);
    if (list.is_discarded() || !list.is_array()) {
        engine::Log::Warning(
            "[QuorvelApi] The saved backend requests could not be read and were dropped");
        return;
    }
    // The bearer token goes only to the configured backend.
    const std::string base = GeneralConstants::API_URL();
    const std::string token = Settings::GetAccessToken(environment).value_or("");
    std::deque<std::shared_ptr<RequestData>> restored;
    for (const auto& item : list) {
        if (!item.is_object() || !item.contains("Url") || !item["Url"].is_string())
            continue;
        auto data = std::make_shared<RequestData>();
        data->Url = item["Url"].get<std::string>();
        // The added slash demands a full match of the base, not just a longer host name that
        // begins the same way.
        if (!data->Url.starts_with(base + "/"))
            continue;
        data->Headers = std::make_shared<ApiHeaders>();
        if (auto h = item.find("Headers"); h != item.end() && h->is_object()) {
            for (const auto& [key, value] : h->items()) {
                if (value.is_string() && key != AUTHORIZATION)
                    (*data->Headers)[key] = value.get<std::string>();
            }
        }
        (*data->Headers)[AUTHORIZATION] = "Bearer " + token;
        // A body that is null or not an object leaves Body null, and the request then goes out as
        // a GET.
        if (auto b = item.find("Body"); b != item.end() && b->is_object()) {
            data->Body = std::make_shared<OrderedJson>(*b);
        }
        // Kept saveable, so that a second kill before it is sent loses nothing.
        data->NeedToSave = true;
        // Runs once URL, headers and body are in place, because the filter reads them; it may
        // attach a completion or refuse the request.
        if (Filter() && !Filter()(*data))
            continue;
        restored.push_back(std::move(data));
    }
    if (restored.empty())
        return;
    // Replaces an empty queue, as this runs only from the constructor; the one call below starts
    // the first request and the rest follow in saved order.
    requestsQueue = std::move(restored);
    requestsWereUpdated = true;
    SendNextRequest();
}

engine::Task QuorvelApiRequestsManager::PeriodicSave() {
    // A strong pointer would keep m_Life from expiring and the loop from ending.
    std::weak_ptr<int> life = m_Life;
    while (true) {
        co_await engine::WaitRealtime(1.0);
        if (life.expired())
            co_return;
        SaveIfDue();
    }
}

}  // namespace quorvel
