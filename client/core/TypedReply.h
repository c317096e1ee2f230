// Turns a callback that wants one reply record type into a reply callback:
// the record reaches it only when it is of that type (or derives from it).
#pragma once

#include <functional>
#include <string>

#include "quorvel/client/core/ResponseData.h"
#include "quorvel/engine/core/Log.h"

namespace quorvel {

template <typename T>
ResponseCallback TypedReply(std::function<void(const T&)> doneCallback) {
    return [doneCallback = std::move(doneCallback)](const ResponseData& record) {
        if (!doneCallback) return;
        if (const T* typed = dynamic_cast<const T*>(&record)) {
            doneCallback(*typed);
            return;
        }
        engine::Log::Error(std::string("You forgot to implement Commands.ParseResponse for the type ") +
                           T::TYPE_NAME);
    };
}

}  // namespace quorvel
