// The payments facade: the game's products (with a 60-second cache), the
// purchase list, a purchase from product id to claimed purchase, and the
// restore of purchases that were paid but not yet completed or claimed.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "quorvel/client/payments/DefaultSocial.h"
#include "quorvel/client/payments/PaymentRecords.h"

namespace quorvel {

/// Products, purchases and their restore, through the store adapter and the
/// backend. Every call needs the backend login (QuorvelApi::Auth) and calls
/// back on the main thread inside engine::Loop::Frame; a product id that
/// the product list does not hold is refused with 1002 `NoSuchProduct`
/// (at once while the list is cached).
/// Grant what a purchase buys by its purchase id, once: RestorePurchases
/// may hand over a purchase the game saw before a crash.
class Payments {
public:
    /// Seconds for which a successful product list is handed out again.
    static constexpr double PAYMENTS_CACHE_DURATION = 60;

    struct CachedProducts {
        /// The last successful answer, handed out unchanged.
        std::shared_ptr<const ProductsResponseData> OriginalResponse;
        std::chrono::system_clock::time_point Time;
        /// By `base_id`; of two products with one id the first is kept.
        std::map<std::string, Product> FormattedProducts;
    };

    /// The game's products from the backend, called back once; after a
    /// success the same answer is handed out from the cache for 60 s.
    static void GetProducts(std::function<void(const ProductsResponseData&)> completion = nullptr);
    /// The player's purchases with the given status, called back once.
    static void GetPurchases(
        PurchaseStatusFilter status,
        std::function<void(const PurchasesResponseData&)> completion = nullptr);
    /// Buys a product (its `base_id` from GetProducts) through the store
    /// adapter and claims it at the backend; called back once with the
    /// claimed purchase, or with the store's (1010-1014) or the backend's
    /// failure. A claim whose answer is lost is handed over by the next
    /// RestorePurchases.
    static void PurchaseProduct(
        const std::string& product_id,
        std::function<void(const PurchaseProductResponseData&)> completion = nullptr);
    /// The completion is required: it hears once per claim, or once with the
    /// error when the list of completed purchases fails. Purchases whose
    /// claim committed while no answer came back (a kill, a lost
    /// connection) are handed over first, as successful claims.
    static void RestorePurchases(
        std::function<void(const PurchaseProductResponseData&)> completion);

private:
    using ClaimCallback = std::function<void(const PurchaseProductResponseData&)>;
    static void HandOverUnresolvedClaims(const PurchasesResponseData& claimed,
                                         const ClaimCallback& completion);
    static void RestoreCompletedAndPending(ClaimCallback completion);
    static std::optional<CachedProducts>& cachedProducts();
    static std::shared_ptr<DefaultSocial> Adapter();
};

}  // namespace quorvel
