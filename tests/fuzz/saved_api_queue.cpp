// The saved backend request queue ("QV_API_SAVE_<environment>_<game id>" in
// the engine's store): any stored text, restored by a new request queue as
// at start-up, then saved again; a second restore of what was saved must
// save the same text (nothing lost or made up between two starts).
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvel/client/core/Config.h"
#include "quorvel/client/core/Constants.h"
#include "quorvel/client/http/QuorvelApiRequestsManager.h"
#include "quorvel/engine/store/Prefs.h"
#include "tests/fuzz/FuzzSupport.h"

using namespace quorvel;

namespace {

const Config& TheConfig() {
    static Config config = [] {
        Config c;
        c.GameId = "3f1e7c52-5a0e-4d8b-9f7a-2c61b0d4e9aa";
        return c;
    }();
    return config;
}

std::string Key() {
    return "QV_API_SAVE_" + std::to_string(static_cast<int>(TheConfig().Environment)) + "_" +
           TheConfig().GameId;
}

// One start: a queue that restores what is stored (with no host it sends
// nothing), saves it at once and goes again. Returns the saved text.
std::string Restart() {
    auto& queue = QuorvelApiRequestsManager::Create(TheConfig(), nullptr);
    queue.SaveNow();
    std::string saved = quorvel::engine::Prefs::Instance().GetString(Key(), "");
    // The process keeps every queue it made; here each is dropped after its
    // check so that a long run stays small.
    delete &queue;
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::SetUp();
    auto& prefs = quorvel::engine::Prefs::Instance();
    prefs.SetString(Key(), std::string(fuzzsupport::Text(data, size)));
    const std::string first = Restart();
    if (!first.empty()) {
        prefs.SetString(Key(), first);
        const std::string second = Restart();
        if (second != first)
            fuzzsupport::Fail("a saved backend queue changed between two starts: " + first +
                              " then " + second);
    }
    prefs.DeleteKey(Key());
    return 0;
}
