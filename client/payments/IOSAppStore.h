// The App Store adapter; its process-wide instance is the one start-up
// created on that platform, or one made when first asked for.
#pragma once

#include "client/payments/DefaultStorePlatform.h"

namespace quorvel {

class IOSAppStore : public DefaultStorePlatform {
public:
    /// Records the new object as the process-wide instance.
    IOSAppStore();
    ~IOSAppStore() override;
    IOSAppStore(const IOSAppStore&) = delete;
    IOSAppStore& operator=(const IOSAppStore&) = delete;

    /// The process-wide instance; created when there is none.
    static std::shared_ptr<IOSAppStore> IOSInstance();

private:
    static IOSAppStore*& Current();
};

}  // namespace quorvel
