// The payments-and-saves part of the chaos driver: logs in to the backend
// with the device id, then once a second restores purchases (every paid one
// is completed and claimed; each claim heard is a "granted" line, the game's
// delivery of the product) and saves a new slot under a fresh key, which is
// announced as "saved" with its value once the service acknowledged it.
// Every fifth tick it also overwrites one versioned slot ("progress").
#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/payments/Payments.h"
#include "quorvel/engine/device/Device.h"
#include "tests/chaos/DriverCommon.h"

namespace chaosdriver {

namespace {
constexpr const char* SAVES = "chaos-saves-made";
constexpr const char* COLLECTION = "chaos";
}  // namespace

int RunPayments(const Options& options) {
    StartClient(options);
    const std::string device = engine::Device::UniqueId();
    Emit({{"event", "device"}, {"id", device}});
    auto* api = quorvel::QuorvelApi::Instance();
    if (!api) {
        Emit({{"event", "error"}, {"what", "no backend client"}});
        return 3;
    }
    bool signedIn = false, failed = false;
    api->Auth(device,
              [&](const quorvel::ResponseData& r) { (r.success ? signedIn : failed) = true; });
    if (!FramesUntil([&] { return signedIn || failed; }, 60) || !signedIn) {
        Emit({{"event", "error"}, {"what", "backend login failed"}});
        return 3;
    }
    Emit({{"event", "authorized"}});

    // The versioned slot: its version is learnt by loading it first.
    bool progressKnown = false;
    quorvel::Storage::Load(COLLECTION, "progress",
                           [&](const quorvel::LoadResponseData&) { progressKnown = true; });
    FramesUntil([&] { return progressKnown; }, 30);

    bool restoring = false;
    int saved = ReadCounter(SAVES, 0);
    for (int tick = 0; options.linger <= 0 || tick < options.linger; ++tick) {
        if (!restoring) {
            restoring = true;
            Emit({{"event", "restore-pass"}});
            quorvel::Payments::RestorePurchases([&](const quorvel::PurchaseProductResponseData& r) {
                if (r.success) {
                    Emit({{"event", "granted"}, {"product", r.product_id}});
                } else {
                    Emit({{"event", "restore-error"}});
                }
            });
            // Restore has no end signal of its own; one pass at a time.
            quorvel::Payments::GetPurchases(
                quorvel::PurchaseStatusFilter::Pending,
                [&](const quorvel::PurchasesResponseData&) { restoring = false; });
        }
        const int n = saved++;
        WriteCounter(SAVES, saved);  // a later run never reuses a key it may have written
        const std::string key = "slot-" + std::to_string(n);
        quorvel::Storage::Save(COLLECTION, key, quorvel::OrderedJson{{"n", n}},
                               [key, n](const quorvel::ResponseData& r) {
                                   if (r.success)
                                       Emit({{"event", "saved"}, {"key", key}, {"n", n}});
                               });
        if (tick % 5 == 0) {
            quorvel::Storage::Save(COLLECTION, "progress", quorvel::OrderedJson{{"n", n}},
                                   [n](const quorvel::ResponseData& r) {
                                       Emit({{"event", r.success ? "saved" : "save-refused"},
                                             {"key", "progress"},
                                             {"n", n}});
                                   });
        }
        FramesFor(1.0);
    }
    return 0;
}

}  // namespace chaosdriver
