// A video clip decoded with FFmpeg into RGBA frames on demand: asking for
// the picture at a time decodes forward to it (or rewinds for an earlier
// time). Audio streams in the file are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace quorvel::engine::media {

class VideoDecoder {
public:
    VideoDecoder() = default;
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    /// Opens a file; false (with the reason logged) when it has no decodable video.
    bool Open(const std::string& path);
    /// Seconds the clip lasts (0 when unknown).
    double duration() const { return m_Duration; }
    int width() const { return m_Width; }
    int height() const { return m_Height; }
    /// Makes the picture shown at `seconds` current; true when it changed.
    bool SeekTo(double seconds);
    /// The current picture, rows top to bottom, RGBA; empty before the first.
    const std::vector<uint8_t>& rgba() const { return m_Rgba; }

private:
    bool DecodeNext();
    void Rewind();
    void Close();
    AVFormatContext* m_Format = nullptr;
    AVCodecContext* m_Codec = nullptr;
    AVFrame* m_Frame = nullptr;
    AVPacket* m_Packet = nullptr;
    SwsContext* m_Sws = nullptr;
    int m_Stream = -1;
    double m_TimeBase = 0;
    double m_Duration = 0;
    int m_Width = 0, m_Height = 0;
    double m_CurrentPts = -1;
    double m_PendingPts = -1;
    bool m_HavePending = false;
    bool m_Ended = false;
    std::vector<uint8_t> m_Rgba;
    std::vector<uint8_t> m_Pending;
};

}  // namespace quorvel::engine::media
