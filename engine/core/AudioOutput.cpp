// Process-wide audio availability, as the platform reported it.
#include "quorvel/engine/core/AudioOutput.h"

namespace quorvel::engine {

namespace {
bool g_Available = true;
std::string g_Reason;
}  // namespace

bool AudioOutput::Available() { return g_Available; }
const std::string& AudioOutput::Reason() { return g_Reason; }
void AudioOutput::SetAvailable(bool available, const std::string& reason) {
    g_Available = available;
    g_Reason = available ? "" : reason;
}

}  // namespace quorvel::engine
