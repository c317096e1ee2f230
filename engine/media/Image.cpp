// PNG and JPEG decoding and PNG encoding with libavcodec and libswscale.
#include "quorvel/engine/media/Image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace quorvel::engine::media {

namespace {

// Converts between encoded picture bytes and a tightly packed RGBA buffer. Decode picks the codec
// from the leading bytes, decodes one frame and converts its pixels; Load only reads a file into
// it. EncodePng goes the other way through a padded frame, and SavePng writes its result. Failures
// come back as an empty optional, an empty string or false, and the deleters release the codec
// objects on those early returns.
struct CodecDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecDeleter>;
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;
using PacketPtr = std::unique_ptr<AVPacket, PacketDeleter>;

// The format is judged by content, not by file name. The size checks come first, so empty or very
// short input gives AV_CODEC_ID_NONE without reading past its end.
AVCodecID SniffCodec(std::string_view b) {
    if (b.size() >= 8 && static_cast<unsigned char>(b[0]) == 0x89 && b.substr(1, 3) == "PNG")
        return AV_CODEC_ID_PNG;
    if (b.size() >= 3 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8)
        return AV_CODEC_ID_MJPEG;
    return AV_CODEC_ID_NONE;
}

}  // namespace

std::optional<Image> Image::Decode(std::string_view bytes) {
    AVCodecID id = SniffCodec(bytes);
    if (id == AV_CODEC_ID_NONE) return std::nullopt;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return std::nullopt;
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_open2(ctx.get(), codec, nullptr) < 0) return std::nullopt;
    PacketPtr pkt(av_packet_alloc());
    // The decoder reads a little past the end, so the buffer carries padding.
    if (av_new_packet(pkt.get(), static_cast<int>(bytes.size())) < 0) return std::nullopt;
    std::copy(bytes.begin(), bytes.end(), pkt->data);
    FramePtr frame(av_frame_alloc());
    if (avcodec_send_packet(ctx.get(), pkt.get()) < 0) return std::nullopt;
    // The null packet marks the end of input, so a decoder that holds its frame back hands it over
    // in the next call instead of asking for more data.
    avcodec_send_packet(ctx.get(), nullptr);
    if (avcodec_receive_frame(ctx.get(), frame.get()) < 0) return std::nullopt;

    Image img;
    img.width = frame->width;
    img.height = frame->height;
    if (img.width <= 0 || img.height <= 0) return std::nullopt;
    // The cast comes first so the product is computed in size_t and not in int. A 2 by 3 image
    // takes 24 bytes.
    img.rgba.resize(static_cast<size_t>(img.width) * img.height * 4);
    // Source and target have the same size, so only the pixel format changes, for example from the
    // YUV planes of a JPEG to RGBA.
    SwsContext* sws = sws_getContext(img.width, img.height, static_cast<AVPixelFormat>(frame->format),
                                     img.width, img.height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (!sws) return std::nullopt;
    uint8_t* dst[4] = {img.rgba.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {img.width * 4, 0, 0, 0};
    sws_scale(sws, frame->data, frame->linesize, 0, img.height, dst, dstStride);
    sws_freeContext(sws);
    return img;
}

// An empty file opens normally and is then turned down by SniffCodec.
std::optional<Image> Image::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return Decode(bytes);
}

std::string Image::EncodePng() const {
    // A buffer smaller than the stated size is refused, as the row copies below would read past
    // its end. Extra bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return "";
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (!codec) return "";
    CodecPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = width;
    ctx->height = height;
    ctx->pix_fmt = AV_PIX_FMT_RGBA;
    // The encoder needs a valid time base to open, though a single still has no timing for it to
    // affect.
    ctx->time_base = {1, 25};
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return "";
    FramePtr frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_RGBA;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return "";
    // Rows are copied one at a time because the frame may pad them: a row 3 pixels wide holds 12
    // bytes, while linesize can be larger.
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.data() + static_cast<size_t>(y) * width * 4, width * 4,
                    frame->data[0] + static_cast<size_t>(y) * frame->linesize[0]);
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0) return "";
    // Ends the input, so the loop below receives all remaining packets and then stops.
    avcodec_send_frame(ctx.get(), nullptr);
    PacketPtr pkt(av_packet_alloc());
    std::string out;
    while (avcodec_receive_packet(ctx.get(), pkt.get()) == 0) {
        out.append(reinterpret_cast<const char*>(pkt->data), pkt->size);
        av_packet_unref(pkt.get());
    }
    return out;
}

bool Image::SavePng(const std::string& path) const {
    std::string png = EncodePng();
    // Checked before the file is opened, since opening truncates it; a failed encode leaves an
    // existing file as it was.
    if (png.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}

}  // namespace quorvel::engine::media
