#include "host/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace host {
namespace {

// FFmpeg and the hundred codec libraries behind it are loaded on the first
// movie, not at start-up: linking them costs every start a third of a
// second under the emulator, for a movie most runs never play.
#define QIN_FFMPEG_FUNCTIONS(F)                                                                  \
    F(avutil, av_log_set_level)                                                                  \
    F(avutil, av_frame_alloc)                                                                    \
    F(avutil, av_frame_free)                                                                     \
    F(avutil, av_frame_move_ref)                                                                 \
    F(avutil, av_frame_unref)                                                                    \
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
    F(swscale, sws_scale)

struct FFmpeg {
#define QIN_DECLARE_FFMPEG(library, name) decltype(&::name) name = nullptr;
    QIN_FFMPEG_FUNCTIONS(QIN_DECLARE_FFMPEG)
#undef QIN_DECLARE_FFMPEG
    bool loaded = false;
};

// Filled by the first Movie::Open; a decoder exists only once it is.
FFmpeg ff;

// The libraries by the sonames of the build's FFmpeg; never unloaded.
bool LoadFFmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] {
        void* avutil = dlopen(QIN_SONAME_AVUTIL, RTLD_NOW | RTLD_GLOBAL);
        void* avcodec = dlopen(QIN_SONAME_AVCODEC, RTLD_NOW | RTLD_GLOBAL);
        void* avformat = dlopen(QIN_SONAME_AVFORMAT, RTLD_NOW | RTLD_GLOBAL);
        void* swscale = dlopen(QIN_SONAME_SWSCALE, RTLD_NOW | RTLD_GLOBAL);
        if (!avutil || !avcodec || !avformat || !swscale)
            return;
        bool complete = true;
#define QIN_LOAD_FFMPEG(library, name)                                       \
    ff.name = reinterpret_cast<decltype(ff.name)>(dlsym(library, #name)); \
    complete = complete && ff.name;
        QIN_FFMPEG_FUNCTIONS(QIN_LOAD_FFMPEG)
#undef QIN_LOAD_FFMPEG
        if (complete)
            ff.av_log_set_level(AV_LOG_QUIET);
        ff.loaded = complete;
    });
    return ff.loaded;
}

std::mutex gMoviesLock;
std::vector<Movie*> gMovies;

double Now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct Movie::Decoder {
    mutable std::mutex lock;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwsContext* scaler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* next = nullptr;  // decoded, not yet due
    AVFrame* shown = nullptr; // the latest frame that came due
    int stream = -1;
    double timeBase = 0;
    double frameDuration = 0.04; // when a frame does not say
    std::int64_t startPts = 0;

    bool hasNext = false;
    bool flushed = false;
    bool endOfStream = false;
    double nextTime = 0;
    double shownUntil = 0;

    bool playing = false;
    double clockOrigin = 0; // host time at movie time 0, while playing
    double stoppedAt = 0;   // movie time, while stopped

    std::uint8_t* pixels = nullptr;
    int rowBytes = 0;

    ~Decoder()
    {
        ff.av_frame_free(&next);
        ff.av_frame_free(&shown);
        ff.av_packet_free(&packet);
        ff.sws_freeContext(scaler);
        ff.avcodec_free_context(&codec);
        ff.avformat_close_input(&format);
    }

    double TimeOf(const AVFrame* frame) const
    {
        std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            pts = startPts;
        return double(pts - startPts) * timeBase;
    }

    double DurationOf(const AVFrame* frame) const
    {
        return frame->pkt_duration > 0 ? frame->pkt_duration * timeBase : frameDuration;
    }

    // Decodes the next frame into `next`; false at the end of the stream.
    bool DecodeNext()
    {
        for (;;) {
            int result = ff.avcodec_receive_frame(codec, next);
            if (result == 0) {
                nextTime = TimeOf(next);
                return true;
            }
            if (result != AVERROR(EAGAIN) || flushed) {
                endOfStream = true;
                return false;
            }
            if (ff.av_read_frame(format, packet) < 0) {
                flushed = true;
                ff.avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream)
                ff.avcodec_send_packet(codec, packet);
            ff.av_packet_unref(packet);
        }
    }

    void Rewind()
    {
        ff.av_seek_frame(format, stream, startPts, AVSEEK_FLAG_BACKWARD);
        ff.avcodec_flush_buffers(codec);
        flushed = false;
        endOfStream = false;
        shownUntil = 0;
        hasNext = DecodeNext();
    }

    void Draw(const AVFrame* frame)
    {
        if (!pixels)
            return;
        scaler = ff.sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                      frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                      nullptr, nullptr);
        if (!scaler)
            return;
        std::uint8_t* planes[4] = {pixels, nullptr, nullptr, nullptr};
        int strides[4] = {rowBytes, 0, 0, 0};
        ff.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides);
    }
};

std::unique_ptr<Movie> Movie::Open(const char* path, OpenError* error)
{
    auto fail = [error](OpenError why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!LoadFFmpeg())
        return fail(OpenError::NoLibraries);
    auto decoder = std::make_unique<Decoder>();
    if (ff.avformat_open_input(&decoder->format, path, nullptr, nullptr) < 0 ||
        ff.avformat_find_stream_info(decoder->format, nullptr) < 0)
        return fail(OpenError::Unreadable);
    const AVCodec* codec = nullptr;
    decoder->stream = ff.av_find_best_stream(decoder->format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (decoder->stream < 0)
        return fail(decoder->stream == AVERROR_DECODER_NOT_FOUND ? OpenError::NoDecoder : OpenError::NoVideo);
    AVStream* stream = decoder->format->streams[decoder->stream];
    decoder->codec = ff.avcodec_alloc_context3(codec);
    if (!decoder->codec || ff.avcodec_parameters_to_context(decoder->codec, stream->codecpar) < 0)
        return fail(OpenError::NoDecoder);
    decoder->codec->thread_count = 1;
    if (ff.avcodec_open2(decoder->codec, codec, nullptr) < 0)
        return fail(OpenError::NoDecoder);
    decoder->packet = ff.av_packet_alloc();
    decoder->next = ff.av_frame_alloc();
    decoder->shown = ff.av_frame_alloc();
    if (!decoder->packet || !decoder->next || !decoder->shown)
        return fail(OpenError::NoDecoder);
    decoder->timeBase = av_q2d(stream->time_base);
    decoder->startPts = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
        decoder->frameDuration = 1.0 / av_q2d(stream->avg_frame_rate);
    decoder->hasNext = decoder->DecodeNext();

    std::unique_ptr<Movie> movie(new Movie);
    movie->mWidth = decoder->codec->width;
    movie->mHeight = decoder->codec->height;
    movie->mDecoder = std::move(decoder);
    std::lock_guard<std::mutex> guard(gMoviesLock);
    gMovies.push_back(movie.get());
    if (error)
        *error = OpenError::None;
    return movie;
}

Movie::~Movie()
{
    std::lock_guard<std::mutex> guard(gMoviesLock);
    std::erase(gMovies, this);
}

double Movie::CurrentTime() const
{
    return mDecoder->playing ? Now() - mDecoder->clockOrigin : mDecoder->stoppedAt;
}

void Movie::SetFrameBuffer(std::uint8_t* pixels, int rowBytes)
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    mDecoder->pixels = pixels;
    mDecoder->rowBytes = rowBytes;
}

void Movie::GoToBeginning()
{
    Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    d.Rewind();
    d.stoppedAt = 0;
    d.clockOrigin = Now();
}

void Movie::Start()
{
    Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.playing)
        return;
    d.clockOrigin = Now() - d.stoppedAt;
    d.playing = true;
}

void Movie::Stop()
{
    Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.playing)
        return;
    d.stoppedAt = Now() - d.clockOrigin;
    d.playing = false;
}

bool Movie::Task()
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    return TaskLocked();
}

bool Movie::TaskLocked()
{
    Decoder& d = *mDecoder;
    double now = CurrentTime();
    bool due = false;
    // Frames that came due together: only the latest is drawn.
    while (d.hasNext && d.nextTime <= now) {
        ff.av_frame_unref(d.shown);
        ff.av_frame_move_ref(d.shown, d.next);
        d.shownUntil = d.nextTime + d.DurationOf(d.shown);
        due = true;
        d.hasNext = d.DecodeNext();
    }
    if (due)
        d.Draw(d.shown);
    return due && d.pixels;
}

bool Movie::IsDone() const
{
    const Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    return !d.hasNext && d.endOfStream && CurrentTime() >= d.shownUntil;
}

int Movie::MillisecondsToNextFrame() const
{
    const Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.playing)
        return -1;
    double now = CurrentTime();
    double due = d.hasNext ? d.nextTime : d.shownUntil;
    if (!d.hasNext && now >= d.shownUntil)
        return -1;
    return std::max(0, int((due - now) * 1000.0 + 0.999));
}

void Movie::TaskAll()
{
    std::lock_guard<std::mutex> guard(gMoviesLock);
    for (Movie* movie : gMovies) {
        std::lock_guard<std::mutex> movieGuard(movie->mDecoder->lock);
        if (movie->mDecoder->playing)
            movie->TaskLocked();
    }
}

} // namespace host
