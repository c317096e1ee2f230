// The store-platform adapter: the store purchase (not available on any
// platform of this client) and the backend's complete and claim steps.
// Start-up creates one from the configured platform.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/Platform.h"
#include "quorvel/client/payments/PaymentRecords.h"

namespace quorvel {

class DefaultSocial : public std::enable_shared_from_this<DefaultSocial> {
public:
    virtual ~DefaultSocial() = default;

    /// The store purchase; every adapter of this client answers code 1,
    /// "purchaseProduct isn't implemented for this platform".
    virtual void PurchaseProduct(const Product& product,
                                 std::function<void(const PurchaseResponseData&)> completion);
    /// POST /v1/payments/all/complete for the backend's purchase id.
    virtual void CompletePurchase(int64_t orderId,
                                  std::function<void(const PurchaseResponseData&)> completion);
    /// POST /v1/payments/all/claim for the backend's purchase id.
    virtual void ClaimPurchase(int64_t orderId,
                               std::function<void(const PurchaseProductResponseData&)> completion);

    /// AndroidGooglePlay for 8, IOSAppStore for 7, DefaultSocial otherwise.
    static std::shared_ptr<DefaultSocial> CreateSocialPlatform(quorvel::Platform platform);

protected:
    /// The client configuration of the last start-up; null before it.
    static std::shared_ptr<quorvel::Config> Config();
};

}  // namespace quorvel
