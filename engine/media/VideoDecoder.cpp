// Demuxing, decoding and colour conversion of the video clip.
#include "quorvel/engine/media/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "quorvel/engine/core/Log.h"

namespace quorvel::engine::media {

// Decodes one video stream forward, holding a current picture in m_Rgba and at most one later
// picture in m_Pending. SeekTo drives it: it pulls pictures through DecodeNext and swaps them in
// while their time has come. A time before the current picture goes through Rewind and decodes
// again from the start. Open sets up the codec state the others work on, and Close releases it for
// both Open and the destructor.
VideoDecoder::~VideoDecoder() { Close(); }

// Can run repeatedly: the FFmpeg calls taking an address null the pointer themselves, while
// sws_freeContext takes a plain pointer, so m_Sws is nulled by hand.
void VideoDecoder::Close() {
    if (m_Sws) sws_freeContext(m_Sws);
    if (m_Frame) av_frame_free(&m_Frame);
    if (m_Packet) av_packet_free(&m_Packet);
    if (m_Codec) avcodec_free_context(&m_Codec);
    if (m_Format) avformat_close_input(&m_Format);
    m_Sws = nullptr;
}

bool VideoDecoder::Open(const std::string& path) {
    Close();
    if (avformat_open_input(&m_Format, path.c_str(), nullptr, nullptr) < 0) {
        Log::Warning("media: cannot open video " + path);
        m_Format = nullptr;
        return false;
    }
    if (avformat_find_stream_info(m_Format, nullptr) < 0) {
        Log::Warning("media: unreadable video " + path);
        return false;
    }
    const AVCodec* codec = nullptr;
    m_Stream = av_find_best_stream(m_Format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (m_Stream < 0 || !codec) {
        Log::Warning("media: no video stream in " + path);
        return false;
    }
    AVStream* st = m_Format->streams[m_Stream];
    m_Codec = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(m_Codec, st->codecpar);
    m_Codec->thread_count = 1;  // the game runs on one thread; the clip is small
    if (avcodec_open2(m_Codec, codec, nullptr) < 0) {
        Log::Warning("media: no decoder for " + path);
        return false;
    }
    m_TimeBase = av_q2d(st->time_base);
    // Stream durations count in time-base units: 128000 units of 1/12800 s give 10 s. The
    // container's duration, in AV_TIME_BASE units, is the fallback.
    if (st->duration > 0)
        m_Duration = static_cast<double>(st->duration) * m_TimeBase;
    else if (m_Format->duration > 0)
        m_Duration = static_cast<double>(m_Format->duration) / AV_TIME_BASE;
    m_Width = m_Codec->width;
    m_Height = m_Codec->height;
    m_Frame = av_frame_alloc();
    m_Packet = av_packet_alloc();
    return m_Width > 0 && m_Height > 0;
}

// Decodes the next picture into m_Pending; false at the end of the clip.
bool VideoDecoder::DecodeNext() {
    // Asks for a frame before feeding input, since one packet may yield no frame yet or several.
    while (!m_Ended) {
        int r = avcodec_receive_frame(m_Codec, m_Frame);
        if (r == 0) {
            int64_t ts = m_Frame->best_effort_timestamp != AV_NOPTS_VALUE ? m_Frame->best_effort_timestamp
                                                                          : m_Frame->pts;
            // A frame without a time stamp is placed 0.04 s after the current picture.
            m_PendingPts = ts == AV_NOPTS_VALUE ? m_CurrentPts + 1.0 / 25 : static_cast<double>(ts) * m_TimeBase;
            m_Sws = sws_getCachedContext(m_Sws, m_Frame->width, m_Frame->height,
                                         static_cast<AVPixelFormat>(m_Frame->format), m_Width, m_Height,
                                         AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
            // Four bytes a pixel: 640 x 360 needs 921600. Widening first keeps the product out of
            // int arithmetic.
            m_Pending.resize(static_cast<size_t>(m_Width) * m_Height * 4);
            uint8_t* dst[4] = {m_Pending.data(), nullptr, nullptr, nullptr};
            int stride[4] = {m_Width * 4, 0, 0, 0};
            if (m_Sws) sws_scale(m_Sws, m_Frame->data, m_Frame->linesize, 0, m_Frame->height, dst, stride);
            m_HavePending = true;
            return true;
        }
        if (r == AVERROR_EOF) {
            m_Ended = true;
            return false;
        }
        // The decoder wants input.
        if (av_read_frame(m_Format, m_Packet) < 0) {
            // The null packet starts draining: frames the codec still holds come out before
            // AVERROR_EOF ends the loop.
            avcodec_send_packet(m_Codec, nullptr);
            continue;
        }
        if (m_Packet->stream_index == m_Stream) avcodec_send_packet(m_Codec, m_Packet);
        // Packets of other streams hold a reference too, so this runs for them as well.
        av_packet_unref(m_Packet);
    }
    return false;
}

void VideoDecoder::Rewind() {
    av_seek_frame(m_Format, m_Stream, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames from before the seek and ends draining, so the codec accepts packets again.
    avcodec_flush_buffers(m_Codec);
    m_Ended = false;
    m_HavePending = false;
    m_CurrentPts = -1;
}

// With pictures at 0, 0.04 and 0.08, SeekTo(0.05) passes 0, stops on 0.04 and leaves 0.08 pending;
// SeekTo(0.06) then returns false.
bool VideoDecoder::SeekTo(double seconds) {
    if (!m_Codec) return false;
    if (seconds < m_CurrentPts) Rewind();
    bool changed = false;
    while (true) {
        if (!m_HavePending && !DecodeNext()) break;
        // The first picture shows from the start, whatever its time stamp.
        if (m_PendingPts > seconds && m_CurrentPts >= 0) break;
        m_Rgba.swap(m_Pending);
        m_CurrentPts = m_PendingPts;
        m_HavePending = false;
        changed = true;
        if (m_CurrentPts > seconds) break;
    }
    return changed;
}

}  // namespace quorvel::engine::media
