// The Google Play adapter; its process-wide instance is the one start-up
// created on that platform, or one made when first asked for.
#pragma once

#include "quorvel/client/payments/DefaultStorePlatform.h"

namespace quorvel {

class AndroidGooglePlay : public ProcessWideStore<AndroidGooglePlay> {
public:
    /// The process-wide instance; created when there is none.
    static std::shared_ptr<AndroidGooglePlay> AndroidInstance() { return Instance(); }
};

}  // namespace quorvel
