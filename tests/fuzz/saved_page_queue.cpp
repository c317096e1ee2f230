// The saved page command queue ("QV_commands" in the preferences store):
// any stored text, read as start-up reads it (the commands, and their
// request ids entered in the reply table as a restore enters them), then
// saved again: saving what was read and reading that again must give the
// same text. Each restored command then gets a reply, which empties the
// table for the next input.
//
// Left out: the queue that start-up appends the commands to (it is filled
// once per service object, so only a new process would reach it again).
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvel/client/core/CommandsInfo.h"
#include "quorvel/client/core/RequestsManager.h"
#include "tests/fuzz/FuzzClient.h"

using namespace quorvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvel::engine::ScriptedWebView& page = fuzzsupport::ScriptedClient();
    auto info = CommandsInfo::FromJsonText(fuzzsupport::Text(data, size));
    if (!info)
        return 0;
    const std::string once = info->ToJsonText();
    auto again = CommandsInfo::FromJsonText(once);
    if (!again)
        fuzzsupport::Fail("a saved queue that the client wrote does not read back: " + once);
    if (again->ToJsonText() != once)
        fuzzsupport::Fail("saving a read queue changed it: " + once);

    for (const auto& c : info->Commands()) {
        (void)c->LogText();
        (void)c->NeedToSave();
        RequestsManager::AddLoadedRequest(c);
    }
    for (const auto& c : info->Commands()) {
        if (c->ReqId() >= 0 && RequestsManager::Find(c->ReqId()) == c)
            RequestsManager::ReplyReceived("{\"id\":" + std::to_string(c->ReqId()) +
                                           ",\"success\":true}");
    }
    fuzzsupport::Frame();
    page.ClearEvaluated();
    return 0;
}
