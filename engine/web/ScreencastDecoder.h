// Turns a screencast frame (Base64 text of a JPEG image, as the browser
// sends it) into the RGBA picture that the media back end uploads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quorvel/engine/web/WebView.h"

namespace quorvel::engine {

class ScreencastDecoder {
public:
    /// Decodes into `out` (keeping its serial); false with `out` untouched
    /// when the text is not Base64 of a JPEG image.
    static bool Decode(std::string_view base64Jpeg, WebViewPicture& out);
};

}  // namespace quorvel::engine
