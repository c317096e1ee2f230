// Page messages as the web view hands them over: any URL text, taken apart
// and dispatched by the client started on the scripted page (ready, so every
// action is handled), then one frame for what the message queued.
#include <cstddef>
#include <cstdint>
#include <string>

#include "quorvel/client/core/PageMessage.h"
#include "quorvel/client/core/QuorvelSystem.h"
#include "tests/fuzz/FuzzClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvel::engine::ScriptedWebView& page = fuzzsupport::ScriptedClient();
    const std::string url(fuzzsupport::Text(data, size));
    const quorvel::PageMessage m = quorvel::PageMessage::Parse(url);
    if (m.scheme.empty() && url.find("://") == std::string::npos)
        fuzzsupport::Fail("no scheme told");
    if (auto* system = quorvel::QuorvelSystem::Instance())
        system->OnMessageReceived(url);
    fuzzsupport::Frame();
    page.ClearEvaluated();
    return 0;
}
