// Request ids and the table of open requests: a request command takes the
// next id; the page's "request_reply" with that id is dispatched to it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>

#include "quorvel/client/core/CommandInfo.h"

namespace quorvel {

class RequestsManager {
public:
    /// Gives a new command the next id and fills "<*id*>" in its code.
    static void AddRequest(const std::shared_ptr<CommandInfo>& cmd);
    /// The same for a command that hears no reply (an addition named by its
    /// id): it takes an id of the install but is not entered in the table.
    static void NameCommand(const std::shared_ptr<CommandInfo>& cmd);
    /// Registers a command restored from the saved queue under its own id
    /// (an addition named by its id is not registered), moving the counter
    /// past it.
    static void AddLoadedRequest(const std::shared_ptr<CommandInfo>& cmd);
    /// Dispatches a reply text {"id":N,...} to its command. Throws when the
    /// text is not valid JSON (the page message handler logs it).
    static void ReplyReceived(std::string_view reply);
    /// A request that leaves the queue without the page having taken it on
    /// is never answered by the page: its callback hears `error` instead.
    /// Nothing happens when it was answered already (or is no request).
    static void AnswerUntaken(const std::shared_ptr<CommandInfo>& cmd, const Error& error);

    /// The id the next request will take.
    static int32_t NextId();
    /// The open request under `id`; null when none.
    static std::shared_ptr<CommandInfo> Find(int32_t id);
    static size_t OpenCount();

private:
    static int32_t RequestId();
};

}  // namespace quorvel
