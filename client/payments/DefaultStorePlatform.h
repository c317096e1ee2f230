// The base of the adapters of real app stores, and the one process-wide
// instance that each of them keeps: the adapter start-up created on its
// platform, or one made when first asked for.
#pragma once

#include <memory>

#include "quorvel/client/payments/DefaultSocial.h"

namespace quorvel {

class DefaultStorePlatform : public DefaultSocial {};

/// A store adapter `Self` with one process-wide instance.
template <typename Self>
class ProcessWideStore : public DefaultStorePlatform {
public:
    /// Records the new object as the process-wide instance.
    ProcessWideStore() { Current() = this; }
    ~ProcessWideStore() override {
        if (Current() == this)
            Current() = nullptr;
    }
    ProcessWideStore(const ProcessWideStore&) = delete;
    ProcessWideStore& operator=(const ProcessWideStore&) = delete;

    /// The process-wide instance; created when there is none.
    static std::shared_ptr<Self> Instance() {
        if (Current()) {
            if (auto shared = Current()->weak_from_this().lock())
                return std::static_pointer_cast<Self>(shared);
        }
        // Adapters made on demand live for the process, like the client's state.
        static auto* made = new std::shared_ptr<Self>();
        *made = std::make_shared<Self>();
        return *made;
    }

private:
    static ProcessWideStore*& Current() {
        static ProcessWideStore* current = nullptr;
        return current;
    }
};

}  // namespace quorvel
