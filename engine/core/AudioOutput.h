// Whether the platform has a sound device to play on. The media back end
// says so when it opens (or fails to open) one; without a back end (headless
// runs) the answer stays yes, so sound state follows the game's own switch.
#pragma once

#include <string>

namespace quorvel::engine {

class AudioOutput {
public:
    /// True unless the platform found no device to play sound on.
    static bool Available();
    /// Why there is no sound, in a few words for a player; "" when there is.
    static const std::string& Reason();
    /// Set by the platform when it opens its audio.
    static void SetAvailable(bool available, const std::string& reason = "");
};

}  // namespace quorvel::engine
