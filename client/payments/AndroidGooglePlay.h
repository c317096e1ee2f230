// The Google Play adapter; its process-wide instance is the one start-up
// created on that platform, or one made when first asked for.
#pragma once

#include "client/payments/DefaultStorePlatform.h"

namespace quorvel {

class AndroidGooglePlay : public DefaultStorePlatform {
public:
    /// Records the new object as the process-wide instance.
    AndroidGooglePlay();
    ~AndroidGooglePlay() override;
    AndroidGooglePlay(const AndroidGooglePlay&) = delete;
    AndroidGooglePlay& operator=(const AndroidGooglePlay&) = delete;

    /// The process-wide instance; created when there is none.
    static std::shared_ptr<AndroidGooglePlay> AndroidInstance();

private:
    static AndroidGooglePlay*& Current();
};

}  // namespace quorvel
