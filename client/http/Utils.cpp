// The device id as the client hands it on.
#include "quorvel/client/http/Utils.h"

#include "quorvel/engine/device/Device.h"

namespace quorvel {

std::optional<std::string> Utils::GetUniqId() {
    std::string id = engine::Device::UniqueId();
    if (id == "n/a")
        return std::nullopt;
    return id;
}

}  // namespace quorvel
