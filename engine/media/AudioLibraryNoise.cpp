// SDL loads the same shared ALSA library at run time, so the handler set
// here is the one its calls reach. Builds without ALSA have nothing to quiet.
#include "quorvel/engine/media/AudioLibraryNoise.h"

#ifdef QV_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace quorvel::engine::media {

#ifdef QV_HAVE_ALSA
namespace {
void Discard(const char*, int, const char*, int, const char*, ...) {}
}  // namespace
#endif

void QuietAudioLibraryMessages() {
#ifdef QV_HAVE_ALSA
    snd_lib_error_set_handler(&Discard);
#endif
}

}  // namespace quorvel::engine::media
