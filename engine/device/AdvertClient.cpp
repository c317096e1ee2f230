// The process-wide advert client.
#include "quorvel/engine/device/AdvertClient.h"

namespace quorvel::engine {

namespace {
// Holds the one installed client, empty until Install, which destroys the client it replaces;
// pointers from an earlier Get end there.
std::unique_ptr<AdvertClient>& Installed() {
    static std::unique_ptr<AdvertClient> client;
    return client;
}
}  // namespace

AdvertClient* AdvertClient::Get() { return Installed().get(); }
void AdvertClient::Install(std::unique_ptr<AdvertClient> client) { Installed() = std::move(client); }

}  // namespace quorvel::engine
