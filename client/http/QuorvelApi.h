// The REST client: turns each backend operation into a queued request with
// its path, query, body and headers, owns the logins and the stored bearer
// token, and turns raw outcomes into the typed reply the caller receives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/http/ApiRecords.h"
#include "quorvel/client/http/ApiTypes.h"
#include "quorvel/client/http/IQuorvelApi.h"
#include "quorvel/client/http/QuorvelApiRequest.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/client/http/Settings.h"

namespace quorvel {

/// The REST backend: its logins, cloud saves and the requests of payments.
///
/// Requests go through one serial queue: one in flight at a time, logins
/// first, no time-out and no retry of a request that got an answer. Every
/// completion runs once, on the main thread inside engine::Loop::Frame, with
/// a reply record; a failure is `success` false with the backend's code and
/// message. The backend login is separate from the page's: cloud saves
/// (Storage) and purchases (Payments) need one of the Auth calls first;
/// without it a save or load answers code 1000 `NoAccessToken` at once and
/// a purchase gets the backend's refusal. The token is kept in the secret
/// store, so a later start is signed in already.
class QuorvelApi : public IQuorvelApi {
public:
    explicit QuorvelApi(const Config& config);
    ~QuorvelApi() override;
    QuorvelApi(const QuorvelApi&) = delete;
    QuorvelApi& operator=(const QuorvelApi&) = delete;

    /// The backend client of the running client; null before
    /// MainController::Init.
    static QuorvelApi* Instance() { return instance; }

    /// Login with an account's name and password; the bearer token is kept
    /// for later calls. A wrong password is a failed reply.
    void Auth(const std::string& name, const std::string& password,
              ResponseCallback completion) override;
    /// Login with the device id (Utils::GetUniqId()): the backend's guest of
    /// this device, the same one at every start.
    void Auth(const std::string& deviceId, ResponseCallback completion);
    /// Login with a portal's OAuth token for that user and platform; the
    /// completion runs once, like the other logins.
    void AuthZentrova(const std::string& userId, Platform platform, const std::string& oauthToken,
                      const std::string& oauthTokenSecret, ResponseCallback completion) override;
    /// Stores `value` under collection/key at the backend, sending `version`
    /// (-1: any). Games call Storage::Save, which adds the throttle and keeps
    /// the versions; 1000 at once without a login.
    void Save(const std::string& collection, const std::string& key, const OrderedJson& value,
              int64_t version, std::function<void(const SaveResponseData&)> completion) override;
    /// Reads the value stored under collection/key ("" key: the whole
    /// collection). Games call Storage::Load; 1000 at once without a login.
    void Load(const std::string& collection, const std::string& key,
              std::function<void(const LoadResponseData&)> completion) override;

    /// An authorised POST whose answer is read as T; it joins the end of the
    /// queue. With `saveable` false it is never kept for a later start: a
    /// request whose answer matters to the game (a payment step) must not be
    /// sent again by a process that cannot hand the answer on.
    template <typename T>
    static void CreateDefaultRequest(const std::string& path, OrderedJson body,
                                     std::function<void(const T&)> completion,
                                     bool saveable = true);

    /// Who hears the outcome of a save sent again after a restart:
    /// collection, key and the reply. Without one it is logged.
    using RestoredSaveHandler =
        std::function<void(const std::string&, const std::string&, const SaveResponseData&)>;
    /// Sets who hears the outcome of saves sent again after a restart.
    static void SetRestoredSaveHandler(RestoredSaveHandler handler);
    /// An authorised GET whose answer is read as T; it joins the end of the queue.
    template <typename T>
    static void CreateDefaultGetRequest(const std::string& path,
                                        std::function<void(const T&)> completion);

    /// "env=..&platform=..&game_id=..&public_key=.." of every GET.
    const std::string& GetCachedHeader() const { return getCachedHeader; }
    Environment GetEnvironment() const { return environment; }

    /// An ApiError or a response text turned into a T for `completion`. A
    /// text that is not the JSON of a T gives a failed T with code 1 and the
    /// reason, never a half-filled record.
    template <typename T>
    static void OrdinaryOutcome(const std::optional<ApiError>& error,
                                const std::optional<std::string>& text,
                                const std::function<void(const T&)>& completion);

private:
    QuorvelApiRequest CreateNewRequest(std::string path, ApiBody body,
                                       ApiCallback completion) const;
    void CreateAuthRequest(const std::string& path, ApiBody body, ResponseCallback completion);
    static void LoginOutcome(Environment environment, const std::optional<ApiError>& error,
                             const std::optional<std::string>& text,
                             const ResponseCallback& completion);
    std::string StoredToken() const;
    template <typename T>
    void SendAuthorised(const std::string& path, ApiBody body,
                        std::function<void(const T&)> completion, bool saveable = true) const;
    /// Readies a request read back from the saved queue; false drops it.
    static bool PrepareRestored(QuorvelApiRequestsManager::RequestData& request);

    /// Why `data` cannot be the `data` of a T; empty when it can.
    template <typename T>
    static std::string ShapeProblem(const Json& data);

    std::string gameId;
    std::string publicKey;
    std::string getCachedHeader;
    Platform platform;
    Environment environment;
    static QuorvelApi* instance;
};

template <typename T>
std::string QuorvelApi::ShapeProblem(const Json& data) {
    if constexpr (requires(T t) { t.data; }) {
        using D = std::remove_cvref_t<decltype(std::declval<T>().data)>;
        if constexpr (requires(D d) { d.push_back(d.front()); } &&
                      !std::is_same_v<D, std::string>) {
            if (!data.is_array())
                return "the response is not a JSON array";
        } else if constexpr (std::is_same_v<D, std::string>) {
            if (!data.is_string())
                return "the response is not a JSON string";
        } else if constexpr (std::is_arithmetic_v<D>) {
            if (!data.is_number())
                return "the response is not a JSON number";
        } else {
            if (!data.is_object())
                return "the response is not a JSON object";
        }
    } else {
        if (!data.is_object())
            return "the response is not a JSON object";
    }
    return {};
}

template <typename T>
void QuorvelApi::OrdinaryOutcome(const std::optional<ApiError>& error,
                                 const std::optional<std::string>& text,
                                 const std::function<void(const T&)>& completion) {
    if (!completion)
        return;
    if (error) {
        completion(QuorvelCommand::GetErrorResponse<T>(error->GetCode(), error->GetMessage()));
        return;
    }
    // The backend answers the bare data value; the record is
    // {"success": true, "data": <text>}.
    Json data;
    try {
        data = Json::parse(text.value_or(""));
    } catch (const Json::exception& e) {
        completion(
            QuorvelCommand::GetErrorResponse<T>(static_cast<int>(Errors::Unknown), e.what()));
        return;
    }
    if (std::string problem = ShapeProblem<T>(data); !problem.empty()) {
        completion(QuorvelCommand::GetErrorResponse<T>(static_cast<int>(Errors::Unknown), problem));
        return;
    }
    Json wrapped = Json::object();
    wrapped["success"] = true;
    wrapped["data"] = std::move(data);
    completion(JsonUtility::FromJson<T>(wrapped));
}

template <typename T>
void QuorvelApi::SendAuthorised(const std::string& path, ApiBody body,
                                std::function<void(const T&)> completion, bool saveable) const {
    bool post = body != nullptr;
    auto request = CreateNewRequest(
        path, std::move(body),
        [completion = std::move(completion)](const std::optional<ApiError>& error,
                                             const std::optional<std::string>& text) {
            OrdinaryOutcome<T>(error, text, completion);
        });
    request.SetToken(StoredToken());
    if (!saveable)
        request.MarkAsUnsaveable();
    if (post) {
        request.Post();
    } else {
        request.Get();
    }
}

template <typename T>
void QuorvelApi::CreateDefaultRequest(const std::string& path, OrderedJson body,
                                      std::function<void(const T&)> completion, bool saveable) {
    if (!instance) {
        if (completion)
            completion(QuorvelCommand::GetErrorResponse<T>(Errors::NotInitialized,
                                                           "Quorvel wasn't initialized"));
        return;
    }
    instance->SendAuthorised<T>(path, std::make_shared<OrderedJson>(std::move(body)),
                                std::move(completion), saveable);
}

template <typename T>
void QuorvelApi::CreateDefaultGetRequest(const std::string& path,
                                         std::function<void(const T&)> completion) {
    if (!instance) {
        if (completion)
            completion(QuorvelCommand::GetErrorResponse<T>(Errors::NotInitialized,
                                                           "Quorvel wasn't initialized"));
        return;
    }
    instance->SendAuthorised<T>(path, nullptr, std::move(completion));
}

}  // namespace quorvel
