// The payments-and-saves part of the chaos driver: logs in to the backend
// with the device id, then once a second restores purchases (every paid one
// is completed and claimed) and saves a new slot under a fresh key, which is
// announced as "saved" with its value once the service acknowledged it.
// Every fifth tick it also overwrites one versioned slot ("progress").
// It grants a purchase as a game should: once per purchase id, kept in its
// inventory file before the "granted" line; a purchase handed over again is
// a "granted-again" line. Each run starts with an "inventory" line.
#include <set>
#include <sstream>

#include "quorvel/client/core/QuorvelSystem.h"
#include "quorvel/client/data/Storage.h"
#include "quorvel/client/http/QuorvelApi.h"
#include "quorvel/client/payments/Payments.h"
#include "quorvel/engine/device/Device.h"
#include "quorvel/engine/store/DataFolder.h"
#include "tests/chaos/DriverCommon.h"

namespace chaosdriver {

namespace {
constexpr const char* SAVES = "chaos-saves-made";
constexpr const char* INVENTORY = "chaos-inventory";
constexpr const char* COLLECTION = "chaos";

// Purchase ids granted so far, one per line.
std::set<int64_t> ReadInventory() {
    std::set<int64_t> ids;
    std::istringstream lines(quorvel::engine::DataFolder::Read(INVENTORY).value_or(""));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            ids.insert(std::stoll(line));
    return ids;
}

bool WriteInventory(const std::set<int64_t>& ids) {
    std::string text;
    for (int64_t id : ids)
        text += std::to_string(id) + "\n";
    return quorvel::engine::DataFolder::WriteAtomic(INVENTORY, text);
}

void Grant(std::set<int64_t>& inventory, const quorvel::PurchaseProductResponseData& r) {
    const int64_t id = r.PurchaseId();
    if (inventory.contains(id)) {
        Emit({{"event", "granted-again"}, {"product", r.product_id}, {"purchase", id}});
        return;
    }
    inventory.insert(id);
    if (!WriteInventory(inventory)) {
        Emit({{"event", "error"}, {"what", "inventory not written"}});
        return;
    }
    Emit({{"event", "granted"}, {"product", r.product_id}, {"purchase", id}});
}
}  // namespace

int RunPayments(const Options& options) {
    StartClient(options);
    const std::string device = quorvel::engine::Device::UniqueId();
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

    std::set<int64_t> inventory = ReadInventory();
    Emit({{"event", "inventory"}, {"purchases", inventory}});

    bool restoring = false;
    int saved = ReadCounter(SAVES, 0);
    for (int tick = 0; options.linger <= 0 || tick < options.linger; ++tick) {
        if (!restoring) {
            restoring = true;
            Emit({{"event", "restore-pass"}});
            quorvel::Payments::RestorePurchases([&](const quorvel::PurchaseProductResponseData& r) {
                if (r.success) {
                    Grant(inventory, r);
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
