// What the movie's video and sound halves share: FFmpeg's functions, loaded
// on the first movie, and the opening of a file's streams.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdint>

namespace host::movie {

// FFmpeg and the hundred codec libraries behind it are loaded on the first
// movie, not at start-up: linking them costs every start a third of a
// second under the emulator, for a movie most runs never play.
#define QIN_FFMPEG_FUNCTIONS(F)                                                                  \
    F(avutil, av_log_set_level)                                                                  \
    F(avutil, av_frame_alloc)                                                                    \
    F(avutil, av_frame_free)                                                                     \
    F(avutil, av_frame_move_ref)                                                                 \
    F(avutil, av_frame_unref)                                                                    \
    F(avutil, av_channel_layout_compare)                                                         \
    F(avutil, av_channel_layout_copy)                                                            \
    F(avutil, av_channel_layout_default)                                                         \
    F(avutil, av_channel_layout_uninit)                                                          \
    F(avcodec, av_packet_alloc)                                                                  \
    F(avcodec, av_packet_free)                                                                   \
    F(avcodec, av_packet_unref)                                                                  \
    F(avcodec, avcodec_alloc_context3)                                                           \
    F(avcodec, avcodec_flush_buffers)                                                            \
    F(avcodec, avcodec_free_context)                                                             \
    F(avcodec, avcodec_open2)                                                                    \
    F(avcodec, avcodec_parameters_to_context)                                                    \
    F(avcodec, avcodec_receive_frame)                                                            \
    F(avcodec, avcodec_send_packet)                                                              \
    F(avformat, av_find_best_stream)                                                             \
    F(avformat, av_read_frame)                                                                   \
    F(avformat, av_seek_frame)                                                                   \
    F(avformat, avformat_close_input)                                                            \
    F(avformat, avformat_find_stream_info)                                                       \
    F(avformat, avformat_open_input)                                                             \
    F(swscale, sws_freeContext)                                                                  \
    F(swscale, sws_getCachedContext)                                                             \
    F(swscale, sws_scale)                                                                        \
    F(swresample, swr_alloc_set_opts2)                                                           \
    F(swresample, swr_convert)                                                                   \
    F(swresample, swr_free)                                                                      \
    F(swresample, swr_init)

struct FFmpeg {
#define QIN_DECLARE_FFMPEG(library, name) decltype(&::name) name = nullptr;
    QIN_FFMPEG_FUNCTIONS(QIN_DECLARE_FFMPEG)
#undef QIN_DECLARE_FFMPEG
    bool loaded = false;
};

// Filled by the first Movie::Open; a decoder exists only once it is.
extern FFmpeg ff;
bool LoadFFmpeg();

// One stream of a file with its own demuxer, so that video and sound read,
// seek and wait on their locks apart.
struct StreamReader {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    int stream = -1;
    double timeBase = 0;
    std::int64_t startPts = 0;
    bool flushed = false;
    bool endOfStream = false;

    StreamReader() = default;
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;
    ~StreamReader();

    // Opens the decoder of stream `index` of `format`, taking the format
    // context over either way; false when there is no decoder for it.
    bool Take(AVFormatContext* format, int index);
    // The next decoded frame of the stream into `frame`; false at its end.
    bool Receive(AVFrame* frame);
    // Moves the demuxer to the last key point at or before `seconds` and
    // forgets what the decoder held.
    void SeekTo(double seconds);
    // Seconds from the stream's start of a frame's timestamp; false when it
    // has none.
    bool TimeOf(const AVFrame* frame, double* seconds) const;
};

// A file's demuxer with its streams found; null when it is not a movie.
AVFormatContext* OpenFormat(const char* path);

} // namespace host::movie

#include "host/movie.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace host {

// The sound half: decoded on demand, by ReadSound or by its graph's bus on
// the render thread, under a lock of its own.
struct Movie::Sound {
    std::mutex lock;
    movie::StreamReader reader;
    AVFrame* frame = nullptr;
    SwrContext* converter = nullptr;
    // What the converter was made for.
    int converterFormat = -1;
    int converterRate = 0;
    AVChannelLayout converterLayout{};
    AVChannelLayout outputLayout{};
    // The file's own rate and channels (one for mono, else two), and those
    // the queue holds: the last format pulled, which starts as the file's.
    int fileRate = 0;
    int fileChannels = 0;
    int rate = 0;
    int channels = 0;

    // Converted frames not yet extracted, interleaved, from `queueStart`;
    // the first of them is frame `queueIndex` of the sound.
    std::vector<std::int16_t> queue;
    std::size_t queueStart = 0;
    std::int64_t queueIndex = 0;
    std::int64_t position = 0; // frames extracted, from the sound's start
    bool aligning = true; // the next frame decoded is placed by its timestamp
    bool holding = false; // `frame` holds a decoded frame not yet appended
    std::atomic<bool> ended{false};
    bool pulled = false; // ReadSound has taken some: the caller paces it

    const std::atomic<bool>* playing = nullptr; // the movie's clock runs
    std::unique_ptr<AudioGraph> graph;
    float gain = 0;
    std::vector<std::int16_t> scratch; // the render thread's
    std::vector<std::int16_t> piece; // frames on their way to another sample size or channel count

    Sound() = default;
    ~Sound();

    std::size_t Queued() const { return (queue.size() - queueStart) / std::size_t(channels); }
    // Decodes until `frames` frames are queued at the extraction position or
    // the sound ends. Throws std::bad_alloc without the memory for them,
    // with the sound as it was but for what it queued before.
    void Fill(std::size_t frames);
    void Append(const AVFrame* decoded);
    int Read(std::int16_t* out, int frames);
    // Reads and drops the sound up to `seconds` from its start, or to its
    // end: sound that nobody plays or pulls keeps up with the clock.
    void ReadUntil(double seconds);
    void MoveTo(std::int64_t frames);
    // Converts from now on to `newRate` and `newChannels`, keeping the
    // extraction position's time.
    void Use(int newRate, int newChannels);
    std::int64_t PositionTime() const;

    static std::int32_t Render(void* context, std::uint32_t* flags, const AudioTimeStamp* time, std::uint32_t bus,
                               std::uint32_t frames, AudioBufferList* data);
};

} // namespace host
