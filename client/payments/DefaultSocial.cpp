// The adapter operations that every platform of this client shares.
#include "quorvel/client/payments/DefaultSocial.h"

#include "quorvel/client/core/ClientServices.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/payments/AndroidGooglePlay.h"
#include "quorvel/client/payments/IOSAppStore.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

void DefaultSocial::PurchaseProduct(const Product&,
                                    std::function<void(const PurchaseResponseData&)> completion) {
    const std::string text =
        std::string("purchaseProduct") + " isn't implemented for this platform";
    engine::Log::Error(text);
    if (completion)
        completion(QuorvelCommand::GetErrorResponse<PurchaseResponseData>(1, text));
}

// The payment steps are never kept for a later start: sent again by a new
// process, their answer would reach nobody and the game would never hear of
// a paid purchase. Restoring purchases finds them on the backend instead.
void DefaultSocial::CompletePurchase(int64_t orderId,
                                     std::function<void(const PurchaseResponseData&)> completion) {
    QuorvelApi::CreateDefaultRequest<PurchaseResponseData>(
        "/v1/payments/all/complete", OrderedJson{{"qv_order_id", orderId}}, std::move(completion),
        /*saveable=*/false);
}

void DefaultSocial::ClaimPurchase(
    int64_t orderId, std::function<void(const PurchaseProductResponseData&)> completion) {
    QuorvelApi::CreateDefaultRequest<PurchaseProductResponseData>(
        "/v1/payments/all/claim", OrderedJson{{"qv_order_id", orderId}}, std::move(completion),
        /*saveable=*/false);
}

std::shared_ptr<DefaultSocial> DefaultSocial::CreateSocialPlatform(quorvel::Platform platform) {
    switch (platform) {
        case quorvel::Platform::AndroidGooglePlay:
            return std::make_shared<AndroidGooglePlay>();
        case quorvel::Platform::IosAppStore:
            return std::make_shared<IOSAppStore>();
        default:
            return std::make_shared<DefaultSocial>();
    }
}

std::shared_ptr<quorvel::Config> DefaultSocial::Config() {
    return ClientServices::Current().config;
}

}  // namespace quorvel
