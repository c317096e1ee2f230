// The saved page command queue ("QV_commands" in the preferences store):
// any stored text, restored the way a resumed app restores it (into the
// queue of the running client, then saved again), and read on its own,
// where saving what was read and reading that again must give the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/core/CommandsInfo.h"
#include "client/core/QuorvelSystem.h"
#include "client/core/RequestsManager.h"
#include "engine/store/FilePrefs.h"
#include "tests/fuzz/FuzzClient.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::ScriptedWebView& page = fuzzsupport::ScriptedClient();
    QuorvelSystem* system = QuorvelSystem::Instance();
    if (!system)
        fuzzsupport::Fail("no service object");
    const std::string text(fuzzsupport::Text(data, size));

    if (auto info = CommandsInfo::FromJsonText(text)) {
        const std::string once = info->ToJsonText();
        auto again = CommandsInfo::FromJsonText(once);
        if (!again)
            fuzzsupport::Fail("a saved queue that the client wrote does not read back: " + once);
        if (again->ToJsonText() != once)
            fuzzsupport::Fail("saving a read queue changed it: " + once);
    }

    engine::FilePrefs::Instance().SetString(QuorvelSystem::PREFS_KEY, text);
    system->OnApplicationPause(false);  // the restore of a resumed app
    fuzzsupport::Frame();

    // Back to an empty queue and request table for the next input.
    while (!system->GetQueue().empty()) {
        const auto front = system->GetQueue().front();
        if (front->ReqId() >= 0) {
            RequestsManager::ReplyReceived("{\"id\":" + std::to_string(front->ReqId()) +
                                           ",\"success\":true}");
        }
        QuorvelSystem::DelayedCommandWasConfirmed(front);
    }
    engine::FilePrefs::Instance().DeleteKey(QuorvelSystem::PREFS_KEY);
    page.ClearEvaluated();
    return 0;
}
