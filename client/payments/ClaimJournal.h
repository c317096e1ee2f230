// The purchases whose claim went out and was not yet handed to the game,
// kept on file. A claim can commit at the backend while its answer is lost
// (the process is killed, the connection drops); the next restore looks
// these up among the claimed purchases and hands them over then.
#pragma once

#include <cstdint>
#include <set>

namespace quorvel {

class ClaimJournal {
public:
    /// Notes a claim about to be sent, on file before it goes out.
    static void Begin(int64_t purchaseId);
    /// The claim's answer came and was not a success: the purchase stays on
    /// file for the next restore to settle.
    static void Unsettled(int64_t purchaseId);
    /// The purchase reached the game, or can no longer be owed to it.
    static void End(int64_t purchaseId);
    /// Purchases on file whose claim no call of this process is waiting on.
    static std::set<int64_t> Unresolved();

    /// The preferences key of the list (ids in decimal, comma-separated).
    static constexpr const char* KEY = "QV_claims_in_flight";
};

}  // namespace quorvel
