// Base64 and JPEG decoding of screencast frames with libjpeg-turbo, which
// writes RGBA rows directly.
#include "quorvel/engine/web/ScreencastDecoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "quorvel/engine/web/Base64.h"

namespace quorvel::engine {

namespace {

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg reports a corrupt image by calling this; it must not return.
void OnJpegError(j_common_ptr info) {
    auto* err = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(err->jump, 1);
}

void QuietJpegMessage(j_common_ptr) {}

// Kept apart from Decode so that no object with a destructor lives in the
// frame that longjmp leaves.
bool DecodeJpeg(const std::vector<std::uint8_t>& bytes, int& width, int& height,
                std::vector<std::uint8_t>& rgba) {
    jpeg_decompress_struct info;
    ErrorManager err;
    info.err = jpeg_std_error(&err.base);
    err.base.error_exit = OnJpegError;
    err.base.output_message = QuietJpegMessage;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    info.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    width = static_cast<int>(info.output_width);
    height = static_cast<int>(info.output_height);
    rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = rgba.data() +
                       static_cast<size_t>(info.output_scanline) * static_cast<size_t>(width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool ScreencastDecoder::Decode(std::string_view base64Jpeg, WebViewPicture& out) {
    std::vector<std::uint8_t> bytes;
    if (!Base64::Decode(base64Jpeg, bytes) || bytes.size() < 4)
        return false;
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
    if (!DecodeJpeg(bytes, width, height, rgba) || width <= 0 || height <= 0)
        return false;
    out.width = width;
    out.height = height;
    out.rgba = std::move(rgba);
    return true;
}

}  // namespace quorvel::engine
