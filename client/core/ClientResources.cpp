// The resources folder first, then the copy built into the library.
#include "quorvel/client/core/ClientResources.h"

#include "quorvel/engine/store/Resources.h"

namespace quorvel {

std::optional<std::string> ClientResources::Read(std::string_view name) {
    if (auto own = engine::Resources::Read(name)) return own;
    if (auto carried = BuiltIn(name)) return std::string(*carried);
    return std::nullopt;
}

}  // namespace quorvel
