// The process-wide service hookup, offline until the app installs another.
#include "game/ServiceHookup.h"

#include "game/OfflineServiceHookup.h"

namespace defusal {

namespace {
std::unique_ptr<ServiceHookup>& slot() {
    static std::unique_ptr<ServiceHookup> hookup = std::make_unique<OfflineServiceHookup>();
    return hookup;
}
}  // namespace

ServiceHookup& ServiceHookup::current() {
    return *slot();
}

void ServiceHookup::install(std::unique_ptr<ServiceHookup> hookup) {
    if (hookup)
        slot() = std::move(hookup);
}

}  // namespace defusal
