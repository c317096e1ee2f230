// The process-wide Google Play adapter.
#include "client/payments/AndroidGooglePlay.h"

namespace quorvel {

namespace {
// Adapters made on demand live for the process, like the client's state.
std::shared_ptr<AndroidGooglePlay>& Made() {
    static auto* made = new std::shared_ptr<AndroidGooglePlay>();
    return *made;
}
}  // namespace

AndroidGooglePlay*& AndroidGooglePlay::Current() {
    static AndroidGooglePlay* current = nullptr;
    return current;
}

AndroidGooglePlay::AndroidGooglePlay() {
    Current() = this;
}

AndroidGooglePlay::~AndroidGooglePlay() {
    if (Current() == this)
        Current() = nullptr;
}

std::shared_ptr<AndroidGooglePlay> AndroidGooglePlay::AndroidInstance() {
    if (Current()) {
        if (auto shared = Current()->weak_from_this().lock())
            return std::static_pointer_cast<AndroidGooglePlay>(shared);
    }
    Made() = std::make_shared<AndroidGooglePlay>();
    return Made();
}

}  // namespace quorvel
