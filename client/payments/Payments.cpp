// Product cache, purchase flow and restore over the store adapter that
// start-up chose and the backend requests of the REST client.
#include "quorvel/client/payments/Payments.h"

#include "quorvel/client/core/ClientServices.h"
#include "quorvel/client/core/QuorvelCommand.h"
#include "quorvel/client/core/TextForms.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/client/payments/ClaimJournal.h"
#include "quorvel/engine/core/Log.h"
#include "quorvel/engine/core/Time.h"

namespace quorvel {

namespace {

using ClaimCallback = std::function<void(const PurchaseProductResponseData&)>;

// A failed answer of another record type, carried over with the product id.
PurchaseProductResponseData Carried(const ResponseData& answer, const std::string& productId) {
    PurchaseProductResponseData r;
    r.success = answer.success;
    r.error = answer.error;
    r.product_id = productId;
    return r;
}

// Claims a purchase with the journal kept around it: on file before the
// claim goes out, off it once the game heard of the success. Any other
// answer leaves it on file for the next restore to settle.
void Claim(const std::shared_ptr<DefaultSocial>& adapter, int64_t purchaseId,
           const ClaimCallback& completion) {
    ClaimJournal::Begin(purchaseId);
    adapter->ClaimPurchase(purchaseId,
                           [purchaseId, completion](const PurchaseProductResponseData& answer) {
                               if (!answer.success)
                                   ClaimJournal::Unsettled(purchaseId);
                               PurchaseProductResponseData r = answer;
                               r.purchase_id = purchaseId;
                               if (completion)
                                   completion(r);
                               if (answer.success)
                                   ClaimJournal::End(purchaseId);
                           });
}

PurchaseProductResponseData ErrorFrom(const ResponseData& failed, const std::string& productId) {
    auto r = QuorvelCommand::GetErrorResponse<PurchaseProductResponseData>(failed);
    r.product_id = productId;
    return r;
}

}  // namespace

std::optional<Payments::CachedProducts>& Payments::cachedProducts() {
    static std::optional<CachedProducts> cache;
    return cache;
}

std::shared_ptr<DefaultSocial> Payments::Adapter() {
    if (auto adapter = ClientServices::Current().platform)
        return adapter;
    // Used before start-up: the backend steps of the default adapter still
    // answer through the REST client, which reports that it is not ready.
    static auto* fallback = new std::shared_ptr<DefaultSocial>(std::make_shared<DefaultSocial>());
    return *fallback;
}

void Payments::GetProducts(std::function<void(const ProductsResponseData&)> completion) {
    auto& cache = cachedProducts();
    if (cache) {
        double age = std::chrono::duration<double>(engine::Time::UtcNow() - cache->Time).count();
        if (age <= PAYMENTS_CACHE_DURATION) {
            if (completion)
                completion(*cache->OriginalResponse);
            return;
        }
    }
    QuorvelApi::CreateDefaultGetRequest<ProductsResponseData>(
        "/v1.1/payments/products",
        [completion = std::move(completion)](const ProductsResponseData& answer) {
            if (!answer.success) {
                // The older cache, stale or not, stays.
                if (completion)
                    completion(answer);
                return;
            }
            CachedProducts fresh;
            fresh.OriginalResponse = std::make_shared<const ProductsResponseData>(answer);
            fresh.Time = engine::Time::UtcNow();
            for (const Product& p : fresh.OriginalResponse->data)
                fresh.FormattedProducts.emplace(p.ProductId(), p);
            auto& cache = cachedProducts();
            cache = std::move(fresh);
            if (completion)
                completion(*cache->OriginalResponse);
        });
}

void Payments::GetPurchases(PurchaseStatusFilter status,
                            std::function<void(const PurchasesResponseData&)> completion) {
    QuorvelApi::CreateDefaultGetRequest<PurchasesResponseData>(
        "/v1/payments/purchases?status=" + TextForms::Decimal(static_cast<int32_t>(status)),
        std::move(completion));
}

void Payments::PurchaseProduct(const std::string& product_id, ClaimCallback completion) {
    GetProducts([product_id, completion = std::move(completion)](const ProductsResponseData& list) {
        if (!list.success) {
            if (completion)
                completion(Carried(list, product_id));
            return;
        }
        const auto& cache = cachedProducts();
        const Product* product = nullptr;
        if (cache) {
            if (auto it = cache->FormattedProducts.find(product_id);
                it != cache->FormattedProducts.end()) {
                product = &it->second;
            }
        }
        if (!product) {
            if (completion) {
                auto r = QuorvelCommand::GetErrorResponse<PurchaseProductResponseData>(
                    Errors::NoSuchProduct, "No such product with Id: " + product_id);
                r.product_id = product_id;
                completion(r);
            }
            return;
        }
        auto adapter = Adapter();
        adapter->PurchaseProduct(*product, [adapter, product_id,
                                            completion](const PurchaseResponseData& store) {
            if (!completion)
                return;
            if (!store.success) {
                completion(ErrorFrom(store, product_id));
                return;
            }
            adapter->CompletePurchase(
                store.data.id, [adapter, product_id, completion](const PurchaseResponseData& done) {
                    if (!done.success) {
                        completion(ErrorFrom(done, product_id));
                        return;
                    }
                    Claim(adapter, done.data.id, completion);
                });
        });
    });
}

void Payments::RestorePurchases(ClaimCallback completion) {
    if (!completion) {
        engine::Log::Error("[Payments] You need to provide doneCallback for restorePurchases");
        return;
    }
    if (ClaimJournal::Unresolved().empty()) {
        RestoreCompletedAndPending(std::move(completion));
        return;
    }
    // Claims of an earlier process that never heard back: committed, they
    // are among the claimed purchases and reach the game now; not, they are
    // still completed and the pass below claims them again.
    GetPurchases(PurchaseStatusFilter::Claimed, [completion](const PurchasesResponseData& claimed) {
        if (claimed.success)
            HandOverUnresolvedClaims(claimed, completion);
        RestoreCompletedAndPending(completion);
    });
}

void Payments::HandOverUnresolvedClaims(const PurchasesResponseData& claimed,
                                        const ClaimCallback& completion) {
    const auto unresolved = ClaimJournal::Unresolved();
    for (const Purchase& p : claimed.data) {
        if (!unresolved.contains(p.Id()))
            continue;
        PurchaseProductResponseData r;
        r.success = true;
        r.product_id = p.ProductId();
        r.purchase_id = p.Id();
        completion(r);
        ClaimJournal::End(p.Id());
    }
    // What is not claimed was not claimed by that process either (a claim
    // a completion above may have started is left to its answer).
    for (int64_t id : ClaimJournal::Unresolved())
        if (unresolved.contains(id))
            ClaimJournal::End(id);
}

void Payments::RestoreCompletedAndPending(ClaimCallback completion) {
    GetPurchases(
        PurchaseStatusFilter::Completed, [completion](const PurchasesResponseData& completed) {
            if (!completed.success) {
                completion(Carried(completed, ""));
                return;
            }
            auto adapter = Adapter();
            for (const Purchase& p : completed.data)
                Claim(adapter, p.Id(), completion);
            GetPurchases(PurchaseStatusFilter::Pending, [adapter, completion](
                                                            const PurchasesResponseData& pending) {
                if (!pending.success)
                    return;
                for (const Purchase& p : pending.data) {
                    adapter->CompletePurchase(
                        p.Id(), [adapter, completion](const PurchaseResponseData& done) {
                            if (done.success)
                                Claim(adapter, done.data.id, completion);
                        });
                }
            });
        });
}

}  // namespace quorvel
