/*
 * Plays a movie file through FFmpeg libraries loaded at run time. Open picks the best video and
 * sound streams; a StreamReader demuxes and decodes the video, and the sound gets a demuxer of its
 * own. The Decoder keeps one decoded frame that is not yet due ("next") and the latest frame that
 * came due ("shown"), timed against a clock of host time minus an origin. Task and TaskAll move
 * frames along that clock into the buffer given to SetFrameBuffer, while StepFrame, WriteFrame and
 * Seek drive it by hand. A global list lets TaskAll visit each playing movie and call its end
 * handler once.
 */
#include "host/movie.h"

#include "host/movie_internal.h"

extern "C" {
#include <libavutil/imgutils.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cmath>
#include <mutex>
#include <vector>

namespace host {
namespace movie {

// The single table of FFmpeg entry points, filled by LoadFFmpeg; ff.loaded is true only when every
// listed function resolved.
FFmpeg ff;

// The libraries by the sonames of the build's FFmpeg; never unloaded.
bool LoadFFmpeg()
{
    // call_once makes concurrent first opens load the libraries just once. A failed load is not
    // retried, so every later call returns false as well.
    static std::once_flag once;
    std::call_once(once, [] {
        void* avutil = dlopen(QIN_SONAME_AVUTIL, RTLD_NOW | RTLD_GLOBAL);
        void* avcodec = dlopen(QIN_SONAME_AVCODEC, RTLD_NOW | RTLD_GLOBAL);
        void* avformat = dlopen(QIN_SONAME_AVFORMAT, RTLD_NOW | RTLD_GLOBAL);
        void* swscale = dlopen(QIN_SONAME_SWSCALE, RTLD_NOW | RTLD_GLOBAL);
        void* swresample = dlopen(QIN_SONAME_SWRESAMPLE, RTLD_NOW | RTLD_GLOBAL);
        // If any library is missing, no function is looked up and ff.loaded stays false.
        if (!avutil || !avcodec || !avformat || !swscale || !swresample)
            return;
        bool complete = true;
#define QIN_LOAD_FFMPEG(library, name)                                       \
    ff.name = reinterpret_cast<decltype(ff.name)>(dlsym(library, #name)); \
    complete = complete && ff.name;
        // The macro expands once per entry of QIN_FFMPEG_FUNCTIONS, looks the name up in its
        // library and clears `complete` on a miss; the lookups after a miss still run.
        QIN_FFMPEG_FUNCTIONS(QIN_LOAD_FFMPEG)
#undef QIN_LOAD_FFMPEG
        if (complete)
            ff.av_log_set_level(AV_LOG_QUIET);
        ff.loaded = complete;
    });
    return ff.loaded;
}

// On a probe failure the context is closed before null is returned, so the caller owns only a
// non-null result.
AVFormatContext* OpenFormat(const char* path)
{
    AVFormatContext* format = nullptr;
    if (ff.avformat_open_input(&format, path, nullptr, nullptr) < 0)
        return nullptr;
    if (ff.avformat_find_stream_info(format, nullptr) < 0) {
        ff.avformat_close_input(&format);
        return nullptr;
    }
    return format;
}

// Runs whether Take succeeded or stopped partway; each free takes the member's address and clears
// it.
StreamReader::~StreamReader()
{
    ff.av_packet_free(&packet);
    ff.avcodec_free_context(&codec);
    ff.avformat_close_input(&format);
}

// The reader owns `taken` from the first line on, even when Take then fails. The destructor closes
// it, so a caller must not close it after a false return.
bool StreamReader::Take(AVFormatContext* taken, int index)
{
    format = taken;
    stream = index;
    AVStream* s = format->streams[index];
    const AVCodec* decoder = nullptr;
    // av_find_best_stream found the stream; its decoder again by id.
    int found = ff.av_find_best_stream(format, s->codecpar->codec_type, index, -1, &decoder, 0);
    // Naming `index` as the wanted stream returns that same index together with its decoder; any
    // other result means the stream cannot be decoded.
    if (found != index || !decoder)
        return false;
    codec = ff.avcodec_alloc_context3(decoder);
    if (!codec || ff.avcodec_parameters_to_context(codec, s->codecpar) < 0)
        return false;
    codec->thread_count = 1;
    // Frames up to 8K: a damaged header cannot make every frame a gigabyte.
    codec->max_pixels = 8192 * 4352;
    // max_pixels is set before the open, so the limit covers every frame the codec decodes.
    if (ff.avcodec_open2(codec, decoder, nullptr) < 0)
        return false;
    packet = ff.av_packet_alloc();
    if (!packet)
        return false;
    // A time base with a zero or negative part gives 0, which both TimeOf and SeekTo treat as
    // having no timestamps.
    timeBase = s->time_base.num > 0 && s->time_base.den > 0 ? av_q2d(s->time_base) : 0;
    // The stream's start becomes movie time 0: with start_time 3000 in a 1/1000 base, the first
    // frame reports 0 s.
    startPts = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    return true;
}

bool StreamReader::Receive(AVFrame* frame)
{
    // EAGAIN means the decoder wants input, so another packet is read and packets of other streams
    // are dropped. At end of file a null packet drains the decoder; once it is flushed, EAGAIN or
    // any error marks the end of the stream.
    for (;;) {
        int result = ff.avcodec_receive_frame(codec, frame);
        if (result == 0)
            return true;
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

void StreamReader::SeekTo(double seconds)
{
    std::int64_t target = startPts;
    // Seconds are converted to stream units counted from startPts, and the 9e15 cap keeps the cast
    // within int64. For example, 2 s in a 1/90000 base gives startPts + 180000.
    if (timeBase > 0 && seconds > 0)
        target += std::int64_t(std::min(seconds / timeBase, 9.0e15));
    // AVSEEK_FLAG_BACKWARD lands at or before the target, so SeekVideo decodes and passes over the
    // frames that come before it.
    ff.av_seek_frame(format, stream, target, AVSEEK_FLAG_BACKWARD);
    // The flush drops frames queued from the old position, and clearing both flags lets Receive
    // read again.
    ff.avcodec_flush_buffers(codec);
    flushed = false;
    endOfStream = false;
}

bool StreamReader::TimeOf(const AVFrame* frame, double* seconds) const
{
    std::int64_t pts = frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE || timeBase <= 0)
        return false;
    *seconds = double(pts - startPts) * timeBase;
    // A frame without a usable timestamp returns false here, and DecodeNext then gives it the end
    // of the frame before it.
    return true;
}

} // namespace movie

using namespace movie;

namespace {

// Holds every open Movie: Open adds it last, the destructor removes it first, and TaskAll walks
// the list under this lock.
std::mutex gMoviesLock;
std::vector<Movie*> gMovies;

double Now()
{
    using namespace std::chrono;
    // The steady clock keeps movie time unaffected by changes to the wall clock.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t ToUnits(double seconds)
{
    // Rounds to the nearest unit rather than truncating, so a time just below a unit boundary is
    // not cut down by one.
    return std::int64_t(std::llround(seconds * double(Movie::kUnitsPerSecond)));
}

// How long the end may wait past the last frame and sound for the
// duration the file gives.
constexpr double kLongestHold = 1.0;

double ToSeconds(std::int64_t units)
{
    return double(units) / double(Movie::kUnitsPerSecond);
}

// Counts the bytes of the first plane only: for Yv12 that is the luma byte, and the chroma planes
// are sized separately.
int BytesPerPixel(Movie::PixelLayout layout)
{
    switch (layout) {
    case Movie::PixelLayout::Bgra32:
        return 4;
    case Movie::PixelLayout::Bgr24:
        return 3;
    case Movie::PixelLayout::Rgb565:
        return 2;
    case Movie::PixelLayout::Yv12:
        return 1;
    }
    return 0;
}

// The most bytes the scaler's vector code writes at once.
constexpr int kScalerBlock = 128;

bool UsableShape(const Movie::FrameTarget& target)
{
    int bytes = BytesPerPixel(target.layout);
    // Sides are capped at 16384, so a Bgra32 row is at most 64 KB and the sizes computed from it
    // stay within int.
    if (bytes <= 0 || target.width <= 0 || target.height <= 0 || target.width > 16384 || target.height > 16384 ||
        target.rowBytes < target.width * bytes)
        return false;
    // The chroma rows, half as long, hold half the pixels rounded up.
    return target.layout != Movie::PixelLayout::Yv12 || target.rowBytes / 2 >= (target.width + 1) / 2;
}

bool UsableTarget(const Movie::FrameTarget& target)
{
    return target.pixels && UsableShape(target);
}

} // namespace

// Packed layouts count only the pixels of the last row: width 100 Bgra32, rowBytes 512 and height
// 10 give 512*9 + 400 = 5008. Yv12 adds two chroma planes of rowBytes/2 per row over half the rows
// rounded up, so rowBytes 64 and height 5 give 320 + 2*32*3 = 512.
std::int64_t Movie::TargetBytes(const FrameTarget& target)
{
    if (!UsableShape(target))
        return 0;
    std::int64_t rows = target.height;
    if (target.layout == PixelLayout::Yv12)
        return target.rowBytes * rows + 2 * std::int64_t(target.rowBytes / 2) * ((rows + 1) / 2);
    return target.rowBytes * (rows - 1) + std::int64_t(target.width) * BytesPerPixel(target.layout);
}

// Holds all playback state behind `lock`; `playing` is atomic so the sound and IsStarted can read
// it without the lock.
struct Movie::Decoder {
    mutable std::mutex lock;
    std::unique_ptr<StreamReader> video; // null without video
    mutable SwsContext* scaler = nullptr;
    mutable std::vector<std::uint8_t> staging;
    AVFrame* next = nullptr;  // decoded, not yet due
    AVFrame* shown = nullptr; // the latest frame that came due
    bool hasShown = false;
    // 0.04 s is 25 frames a second; Open replaces it with the stream's rate when one is given.
    double frameDuration = 0.04; // when a frame does not say
    AVRational frameRate{0, 1};
    // Measured in Movie units; 0 means the file gave no duration, which turns off the clamping in
    // Position, Seek and IsDoneLocked.
    std::int64_t duration = 0;

    bool hasNext = false;
    double nextTime = 0;
    // shownUntil is the movie time at which the shown frame ends; it also supplies the start time
    // of a following frame that has no timestamp.
    double shownUntil = 0;

    std::atomic<bool> playing{false};
    double clockOrigin = 0; // host time at movie time 0, while playing
    double stoppedAt = 0;   // movie time, while stopped
    // Set once TaskAll has called the end handler, and cleared by Seek so that a movie played to
    // its end again calls it again.
    bool endNoticed = false;
    std::function<void()> endHandler;

    // Set by SetFrameBuffer; Draw writes there in Bgra32 at the frame's own size, and null turns
    // drawing off.
    std::uint8_t* pixels = nullptr;
    int rowBytes = 0;

    ~Decoder()
    {
        ff.av_frame_free(&next);
        ff.av_frame_free(&shown);
        ff.sws_freeContext(scaler);
    }

    double DurationOf(const AVFrame* frame) const
    {
        // Packet duration in stream units times the time base: 3600 at 1/90000 gives 0.04 s.
        // Without it, the rate-derived frameDuration is used.
        return frame->pkt_duration > 0 && video->timeBase > 0 ? frame->pkt_duration * video->timeBase
                                                               : frameDuration;
    }

    // Decodes the next frame into `next`; false at the end of the stream.
    // A frame without a timestamp follows the one before it.
    bool DecodeNext()
    {
        // Taken before the unref, which would lose next's duration. After a seek the frame follows
        // shownUntil, which has been reset to 0.
        double previousEnd = hasNext ? nextTime + DurationOf(next) : shownUntil;
        ff.av_frame_unref(next);
        if (!video->Receive(next))
            return false;
        if (!video->TimeOf(next, &nextTime))
            nextTime = previousEnd;
        return true;
    }

    void Show()
    {
        ff.av_frame_unref(shown);
        // move_ref leaves `next` empty and ready for DecodeNext to refill.
        ff.av_frame_move_ref(shown, next);
        shownUntil = nextTime + DurationOf(shown);
        hasShown = true;
        hasNext = DecodeNext();
    }

    // Moves the video so that the next frame is the one showing at
    // `seconds`; the frames passed over become the one shown.
    void SeekVideo(double seconds)
    {
        if (!video)
            return;
        video->SeekTo(seconds);
        hasNext = false;
        // With everything cleared, a first frame without a timestamp starts at 0.
        shownUntil = 0;
        hasShown = false;
        hasNext = DecodeNext();
        // Frames ending at or before `seconds` are passed over. When seeking to 1.0 with 0.04 s
        // frames, the frame at 0.96 ends at 1.0 and becomes `shown`, and `next` is the frame at
        // 1.0.
        while (hasNext && nextTime + DurationOf(next) <= seconds)
            Show();
    }

    bool Write(const AVFrame* frame, const FrameTarget& target) const
    {
        if (!UsableTarget(target) || frame->width <= 0 || frame->height <= 0)
            return false;
        AVPixelFormat format = AV_PIX_FMT_BGRA;
        switch (target.layout) {
        case PixelLayout::Bgra32:
            format = AV_PIX_FMT_BGRA;
            break;
        case PixelLayout::Bgr24:
            format = AV_PIX_FMT_BGR24;
            break;
        case PixelLayout::Rgb565:
            format = AV_PIX_FMT_RGB565LE;
            break;
        case PixelLayout::Yv12:
            format = AV_PIX_FMT_YUV420P;
            break;
        }
        bool scaled = frame->width != target.width || frame->height != target.height;
        // The cached context is reused while source and target stay the same and rebuilt
        // otherwise. Point sampling is used when only the pixel format changes.
        scaler = ff.sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                         target.width, target.height, format, scaled ? SWS_BILINEAR : SWS_POINT,
                                         nullptr, nullptr, nullptr);
        if (!scaler)
            return false;
        // The scaler's vector code writes whole blocks past a row's end: it
        // writes into rows of our own, and only the pixels go to the target,
        // unless the rows are whole blocks of the largest size it writes.
        bool planar = target.layout == PixelLayout::Yv12;
        int rowLength = target.width * BytesPerPixel(target.layout);
        // Bgra32 at width 32 gives a rowLength of 128, one whole block, so with 16-byte-aligned
        // rows and pixels the scaler writes straight into the target.
        if (!planar && rowLength % kScalerBlock == 0 && target.rowBytes % 16 == 0 &&
            reinterpret_cast<std::uintptr_t>(target.pixels) % 16 == 0) {
            std::uint8_t* planes[4] = {target.pixels, nullptr, nullptr, nullptr};
            int strides[4] = {target.rowBytes, 0, 0, 0};
            return ff.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) > 0;
        }
        int chromaLength = (target.width + 1) / 2, chromaRows = (target.height + 1) / 2;
        // Staging rows round up to 128 bytes: width 100 in Bgra32 gives a rowLength of 400 and a
        // stride of 512.
        int stride = (rowLength + 127) / 128 * 128;
        int chromaStride = (chromaLength + 127) / 128 * 128;
        // The two extra rows per plane and the 256 extra bytes give the scaler's block writes room
        // past the last row.
        std::size_t lumaBytes = std::size_t(stride) * (target.height + 2);
        std::size_t chromaBytes = planar ? std::size_t(chromaStride) * (chromaRows + 2) : 0;
        staging.resize(lumaBytes + 2 * chromaBytes + 256);
        std::uint8_t* planes[4] = {staging.data(), nullptr, nullptr, nullptr};
        int strides[4] = {stride, 0, 0, 0};
        if (planar) {
            planes[1] = staging.data() + lumaBytes;
            planes[2] = planes[1] + chromaBytes;
            strides[1] = strides[2] = chromaStride;
        }
        if (ff.sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
            return false;
        auto copy = [](std::uint8_t* to, int toStride, const std::uint8_t* from, int fromStride, int length,
                       int rows) {
            for (int row = 0; row < rows; ++row)
                std::memcpy(to + std::ptrdiff_t(toStride) * row, from + std::ptrdiff_t(fromStride) * row,
                            std::size_t(length));
        };
        // Only rowLength bytes of each row reach the target, so any padding between its rows stays
        // untouched.
        copy(target.pixels, target.rowBytes, planes[0], stride, rowLength, target.height);
        if (planar) {
            // The target's planes are Y, V, U; the scaler's Y, U, V.
            int targetChromaStride = target.rowBytes / 2;
            // Yv12 places the Y plane (rowBytes by height) first, then V, then U, with rowBytes/2
            // per chroma row, the same layout that TargetBytes sizes.
            std::uint8_t* v = target.pixels + std::ptrdiff_t(target.rowBytes) * target.height;
            std::uint8_t* u = v + std::ptrdiff_t(targetChromaStride) * chromaRows;
            copy(v, targetChromaStride, planes[2], chromaStride, chromaLength, chromaRows);
            copy(u, targetChromaStride, planes[1], chromaStride, chromaLength, chromaRows);
        }
        return true;
    }

    void Draw(const AVFrame* frame)
    {
        // The buffer must hold at least width*4 bytes per row, or Write refuses the frame.
        if (pixels)
            Write(frame, {pixels, rowBytes, frame->width, frame->height, PixelLayout::Bgra32});
    }
};

std::unique_ptr<Movie> Movie::Open(const char* path, OpenError* error)
{
    // The reason is written only when the caller supplied a place for it.
    auto fail = [error](OpenError why) {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!path)
        return fail(OpenError::Unreadable);
    if (!LoadFFmpeg())
        return fail(OpenError::NoLibraries);
    AVFormatContext* format = OpenFormat(path);
    if (!format)
        return fail(OpenError::Unreadable);
    int videoIndex = ff.av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int soundIndex = ff.av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (videoIndex < 0 && soundIndex < 0) {
        bool noDecoder = videoIndex == AVERROR_DECODER_NOT_FOUND || soundIndex == AVERROR_DECODER_NOT_FOUND;
        ff.avformat_close_input(&format);
        return fail(noDecoder ? OpenError::NoDecoder : OpenError::NoVideo);
    }

    auto decoder = std::make_unique<Decoder>();
    std::int64_t duration = format->duration;
    // AV_NOPTS_VALUE, zero and negative durations leave the duration at 0, meaning unknown.
    if (duration != AV_NOPTS_VALUE && duration > 0 && duration < INT64_MAX / 10)
        decoder->duration = duration * (kUnitsPerSecond / AV_TIME_BASE);
    std::unique_ptr<Movie> movie(new Movie);
    if (videoIndex >= 0) {
        decoder->video = std::make_unique<StreamReader>();
        // The sound reads a demuxer of its own.
        AVFormatContext* soundFormat = soundIndex >= 0 ? OpenFormat(path) : nullptr;
        // If Take fails, the reader already owns `format` and frees it along with `decoder`, so
        // only the separate sound demuxer is closed here.
        if (!decoder->video->Take(format, videoIndex)) {
            ff.avformat_close_input(&soundFormat);
            return fail(OpenError::NoDecoder);
        }
        if (soundFormat)
            movie->mSound = MakeSound(soundFormat, soundIndex);
        AVStream* stream = format->streams[videoIndex];
        // The average rate is tried first, then r_frame_rate; 30000/1001 gives a frameDuration of
        // about 0.0334 s.
        if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0) {
            decoder->frameRate = stream->avg_frame_rate;
            decoder->frameDuration = 1.0 / av_q2d(stream->avg_frame_rate);
        } else if (stream->r_frame_rate.num > 0 && stream->r_frame_rate.den > 0) {
            decoder->frameRate = stream->r_frame_rate;
            decoder->frameDuration = 1.0 / av_q2d(stream->r_frame_rate);
        }
        decoder->next = ff.av_frame_alloc();
        decoder->shown = ff.av_frame_alloc();
        if (!decoder->next || !decoder->shown)
            return fail(OpenError::NoDecoder);
        // The first frame is decoded at open, so `next` is ready and the size is known even when
        // the codec context gives none.
        decoder->hasNext = decoder->DecodeNext();
        movie->mWidth = decoder->video->codec->width;
        movie->mHeight = decoder->video->codec->height;
        if ((movie->mWidth <= 0 || movie->mHeight <= 0) && decoder->hasNext) {
            movie->mWidth = decoder->next->width;
            movie->mHeight = decoder->next->height;
        }
    } else {
        movie->mSound = MakeSound(format, soundIndex);
        if (!movie->mSound)
            return fail(OpenError::NoDecoder);
    }
    // The sound reads the movie's playing flag directly, so Start and Stop reach it without
    // mDecoder->lock.
    if (movie->mSound)
        movie->mSound->playing = &decoder->playing;
    movie->mDecoder = std::move(decoder);
    // The movie joins the list only once it is fully built, so TaskAll never sees it half-made.
    std::lock_guard<std::mutex> guard(gMoviesLock);
    gMovies.push_back(movie.get());
    if (error)
        *error = OpenError::None;
    return movie;
}

Movie::~Movie()
{
    std::lock_guard<std::mutex> guard(gMoviesLock);
    // Waits for any TaskAll in progress, then leaves the list, so TaskAll never reaches a
    // destroyed movie.
    std::erase(gMovies, this);
    // The sound's graph stops pulling before the rest goes.
    mSound.reset();
}

bool Movie::HasVideo() const
{
    return mDecoder->video != nullptr;
}

bool Movie::HasSound() const
{
    return mSound != nullptr;
}

// Gives 0/1 without video or when the stream states no rate.
void Movie::FrameRate(int* numerator, int* denominator) const
{
    *numerator = mDecoder->frameRate.num;
    *denominator = mDecoder->frameRate.den;
}

std::int64_t Movie::Duration() const
{
    return mDecoder->duration;
}

double Movie::CurrentTime() const
{
    // Seconds of movie time: with a clockOrigin of 98, host time 100.5 reads 2.5 while playing; a
    // stopped movie reads stoppedAt.
    return mDecoder->playing ? Now() - mDecoder->clockOrigin : mDecoder->stoppedAt;
}

std::int64_t Movie::Position() const
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    // A movie that has ended is at its end, whatever its streams held: a
    // caller that waits for the position to reach the duration sees it.
    if (mDecoder->duration > 0 && IsDoneLocked())
        return mDecoder->duration;
    // Negative times clamp to 0, and a known duration caps the result.
    std::int64_t position = ToUnits(std::max(0.0, CurrentTime()));
    return mDecoder->duration > 0 ? std::min(position, mDecoder->duration) : position;
}

void Movie::Seek(std::int64_t position)
{
    Decoder& d = *mDecoder;
    // The position is clamped into [0, duration] when the duration is known.
    position = std::max<std::int64_t>(position, 0);
    if (d.duration > 0)
        position = std::min(position, d.duration);
    {
        std::lock_guard<std::mutex> guard(d.lock);
        double seconds = ToSeconds(position);
        d.SeekVideo(seconds);
        d.stoppedAt = seconds;
        // Both clock fields are set, so the new time holds whether the movie is playing or
        // stopped.
        d.clockOrigin = Now() - seconds;
        d.endNoticed = false;
    }
    // The sound moves after the video, outside the decoder's lock.
    if (mSound)
        SetSoundPosition(position);
}

void Movie::SetFrameBuffer(std::uint8_t* pixels, int rowBytes)
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    mDecoder->pixels = pixels;
    mDecoder->rowBytes = rowBytes;
}

void Movie::GoToBeginning()
{
    Seek(0);
}

void Movie::Start()
{
    Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (d.playing)
        return;
    // Playback resumes from stoppedAt: stopped at 3 s and started at host time 50 gives an origin
    // of 47.
    d.clockOrigin = Now() - d.stoppedAt;
    d.playing = true;
}

void Movie::Stop()
{
    Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.playing)
        return;
    // Freezes the time reached, which Start later resumes from.
    d.stoppedAt = Now() - d.clockOrigin;
    d.playing = false;
}

bool Movie::IsStarted() const
{
    return mDecoder->playing;
}

bool Movie::Task()
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    return TaskLocked();
}

// The caller holds the decoder's lock. Returns true only when a newly due frame was drawn into a
// frame buffer.
bool Movie::TaskLocked()
{
    Decoder& d = *mDecoder;
    if (!d.video)
        return false;
    double now = CurrentTime();
    bool due = false;
    // Frames that came due together: only the latest is drawn.
    while (d.hasNext && d.nextTime <= now) {
        // Every due frame is shown in turn, so `next` ends up as the first frame still in the
        // future.
        d.Show();
        due = true;
    }
    if (due)
        d.Draw(d.shown);
    return due && d.pixels;
}

bool Movie::IsDone() const
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    return IsDoneLocked();
}

// The video is done once nothing is left to decode and its last frame has had its time. An
// unclocked sound end finishes the movie at once. Otherwise, with a 10 s duration and streams
// ending at 3 s, the end comes at min(10, 3 + 1) = 4 s.
bool Movie::IsDoneLocked() const
{
    const Decoder& d = *mDecoder;
    double now = CurrentTime();
    // Done once each stream has ended and had its time.
    double end = 0;
    if (d.video) {
        if (d.hasNext || !d.video->endOfStream || now < d.shownUntil)
            return false;
        end = d.shownUntil;
    }
    if (mSound) {
        SoundEnd sound = SoundEndAt(now, d.video != nullptr);
        if (!sound.ended)
            return false;
        if (sound.unclocked)
            return true;
        end = std::max(end, sound.at);
    }
    // A file's duration may run a little past its last frame (a start
    // offset, an encoder's padding): the end waits for it, but not long, as
    // a header may claim an hour for half a second of frames.
    return d.duration <= 0 || now >= std::min(ToSeconds(d.duration), end + kLongestHold);
}

int Movie::MillisecondsToNextFrame() const
{
    const Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    // Returns -1 when stopped, without video, or once the last frame's time is over.
    if (!d.playing || !d.video)
        return -1;
    double now = CurrentTime();
    double due = d.hasNext ? d.nextTime : d.shownUntil;
    if (!d.hasNext && now >= d.shownUntil)
        return -1;
    // Rounds up to whole milliseconds, so 12.3 ms left gives 13, and a frame already due gives 0.
    return std::max(0, int((due - now) * 1000.0 + 0.999));
}

void Movie::SetEndHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> guard(mDecoder->lock);
    mDecoder->endHandler = std::move(handler);
}

// Reports the next frame without consuming it or moving the clock.
bool Movie::NextFrame(std::int64_t* time, std::int64_t* duration) const
{
    const Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.video || !d.hasNext)
        return false;
    if (time)
        *time = ToUnits(d.nextTime);
    if (duration)
        *duration = ToUnits(d.DurationOf(d.next));
    return true;
}

bool Movie::StepFrame(const FrameTarget* target, std::int64_t* time, std::int64_t* duration)
{
    Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.video || !d.hasNext)
        return false;
    // Saved before Show overwrites nextTime with the time of the following frame.
    double shownAt = d.nextTime;
    d.Show();
    if (time)
        *time = ToUnits(shownAt);
    // shownUntil - shownAt equals the DurationOf the shown frame.
    if (duration)
        *duration = ToUnits(d.shownUntil - shownAt);
    if (target)
        d.Write(d.shown, *target);
    return true;
}

bool Movie::WriteFrame(const FrameTarget& target, std::int64_t* time, std::int64_t* duration) const
{
    const Decoder& d = *mDecoder;
    std::lock_guard<std::mutex> guard(d.lock);
    if (!d.video || !d.hasShown || !d.Write(d.shown, target))
        return false;
    double length = d.DurationOf(d.shown);
    // The shown frame's start is recovered as shownUntil minus its length.
    if (time)
        *time = ToUnits(d.shownUntil - length);
    if (duration)
        *duration = ToUnits(length);
    return true;
}

void Movie::TaskAll()
{
    std::lock_guard<std::mutex> guard(gMoviesLock);
    for (Movie* movie : gMovies) {
        // The handler is copied under the movie's lock and called only after that lock is
        // released.
        std::function<void()> ended;
        {
            Decoder& d = *movie->mDecoder;
            std::lock_guard<std::mutex> movieGuard(d.lock);
            if (!d.playing)
                continue;
            movie->TaskLocked();
            // endNoticed makes the handler fire once per end reached, not on every pass after it.
            if (!d.endNoticed && movie->IsDoneLocked()) {
                d.endNoticed = true;
                ended = d.endHandler;
            }
        }
        // Outside the movie's lock, so that the handler may use the movie;
        // the list's lock keeps it from being destroyed meanwhile.
        if (ended)
            ended();
    }
}

} // namespace host
