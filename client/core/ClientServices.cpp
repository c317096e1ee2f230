// The process-wide record of the client's services; never released.
#include "quorvel/client/core/ClientServices.h"

#include <utility>

namespace quorvel {

namespace {
ClientServices& Record() {
    static auto* record = new ClientServices();
    return *record;
}
}  // namespace

const ClientServices& ClientServices::Current() { return Record(); }

void ClientServices::Fill(ClientServices services) { Record() = std::move(services); }

}  // namespace quorvel
