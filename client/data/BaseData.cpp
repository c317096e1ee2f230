// Change notification of game data: no dirty flag, every change is told to
// every subscriber at once.
#include "quorvel/client/data/BaseData.h"

namespace quorvel {

void BaseData::SubscribeForChanges(Callback callback) {
    if (callback) m_OnDataChanged->push_back(std::move(callback));
}

void BaseData::SetDirty() { Raise(m_OnDataChanged); }

BaseData::Callback BaseData::SetDirtyCallback() const {
    return [hub = std::weak_ptr<Hub>(m_OnDataChanged)] {
        if (auto live = hub.lock()) Raise(live);
    };
}

void BaseData::Raise(const std::shared_ptr<Hub>& hub) {
    // The hub is held for the whole pass and each callback is copied before
    // it runs: a subscriber may subscribe more, or drop the last owner of
    // the object, while it is being told.
    std::shared_ptr<Hub> keep = hub;
    const size_t n = keep->size();
    for (size_t i = 0; i < n; ++i) {
        Callback cb = (*keep)[i];
        cb();
    }
}

}  // namespace quorvel
