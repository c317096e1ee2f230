// Opens the game's audio mixer once and says whether it opened, so that a
// test can read everything the process printed on the way.
#include <cstdio>

#include "quorvel/engine/media/AudioMixer.h"

int main() {
    quorvel::engine::media::AudioMixer mixer;
    bool opened = mixer.Open();
    std::fflush(stderr);
    std::printf("probe: audio %s\n", opened ? "opened" : "silent");
    return 0;
}
