// The process-wide App Store adapter.
#include "client/payments/IOSAppStore.h"

namespace quorvel {

namespace {
// Adapters made on demand live for the process, like the client's state.
std::shared_ptr<IOSAppStore>& Made() {
    static auto* made = new std::shared_ptr<IOSAppStore>();
    return *made;
}
}  // namespace

IOSAppStore*& IOSAppStore::Current() {
    static IOSAppStore* current = nullptr;
    return current;
}

IOSAppStore::IOSAppStore() {
    Current() = this;
}

IOSAppStore::~IOSAppStore() {
    if (Current() == this)
        Current() = nullptr;
}

std::shared_ptr<IOSAppStore> IOSAppStore::IOSInstance() {
    if (Current()) {
        if (auto shared = Current()->weak_from_this().lock())
            return std::static_pointer_cast<IOSAppStore>(shared);
    }
    Made() = std::make_shared<IOSAppStore>();
    return Made();
}

}  // namespace quorvel
