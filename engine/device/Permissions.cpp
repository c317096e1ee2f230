// Desktop permissions: answered from a setting on the next frame, as a
// phone's dialog would answer later.
#include "quorvel/engine/device/Permissions.h"

#include <vector>

#include "quorvel/engine/core/Loop.h"
#include "quorvel/engine/core/Settings.h"

namespace quorvel::engine {

namespace {
struct Pending {
    std::string permission;
    Permissions::Callback callback;
};
std::vector<Pending>& Queue() {
    static std::vector<Pending> q;
    static bool polling = [] {
        Loop::AddPoller([] {
            std::vector<Pending> due;
            due.swap(Queue());
            int result = static_cast<int>(Settings::GetNumber("permission_result", Permissions::GRANTED));
            for (auto& p : due)
                if (p.callback) p.callback(p.permission, result);
        });
        return true;
    }();
    (void)polling;
    return q;
}
}  // namespace

void Permissions::Request(const std::string& permission, Callback callback) {
    Queue().push_back({permission, std::move(callback)});
}

}  // namespace quorvel::engine
