// A malformed lead byte counts as one unit, as the field shows it.
#include "quorvel/engine/core/TextLength.h"

namespace quorvel::engine {

int Utf16Length(const std::string& utf8) {
    int units = 0;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        size_t len = c < 0x80           ? 1
                     : (c >> 5) == 0x6  ? 2
                     : (c >> 4) == 0xE  ? 3
                     : (c >> 3) == 0x1E ? 4
                                        : 1;
        units += len == 4 ? 2 : 1;
        i += len;
    }
    return units;
}

}  // namespace quorvel::engine
