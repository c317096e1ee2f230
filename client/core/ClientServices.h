// The one record of the client's services: start-up fills it (configuration,
// REST client, platform adapter, request queue) and
// every service that needs another reads it here, so that http, data and
// payments never reach back into the service object. It names the services
// only by declaration; including it pulls in none of them.
#pragma once

#include <memory>

namespace quorvel {

struct Config;
class IQuorvelApi;
class DefaultSocial;
class QuorvelApiRequestsManager;

struct ClientServices {
    std::shared_ptr<Config> config;
    std::shared_ptr<IQuorvelApi> api;
    std::shared_ptr<DefaultSocial> platform;
    /// The backend request queue (it lives for the process).
    QuorvelApiRequestsManager* requests = nullptr;

    /// What a call made before start-up hears.
    static constexpr const char* ERROR_NOT_INITIALIZED = "Quorvel wasn't initialized";

    /// The record of the process; empty members before start-up.
    static const ClientServices& Current();
    /// Start-up's (and a takeover's) part: the services of the new object.
    static void Fill(ClientServices services);
};

}  // namespace quorvel
